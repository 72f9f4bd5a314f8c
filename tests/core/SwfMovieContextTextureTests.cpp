#include <gtest/gtest.h>

#include <limits>

#include "base/TextEncoding.h"
#include "display/SwfTextureCache.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfQuality;

// A 2 x 1 bitmap with alpha (format 5: A R G B per pixel) exported as "pic".
Bytes LibraryWithBitmap() {
    SwfWriter writer(8);
    writer.DefineBitsLossless(3, 5, 2, 1, 0, Testing::ZlibCompress({255, 10, 20, 30, 255, 40, 50, 60}), true);
    ExportAssets(writer, {{3, "pic"}});
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(SwfMovieContextTextures, EveryContextHasACacheAndImportedBitmapsComeFromTheLibrarysCache) {
    TempFolder folder;
    folder.Write("lib.swf", LibraryWithBitmap());
    SwfWriter main(8);
    ImportAssets(main, "lib.swf", {{7, "pic"}});
    main.ShowFrame();
    main.End();

    RuntimeHolder runtime;
    runtime->fileImports = true;
    runtime->movieUrl = u"file://" + TextEncoding::Utf8ToUtf16((folder.Path() / "main.swf").string());
    runtime->Load(main.Build(), SwfQuality::High, false, false);
    ASSERT_EQ(runtime->movieContexts.size(), 2u);
    Core::SwfMovieContext* mainContext = runtime->movieContexts[0];
    Core::SwfMovieContext* library = runtime->movieContexts[1];
    ASSERT_TRUE(mainContext->textureCache);
    ASSERT_TRUE(library->textureCache);

    // Not a character anywhere: nothing is made and nothing reaches the graphics layer.
    EXPECT_FALSE(mainContext->textureCache->GetOrMakeTexture(8));
    // Idle work without a graphics device leaves textures for the first draw.
    runtime->movieContexts[0]->textureCache->DoIdleWork(std::numeric_limits<std::int64_t>::max());
    if (Gfx::SystemInfo::GetGraphicsDeviceType() == Gfx::GraphicsDeviceType::Null)
        GTEST_SKIP() << "textures need a graphics device";

    auto own = library->textureCache->GetOrMakeTexture(3);
    ASSERT_TRUE(own);
    // The main movie has no character 7: its cache asks the library's, which made it once.
    EXPECT_EQ(mainContext->textureCache->GetOrMakeTexture(7), own);
    auto readable = mainContext->textureCache->GetReadableTexture(7);
    ASSERT_TRUE(readable);
    EXPECT_EQ(readable->GetWidth(), 2);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
