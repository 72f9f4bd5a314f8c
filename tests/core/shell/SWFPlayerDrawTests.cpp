#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/SwfPresentation.h"
#include "core/shell/SWFPlayer.h"
#include "gfx/Camera.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SurfaceGpuServices.h"
#include "display/SwfBitmapSurface.h"
#include "display/TextFieldObject.h"
#include "tags/SwfFontCharacter.h"
#include "os/SwfPrintJob.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace {

using Testing::SwfRect;
using Testing::SwfWriter;

class SWFPlayerDrawTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::GLState::SetRenderTarget(nullptr, 0, -1);
        Gfx::GLState::Reset();
    }
};

// The hidden test window's back buffer.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// Pixel (x, y) of the back buffer, y counted from the top.
void BackbufferPixel(int32_t x, int32_t y, uint8_t out[4]) { Gfx::Testing::ReadPixelRgba(0, x, kHeight - 1 - y, out); }

void ExpectColour(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t pixel[4] = {};
    BackbufferPixel(x, y, pixel);
    EXPECT_NEAR(pixel[0], r, 3) << x << "," << y;
    EXPECT_NEAR(pixel[1], g, 3) << x << "," << y;
    EXPECT_NEAR(pixel[2], b, 3) << x << "," << y;
}

TEST_F(SWFPlayerDrawTest, OneFrameShowsTheBackgroundAndTheShapeOfFrameOne) {
    // A stage of the window's size; a red square over its top-left quarter on a blue background.
    SwfWriter writer(10, SwfRect{0, kWidth * 20, 0, kHeight * 20}, 24.0);
    writer.SetBackgroundColor({20, 40, 200, 255});
    writer.DefineShape(1, SwfRect{0, kWidth * 10, 0, kHeight * 10}, {230, 30, 20, 255});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    writer.PlaceObject2(place);
    writer.ShowFrame();

    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///draw.swf", "draw.swf")) << player.LastOpenError();
    Gfx::GLState::SetBackbufferSize(kWidth, kHeight);
    while (Gfx::glGetError() != 0) {}
    player.Update(1.0 / 24.0);
    player.DrawStage(kWidth, kHeight);
    EXPECT_EQ(Gfx::glGetError(), 0u);

    for (auto [x, y] : {std::pair{4, 4}, {28, 20}, {10, 12}}) ExpectColour(x, y, 230, 30, 20);
    for (auto [x, y] : {std::pair{40, 4}, {60, 44}, {4, 40}, {36, 28}}) ExpectColour(x, y, 20, 40, 200);

    // Closing releases the renderer and its caches; a later draw leaves the buffer alone.
    player.CloseMovie();
    player.DrawStage(kWidth, kHeight);
    EXPECT_EQ(Gfx::glGetError(), 0u);
}

// A stage of |w| x |h| pixels: blue background, a red square over its top-left quarter.
Testing::Bytes QuarterSquareMovie(int32_t w, int32_t h) {
    SwfWriter writer(10, SwfRect{0, w * 20, 0, h * 20}, 24.0);
    writer.SetBackgroundColor({20, 40, 200, 255});
    writer.DefineShape(1, SwfRect{0, w * 10, 0, h * 10}, {230, 30, 20, 255});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    return writer.Build();
}

// A half-em font without outlines: only the selection and the caret show.
std::shared_ptr<Tags::SwfFontCharacter> OutlineFreeFont() {
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->EmSize = 1024;
    font->HasLayout = true;
    font->Ascent = 768;
    font->Descent = 256;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        auto glyph = std::make_shared<Tags::SwfGlyph>();
        glyph->Advance = 512;
        font->CodeTable.Set(c, static_cast<std::uint32_t>(font->Glyphs.size()));
        font->Glyphs.push_back(glyph);
    }
    return font;
}

