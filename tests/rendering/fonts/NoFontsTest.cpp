// Without any font on the machine (a separate process whose fontconfig has no
// font folders): the lists and the registry are empty, lookups answer false
// and device text is measured by size alone, without crashing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/SystemFonts.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/fonts/SwfHostFontRegistry.h"

namespace Veltrane::Rendering {
namespace {

TEST(NoFontsTest, EverythingFallsBackQuietly) {
    if (!std::getenv("VELTRANE_SEPARATE_PROCESS")) GTEST_SKIP() << "runs in its own process (ctest rendering.nofonts)";
    EXPECT_TRUE(Platform::ListSystemFontFiles().empty());
    EXPECT_TRUE(Platform::ListSystemFontFaces().empty());
    EXPECT_TRUE(SwfHostFontRegistry::GetFamilies()->Empty());
    std::string path;
    std::uint64_t offset = 1;
    EXPECT_FALSE(SwfHostFontRegistry::FindFaceFile({u"DejaVu Sans"}, false, false, path, offset));
    EXPECT_EQ(offset, 0u);
    EXPECT_FALSE(SwfHostFont::Create({u"DejaVu Sans"}, 12));
    EXPECT_TRUE(std::isnan(SwfDeviceFontProvider::MeasureCharAdvance(u"Arial", false, false, 'A', -1, 12)));
    SwfDeviceFontProvider provider;
    SwfDeviceTextField field;
    field.text = u"text";
    field.fontName = u"Arial";
    // The built-in face has no files either: the text is laid out with the
    // size-based advances and no glyph is drawn.
    auto layout = provider.BuildLayout(field);
    ASSERT_TRUE(layout);
    const auto& line = *layout->lines[0];
    ASSERT_EQ(line.advances.size(), 4u);
    EXPECT_FLOAT_EQ(line.advances[0], 6.0f);
    EXPECT_EQ(line.glyphs[0].right, 0);
}

}  // namespace
}  // namespace Veltrane::Rendering
