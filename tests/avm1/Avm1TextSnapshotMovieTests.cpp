// Text snapshots over static text of a writer-made movie: DefineFont2 and
// DefineText read by the SWF reader, placed by the runtime and resolved
// through the static text objects' own font resolvers.
#include <memory>

#include "avm1/Avm1TextSnapshot.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/StaticTextObject.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Veltrane::Testing;

// DefineFont2 with layout: empty glyph shapes for 'a', 'b', 'c' (glyphs 0..2), advances 512, em 1024.
void DefineFont(SwfTagStream& tags, uint16_t id) {
    constexpr int kGlyphs = 3;
    SwfByteWriter w;
    w.U16(id).U8(0x80).U8(0).U8(4);
    w.U8('T').U8('e').U8('s').U8('t');
    w.U16(kGlyphs);
    const uint16_t base = (kGlyphs + 1) * 2;
    for (int i = 0; i < kGlyphs; ++i) w.U16(static_cast<uint16_t>(base + 2 * i));
    w.U16(static_cast<uint16_t>(base + 2 * kGlyphs));
    for (int i = 0; i < kGlyphs; ++i) w.U8(0x10).U8(0x00);  // one fill bit, no line bits, end of shape
    w.U8('a').U8('b').U8('c');
    w.U16(800).U16(200).U16(0);
    for (int i = 0; i < kGlyphs; ++i) w.U16(512);
    for (int i = 0; i < kGlyphs; ++i) w.Rect(SwfRect{0, 512, -800, 200});
    w.U16(0);
    tags.Tag(48, w.Data());
}

// DefineText of one record: the glyphs at (x, y) twips, 12 px high, 100 twips apart.
void DefineText(SwfTagStream& tags, uint16_t id, uint16_t fontId, int32_t x, int32_t y,
                const std::vector<int>& glyphs) {
    SwfByteWriter w;
    w.U16(id).Rect(SwfRect{0, 4000, 0, 2000});
    w.Matrix(SwfMatrix{});
    w.U8(2).U8(8);
    w.U8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
    w.U16(fontId).Rgb(SwfRgba{0, 128, 255, 255});
    w.U16(static_cast<uint16_t>(x)).U16(static_cast<uint16_t>(y));
    w.U16(240);
    w.U8(static_cast<uint8_t>(glyphs.size()));
    SwfBitWriter b;
    for (int glyph : glyphs) {
        b.WriteBits(static_cast<uint32_t>(glyph), 2);
        b.WriteSignedBits(100, 8);
    }
    w.Raw(b.Data());
    w.U8(0);
    tags.Tag(11, w.Data());
}

void Place(SwfTagStream& tags, uint16_t depth, uint16_t id) {
    SwfPlaceObject place;
    place.depth = depth;
    place.characterId = id;
    tags.PlaceObject2(place);
}

class Avm1TextSnapshotMovieTest : public Avm1Testing::ScriptTest {};

TEST_F(Avm1TextSnapshotMovieTest, WriterMadeStaticText) {
    SwfWriter writer(8, SwfRect{0, 4000, 0, 4000}, 24);
    DefineFont(writer, 1);
    DefineText(writer, 2, 1, 100, 300, {0, 1, 2});
    DefineText(writer, 3, 1, 100, 900, {2, 0});
    Place(writer, 1, 2);
    Place(writer, 2, 3);
    writer.ShowFrame();

    auto diagnostics = std::make_shared<Core::SwfDiagnostics>();
    diagnostics->SetLevel(0);
    Core::SwfRuntime* runtime = Keep(Core::SwfRuntime::Create(diagnostics));
    runtime->Load(writer.Build(), Core::SwfQuality::Auto, false, false);
    runtime->Update(1.0f / 24.0f);
    ASSERT_NE(runtime->rootClip, nullptr);

    Avm1TextSnapshot* snapshot = Keep(Avm1TextSnapshot::Create(runtime->rootClip, {}));
    EXPECT_EQ(Avm1Testing::Narrow(snapshot->text), "abcca");
    EXPECT_EQ(Avm1Testing::Narrow(snapshot->GetText(2, 4, true)), "c\nc");
    EXPECT_EQ(snapshot->FindText(0, u"CA", false), 3);
    snapshot->SetSelected(1, 3, true);
    EXPECT_EQ(Avm1Testing::Narrow(snapshot->GetSelectedText(false)), "bc");
    // A second snapshot sees the selection that lives in the text objects, then clears it.
    Avm1TextSnapshot* second = Keep(Avm1TextSnapshot::Create(runtime->rootClip, {}));
    EXPECT_FALSE(snapshot->GetSelected(0, 5));
    EXPECT_EQ(second->Count(), 5);

    auto runs = snapshot->GetTextRunInfo(3, 3, {});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Avm1Testing::Narrow(runs[0].font), "Test");
    EXPECT_EQ(runs[0].color & 0xFFFFFFu, 0x0080FFu);
    EXPECT_EQ(runs[0].matrix_tx, 5);
    EXPECT_EQ(runs[0].matrix_ty, 45);
    // Glyph 1 ("b"): x 200..320 twips, baseline 300: pixels 10..16, 5.6..17.3 from the top.
    EXPECT_EQ(snapshot->HitTestTextNearPos(12, 14, 0), 1);

    auto* first = dynamic_cast<Display::StaticTextObject*>(runtime->rootClip->children.at(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Avm1Testing::Narrow(Avm1TextSnapshot::Collect(first).value_or(u"")), "abc");
    runtime->Unload();
}

}  // namespace
}  // namespace Veltrane::Avm1