TEST_F(SWFPlayerDrawTest, FocusedInputFieldShowsItsSelectionAndCaret) {
    SwfWriter writer(10, SwfRect{0, kWidth * 20, 0, kHeight * 20}, 24.0);
    writer.SetBackgroundColor({20, 40, 200, 255});
    writer.ShowFrame();
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///sel.swf", "sel.swf")) << player.LastOpenError();
    player.Update(1.0 / 24.0);
    SwfRuntime& runtime = *player.Runtime();
    // At (10, 10): letters 6 pixels wide from x 12, a line from y 12 to 24.
    Display::TextFieldObject* field = runtime.CreateScriptTextField(runtime.rootClip, u"f", 5, 10, 10, 40, 20);
    ASSERT_NE(field, nullptr);
    field->isInput = true;
    field->embedFonts = true;
    field->fontCharacter = OutlineFreeFont();
    field->fontHeight = 240;
    field->SetText(u"abcd");
    runtime.stage->SetFocus(field, true);
    runtime.SetTextFieldSelection(field, 1, 3);
    Gfx::GLState::SetBackbufferSize(kWidth, kHeight);
    while (Gfx::glGetError() != 0) {}
    player.DrawStage(kWidth, kHeight);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    for (auto [x, y] : {std::pair{19, 13}, {29, 23}, {24, 18}}) ExpectColour(x, y, 0, 0, 0);
    for (auto [x, y] : {std::pair{16, 18}, {32, 18}, {24, 26}, {24, 10}}) ExpectColour(x, y, 20, 40, 200);

    // A collapsed selection: a one-pixel caret before the third letter.
    runtime.SetTextFieldSelection(field, 2, 2);
    runtime.NotifyUserInput();
    player.Update(1.0 / 24.0);
    player.DrawStage(kWidth, kHeight);
    for (auto [x, y] : {std::pair{24, 13}, {24, 23}}) ExpectColour(x, y, 0, 0, 0);
    for (auto [x, y] : {std::pair{23, 18}, {25, 18}, {24, 26}}) ExpectColour(x, y, 20, 40, 200);
}

TEST_F(SWFPlayerDrawTest, ReducedAndRaisedRenderScalesPresentTheSamePicture) {
    for (const int percent : {50, 200}) {
        SCOPED_TRACE(percent);
        SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
        player.Initialize();
        ASSERT_TRUE(player.OpenBytes(QuarterSquareMovie(kWidth, kHeight), "file:///s.swf", "s.swf"));
        player.Update(1.0 / 24.0);
        player.DrawStage(kWidth, kHeight);
        player.renderScaleAuto = false;
        player.SetRenderScalePercent(percent);
        player.DrawStage(kWidth, kHeight);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        const SwfPresentation& presentation = *player.GetPresentation();
        EXPECT_EQ(presentation.scaledWidth, kWidth * percent / 100);
        EXPECT_EQ(presentation.scaledHeight, kHeight * percent / 100);
        // Away from the square's edge the colours survive the scaling.
        for (auto [x, y] : {std::pair{4, 4}, {24, 16}}) ExpectColour(x, y, 230, 30, 20);
        for (auto [x, y] : {std::pair{50, 8}, {58, 40}, {8, 40}}) ExpectColour(x, y, 20, 40, 200);
    }
}

TEST_F(SWFPlayerDrawTest, TheFirstTickShowsTheFirstFrameAtOnce) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenBytes(QuarterSquareMovie(kWidth, kHeight), "file:///f.swf", "f.swf"));
    // The application's first tick has no elapsed time.
    player.Update(0.0);
    player.DrawStage(kWidth, kHeight);
    ExpectColour(4, 4, 230, 30, 20);
    ExpectColour(60, 44, 20, 40, 200);
}

TEST_F(SWFPlayerDrawTest, TheHdrSettingSupersamplesAndScalesDown) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    player.hdrFactor = 2;
    ASSERT_TRUE(player.OpenBytes(QuarterSquareMovie(kWidth, kHeight), "file:///h.swf", "h.swf"));
    player.Update(1.0 / 24.0);
    player.DrawStage(kWidth, kHeight);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    const SwfPresentation& presentation = *player.GetPresentation();
    EXPECT_TRUE(presentation.supersamplingInUse);
    EXPECT_TRUE(presentation.retainedInUse);
    // Twice the size: 128 x 96, scaled down into the screen picture with sharpening.
    EXPECT_EQ(presentation.scaledWidth, kWidth * 2);
    for (auto [x, y] : {std::pair{4, 4}, {24, 16}}) ExpectColour(x, y, 230, 30, 20);
    for (auto [x, y] : {std::pair{50, 8}, {58, 40}, {8, 40}}) ExpectColour(x, y, 20, 40, 200);
    // A screenshot reads the scaled-down screen picture.
    CapturedPicture picture;
    ASSERT_TRUE(player.CapturePicture(0, 0, picture, false));
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
}

TEST_F(SWFPlayerDrawTest, AnUnchangedFrameIsPresentedFromTheRetainedPicture) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenBytes(QuarterSquareMovie(kWidth, kHeight), "file:///r.swf", "r.swf"));
    player.Update(1.0 / 24.0);
    player.DrawStage(kWidth, kHeight);
    const uint64_t first = player.GetPresentation()->rebuildCount;
    EXPECT_GE(first, 1u);
    EXPECT_TRUE(player.HasPresentedFrame());
    // Nothing changed: the window gets the kept picture, the stage is not drawn again.
    Gfx::glClearColor(0, 1, 0, 1);
    Gfx::glClear(GL_COLOR_BUFFER_BIT);
    Gfx::GLState::Reset();
    player.DrawStage(kWidth, kHeight);
    EXPECT_EQ(player.GetPresentation()->rebuildCount, first);
    ExpectColour(4, 4, 230, 30, 20);
    ExpectColour(60, 44, 20, 40, 200);
    // A changed picture is drawn again.
    player.InvalidatePresentation();
    player.DrawStage(kWidth, kHeight);
    EXPECT_EQ(player.GetPresentation()->rebuildCount, first + 1);
}

TEST_F(SWFPlayerDrawTest, ACaptureIsCroppedToTheStageInsideTheLetterbox) {
    // A 2:1 stage in the 64 x 48 window: shown at 64 x 32 with bars above and below.
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenBytes(QuarterSquareMovie(200, 100), "file:///c.swf", "c.swf"));
    CapturedPicture picture;
    EXPECT_FALSE(player.CapturePicture(0, 0, picture, false));  // nothing presented yet
    player.Update(1.0 / 24.0);
    player.DrawStage(kWidth, kHeight);
    ASSERT_TRUE(player.CapturePicture(0, 0, picture, false));
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 32);
    // Rows bottom first: (x, y from the top) of the stage.
    auto at = [&](int x, int y) { return picture.pixels[static_cast<size_t>((picture.height - 1 - y) * 64 + x)]; };
    auto expect = [&](int x, int y, uint32_t r, uint32_t g, uint32_t b) {
        const uint32_t p = at(x, y);
        EXPECT_NEAR(p & 0xFF, r, 3) << x << "," << y;
        EXPECT_NEAR((p >> 8) & 0xFF, g, 3) << x << "," << y;
        EXPECT_NEAR((p >> 16) & 0xFF, b, 3) << x << "," << y;
        EXPECT_EQ(p >> 24, 0xFFu);
    };
    expect(2, 1, 230, 30, 20);
    expect(28, 14, 230, 30, 20);
    expect(40, 2, 20, 40, 200);
    expect(2, 30, 20, 40, 200);
    // With a limit the picture is scaled down to it.
    ASSERT_TRUE(player.CapturePicture(32, 0, picture, false));
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(picture.height, 16);
    EXPECT_EQ(Gfx::glGetError(), 0u);
}

class PagesJob : public OS::ISwfPrintJob {
public:
    std::int32_t GetPrintableWidth() const override { return 128; }
    std::int32_t GetPrintableHeight() const override { return 96; }
    std::int32_t GetResolution() const override { return 72; }
    void AddPage(std::vector<std::uint32_t> pixels, std::int32_t width, std::int32_t height) override {
        pages.push_back(std::move(pixels));
        widths.push_back(width);
        heights.push_back(height);
    }
    std::vector<std::vector<std::uint32_t>> pages;
    std::vector<std::int32_t> widths;
    std::vector<std::int32_t> heights;
};

// Hands the pages to a job the test keeps.
class ForwardingJob : public OS::ISwfPrintJob {
public:
    explicit ForwardingJob(PagesJob& target) : target_(target) {}
    std::int32_t GetPrintableWidth() const override { return target_.GetPrintableWidth(); }
    std::int32_t GetPrintableHeight() const override { return target_.GetPrintableHeight(); }
    std::int32_t GetResolution() const override { return target_.GetResolution(); }
    void AddPage(std::vector<std::uint32_t> pixels, std::int32_t width, std::int32_t height) override {
        target_.AddPage(std::move(pixels), width, height);
    }

private:
    PagesJob& target_;
};

TEST_F(SWFPlayerDrawTest, ThePrintCommandPrintsTheRootClipFittedToThePage) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    PagesJob pages;
    ASSERT_TRUE(player.OpenBytes(QuarterSquareMovie(kWidth, kHeight), "file:///p.swf", "p.swf"));
    player.Update(1.0 / 24.0);
    // Without a printer the command prints nothing.
    EXPECT_FALSE(player.Runtime()->RunPlayerCommand("print"));
    player.printJobFactory = [&pages]() -> std::unique_ptr<OS::ISwfPrintJob> {
        return std::make_unique<ForwardingJob>(pages);
    };
    ASSERT_TRUE(player.Runtime()->RunPlayerCommand("print"));
    ASSERT_EQ(pages.pages.size(), 1u);
    const int32_t w = pages.widths[0];
    const int32_t h = pages.heights[0];
    ASSERT_GE(w, 64);
    // The stage is scaled by 2 onto the 128 x 96 point page: the square fills its top-left quarter.
    auto pixel = [&](double fx, double fy) {
        return pages.pages[0][static_cast<size_t>(fy * h) * static_cast<size_t>(w) + static_cast<size_t>(fx * w)];
    };
    for (auto [fx, fy] : {std::pair{0.1, 0.1}, {0.4, 0.4}}) {
        const uint32_t p = pixel(fx, fy);
        EXPECT_NEAR((p >> 16) & 0xFF, 230, 4) << fx << "," << fy;
        EXPECT_NEAR((p >> 8) & 0xFF, 30, 4);
        EXPECT_NEAR(p & 0xFF, 20, 4);
    }
    EXPECT_EQ(pixel(0.8, 0.8) & 0xFFFFFF, 0xFFFFFFu);  // paper outside the clip's shape
    EXPECT_EQ(Gfx::glGetError(), 0u);
}

}  // namespace
}  // namespace Veltrane::Core

namespace Veltrane::Core {
namespace {

// BitmapData.draw of a clip that is one filled rectangle writes the pixels
// directly; anything more goes through the renderer.
TEST_F(SWFPlayerDrawTest, ScriptDrawOfARectangleClipSkipsTheRenderPass) {
    SwfWriter writer(8, SwfRect{0, kWidth * 20, 0, kHeight * 20}, 24.0);
    writer.DefineShape(1, SwfRect{40, 240, 60, 260}, {230, 30, 20, 255});
    for (uint16_t id : {2, 3}) {
        Testing::SwfTagStream sprite;
        for (uint16_t depth = 1; depth <= (id == 2 ? 1 : 2); ++depth) {
            Testing::SwfPlaceObject inner;
            inner.depth = depth;
            inner.characterId = 1;
            sprite.PlaceObject2(inner);
        }
        sprite.ShowFrame();
        sprite.End();
        writer.DefineSprite(id, 1, sprite);
        Testing::SwfPlaceObject place;
        place.depth = id;
        place.characterId = id;
        place.name = id == 2 ? "one" : "two";
        writer.PlaceObject2(place);
    }
    writer.ShowFrame();

    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///rect.swf", "rect.swf")) << player.LastOpenError();
    Gfx::GLState::SetBackbufferSize(kWidth, kHeight);
    player.Update(1.0 / 24.0);
    SwfRuntime* runtime = player.Runtime();
    ASSERT_NE(runtime, nullptr);
    ASSERT_TRUE(runtime->drawToBitmap);
    Display::MovieClip* clips[2] = {};
    for (Display::DisplayObject* child : runtime->rootClip->children) {
        if (child->depth == 2) clips[0] = child->AsMovieClip();
        if (child->depth == 3) clips[1] = child->AsMovieClip();
    }
    ASSERT_NE(clips[0], nullptr);
    ASSERT_NE(clips[1], nullptr);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto surface = std::make_shared<Display::SwfBitmapSurface>(20, 20, false, 0xFFFFFFFFu);
        Types::Matrix2D matrix;
        matrix.tx = 20;  // one pixel right
        runtime->drawToBitmap(clips[i], surface, matrix, Types::ColorTransform{});
        EXPECT_EQ(surface->gpuAuthoritative, i == 1) << "only the second clip needs the renderer";
        EXPECT_EQ(surface->GetPixel32(3, 3), 0xFFE61E14u);
        EXPECT_EQ(surface->GetPixel32(12, 12), 0xFFE61E14u);
        EXPECT_EQ(surface->GetPixel32(2, 5), 0xFFFFFFFFu);
        EXPECT_EQ(surface->GetPixel32(13, 13), 0xFFFFFFFFu);
    }
    player.CloseMovie();
}

// A script's clip rectangle reaches the draw: the shape of (2, 3)-(12, 13)
// twice, rendered into 20 x 20 white, limited to the clip's part of the surface.
TEST_F(SWFPlayerDrawTest, AScriptsPendingClipLimitsTheDrawAndIsReportedHonoured) {
    SwfWriter writer(8, SwfRect{0, kWidth * 20, 0, kHeight * 20}, 24.0);
    writer.DefineShape(1, SwfRect{40, 240, 60, 260}, {230, 30, 20, 255});
    Testing::SwfTagStream sprite;
    for (uint16_t depth = 1; depth <= 2; ++depth) {
        Testing::SwfPlaceObject inner;
        inner.depth = depth;
        inner.characterId = 1;
        sprite.PlaceObject2(inner);
    }
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(2, 1, sprite);
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///clip.swf", "clip.swf")) << player.LastOpenError();
    Gfx::GLState::SetBackbufferSize(kWidth, kHeight);
    player.Update(1.0 / 24.0);
    SwfRuntime* runtime = player.Runtime();
    ASSERT_NE(runtime, nullptr);
    ASSERT_TRUE(runtime->drawToBitmap);
    ASSERT_EQ(runtime->rootClip->children.size(), 1u);
    Display::DisplayObject* clip = runtime->rootClip->children[0];
    using Surface = Display::SwfBitmapSurface;
    // The bounds a draw of it can change: the shape and four pixels to spare.
    ASSERT_TRUE(runtime->drawBounds);
    EXPECT_EQ(runtime->drawBounds(clip, 20, 20, Types::Matrix2D{}), (Types::RectInt{0, 0, 16, 17}));

    struct Case {
        const char* name;
        std::optional<Types::RectInt> clip;
        bool oversized;
        bool honoured;
        Types::RectInt drawn;  // left, top, right, bottom of the red
    };
    const Case cases[] = {
        {"no clip", std::nullopt, false, false, {2, 3, 12, 13}},
        {"inside", Types::RectInt{4, 5, 3, 4}, false, true, {4, 5, 7, 9}},
        {"partly outside", Types::RectInt{8, -4, 30, 10}, false, true, {8, 3, 12, 6}},
        {"empty", Types::RectInt{4, 5, 0, 4}, false, true, {0, 0, 0, 0}},
        {"off the surface", Types::RectInt{-10, 5, 5, 5}, false, true, {0, 0, 0, 0}},
        {"oversized", Types::RectInt{4, 5, 3, 4}, true, false, {0, 0, 0, 0}},
        {"oversized, no clip", std::nullopt, true, false, {2, 3, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface::SetMaxTextureSizeForTesting(c.oversized ? 16 : 0);
        auto surface = std::make_shared<Surface>(20, 20, false, 0xFFFFFFFFu);
        ASSERT_EQ(surface->oversized, c.oversized);
        if (c.clip) Surface::PostPendingDrawClip(*c.clip);
        runtime->drawToBitmap(clip, surface, Types::Matrix2D{}, Types::ColorTransform{});
        Surface::WithdrawPendingDrawClip();
        EXPECT_EQ(Surface::DrawClipHonoured(), c.honoured);
        EXPECT_EQ(Gfx::glGetError(), 0u);
        int wrong = 0;
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 20; ++x) {
                const bool red = x >= c.drawn.x && x < c.drawn.width && y >= c.drawn.y && y < c.drawn.height;
                const std::uint32_t pixel = surface->GetPixel32(x, y);
                const std::uint32_t expected = red ? 0xFFE61E14u : 0xFFFFFFFFu;
                bool near = true;
                for (int shift = 0; shift < 32; shift += 8)
                    near = near && std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) <= 2;
                if (!near && wrong++ < 4) {
                    ADD_FAILURE() << x << "," << y << " " << std::hex << pixel;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    Surface::SetMaxTextureSizeForTesting(0);
    // A clip is taken by the call it was posted for: the next draw is whole.
    auto surface = std::make_shared<Surface>(20, 20, false, 0xFFFFFFFFu);
    Surface::PostPendingDrawClip(Types::RectInt{0, 0, 1, 1});
    runtime->drawToBitmap(clip, surface, Types::Matrix2D{}, Types::ColorTransform{});
    // The drawing's time is counted for the script time-outs to leave out.
    const std::int64_t drawingTime = Surface::NativeDrawingNanoseconds();
    runtime->drawToBitmap(clip, surface, Types::Matrix2D{}, Types::ColorTransform{});
    EXPECT_GT(Surface::NativeDrawingNanoseconds(), drawingTime);
    EXPECT_EQ(Surface::ScriptExcludedNanoseconds(),
              Surface::NativeDrawingNanoseconds() + Surface::GpuStallNanoseconds());
    EXPECT_FALSE(Surface::DrawClipHonoured());
    EXPECT_EQ(surface->GetPixel32(6, 6), 0xFFE61E14u);
    player.CloseMovie();
}

TEST_F(SWFPlayerDrawTest, ClosingTheLastMovieReleasesEverySurfacesGpuObjects) {
    // Start from no surface GPU objects at all, whatever earlier tests left.
    Display::SwfBitmapSurface::ReleaseAllGpuResources();
    const std::int64_t startBytes = Display::SwfBitmapSurface::GpuBytes();
    const std::size_t startPooled = Display::RenderTexturePool::PooledCount();
    const auto expectStart = [&] {
        EXPECT_EQ(Display::SwfBitmapSurface::GpuBytes(), startBytes);
        EXPECT_EQ(Display::RenderTexturePool::PooledCount(), startPooled);
        EXPECT_EQ(Display::SwfBitmapSurface::FormatStatistics(), "0 tracked, 0 idle:");
    };

    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    Gfx::GLState::SetBackbufferSize(kWidth, kHeight);
    // The movie's bitmaps: one drawn by the renderer (GPU copy), one uploaded,
    // one dropped after its GPU draw (its target goes to the pool first).
    // A skewed draw is no plain rectangle: it takes the render pass.
    Types::Matrix2D skew;
    skew.c = 0.5f;
    auto useSurfaces = [&](SwfRuntime& runtime) {
        auto drawn = std::make_shared<Display::SwfBitmapSurface>(256, 256, true, 0);
        runtime.drawToBitmap(runtime.rootClip, drawn, skew, Types::ColorTransform{});
        auto uploaded = std::make_shared<Display::SwfBitmapSurface>(128, 128, false, 0xFF336699u);
        uploaded->GetUploadedTexture();
        auto dropped = std::make_shared<Display::SwfBitmapSurface>(64, 64, true, 0);
        runtime.drawToBitmap(runtime.rootClip, dropped, skew, Types::ColorTransform{});
        EXPECT_TRUE(drawn->gpuAuthoritative);
        EXPECT_GT(Display::SwfBitmapSurface::GpuBytes(), startBytes);
        return std::vector{drawn, uploaded};
    };

    ASSERT_TRUE(player.OpenBytes(QuarterSquareMovie(kWidth, kHeight), "file:///a.swf", "a.swf"));
    player.Update(1.0 / 24.0);
    auto kept = useSurfaces(*player.Runtime());
    // Replacing the movie closes the one before: its surfaces lose their GPU objects too.
    ASSERT_TRUE(player.OpenBytes(QuarterSquareMovie(kWidth, kHeight), "file:///b.swf", "b.swf"));
    expectStart();
    for (const auto& surface : kept) {
        EXPECT_FALSE(surface->registered);
        EXPECT_TRUE(surface->cpuDirty);
        EXPECT_FALSE(surface->gpuAuthoritative);
    }
    EXPECT_EQ(kept[1]->GetPixel32(5, 5), 0xFF336699u) << "the CPU picture survives";

    player.Update(1.0 / 24.0);
    kept = useSurfaces(*player.Runtime());
    player.CloseMovie();
    expectStart();
    for (const auto& surface : kept) EXPECT_FALSE(surface->registered);

    // Closing with no movie open releases nothing (the count never goes below zero).
    auto outside = std::make_shared<Display::SwfBitmapSurface>(32, 32, false, 0xFF000000u);
    outside->GetUploadedTexture();
    player.CloseMovie();
    EXPECT_TRUE(outside->registered);
    EXPECT_GT(Display::SwfBitmapSurface::GpuBytes(), startBytes);
    Display::SwfBitmapSurface::ReleaseAllGpuResources();
    EXPECT_EQ(Gfx::glGetError(), 0u);
}

TEST_F(SWFPlayerDrawTest, EachMoviesRendererDrawsDeviceTextWithThatRuntimesProvider) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.Initialize();
    for (int load = 0; load < 2; ++load) {
        SwfWriter writer(10, SwfRect{0, kWidth * 20, 0, kHeight * 20}, 24.0);
        writer.ShowFrame();
        ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///fonts.swf", "fonts.swf")) << player.LastOpenError();
        player.Update(1.0 / 24.0);
        player.DrawStage(kWidth, kHeight);
        ASSERT_NE(player.Renderer(), nullptr);
        ASSERT_NE(player.Runtime()->deviceFontProvider, nullptr);
        EXPECT_EQ(player.Renderer()->DeviceFontProvider(), player.Runtime()->deviceFontProvider.get()) << load;
    }
    player.CloseMovie();
}

}  // namespace
}  // namespace Veltrane::Core
