// The overlays painted over the movie: boxes, tinted textures and labels;
// the notice, the menu bar and the context menu drawn through them; and the
// menu bar's hold on the movie's input. Pictures are drawn into an offscreen
// target and checked at sample points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/SwfContextMenu.h"
#include "core/SwfNotice.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/Screenshot.h"
#include "core/shell/SwfContextMenuView.h"
#include "core/shell/SwfDeveloperTools.h"
#include "core/shell/SwfMenuBar.h"
#include "core/shell/SwfOverlayGui.h"
#include "core/shell/SwfOverlayPainter.h"
#include "core/shell/SwfSeekBarView.h"
#include "gfx/Camera.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/ProgramBinaryCache.h"
#include "gfx/Texture2D.h"
#include "input/SwfInputManager.h"
#include "platform/Event.h"
#include "tests/core/shell/ShellTestSupport.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Core {
namespace OverlayPaintTesting {
namespace {

constexpr std::int32_t kWidth = 480;
constexpr std::int32_t kHeight = 320;

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// An offscreen colour target the overlays paint into, cleared to one colour.
class OverlayTarget {
public:
    explicit OverlayTarget(Rgb clear) {
        Gfx::glGenTextures(1, &texture_);
        Gfx::glBindTexture(GL_TEXTURE_2D, texture_);
        Gfx::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        Gfx::glGenFramebuffers(1, &framebuffer_);
        Gfx::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        Gfx::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        Gfx::glViewport(0, 0, kWidth, kHeight);
        Gfx::glDisable(GL_SCISSOR_TEST);
        Gfx::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        Gfx::glClearColor(static_cast<float>(clear.r) / 255.0f, static_cast<float>(clear.g) / 255.0f,
                          static_cast<float>(clear.b) / 255.0f, 1.0f);
        Gfx::glClear(GL_COLOR_BUFFER_BIT);
        Gfx::GLState::Reset();
    }
    ~OverlayTarget() {
        Gfx::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Gfx::glDeleteFramebuffers(1, &framebuffer_);
        Gfx::glDeleteTextures(1, &texture_);
        Gfx::GLState::Reset();
    }
    // Binds the target again (painting resets the state cache, not the binding).
    void Bind() const { Gfx::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }
    // Pixel (x, y) with y counted from the top.
    Rgb At(std::int32_t x, std::int32_t y) const {
        std::uint8_t pixel[4] = {};
        Gfx::Testing::ReadPixelRgba(framebuffer_, x, kHeight - 1 - y, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }
    // The brightest red value along a row between two x positions.
    int BrightestIn(std::int32_t x0, std::int32_t x1, std::int32_t y) const {
        int best = 0;
        for (std::int32_t x = x0; x < x1; ++x) best = std::max(best, At(x, y).r);
        return best;
    }
    // Writes the picture as a PNG when VELTRANE_OVERLAY_DUMP names a folder (for looking at it).
    void Dump(const std::string& name) const {
        const char* folder = std::getenv("VELTRANE_OVERLAY_DUMP");
        if (!folder || !folder[0]) return;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
        Bind();
        Gfx::glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::string error;
        SaveScreenshot(folder, name, pixels, kWidth, kHeight, 0, error);
    }

private:
    std::uint32_t framebuffer_ = 0;
    std::uint32_t texture_ = 0;
};

void ExpectNear(Rgb got, Rgb want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// A colour of the palette laid over a background with its alpha.
Rgb Over(const Gfx::Color& colour, Rgb under) {
    auto mix = [&](float c, int u) {
        return static_cast<int>(std::lround(c * 255.0f * colour.a + static_cast<float>(u) * (1.0f - colour.a)));
    };
    return {mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b)};
}

class OverlayPaintTest : public Gfx::Testing::GLContextTest {
protected:
    void TearDown() override {
        Gfx::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Gfx::GLState::Reset();
    }
};

TEST_F(OverlayPaintTest, BoxesHaveRoundedCornersBordersAndTintedTextures) {
    OverlayTarget target({0, 0, 255});
    SwfOverlayGui gui;
    std::shared_ptr<Gfx::Texture2D> white = std::make_shared<Gfx::Texture2D>(1, 1, 2, false, false);
    white->SetPixel(0, 0, Gfx::Color{1.0f, 1.0f, 1.0f, 1.0f});
    {
        SwfOverlayGui::FrameScope frame(gui);
        gui.DrawBox({20, 20, 200, 100}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 30.0f, 4.0f);
        gui.tint = {0.0f, 0.0f, 0.0f, 0.5f};
        gui.DrawTexture({300, 200, 100, 60}, white);
        // Nothing for an empty rectangle or a missing texture.
        gui.DrawTexture({0, 0, 0, 10}, white);
        gui.DrawTexture({0, 0, 10, 10}, nullptr);
    }
    ASSERT_EQ(gui.Elements().size(), 2u);
    SwfOverlayPainter painter;
    target.Bind();
    while (Gfx::glGetError() != 0) {}
    painter.Paint({&gui}, kWidth, kHeight);
    EXPECT_EQ(Gfx::glGetError(), 0u);
    ASSERT_TRUE(painter.Usable());
    target.Bind();
    ExpectNear(target.At(120, 70), {255, 0, 0}, 2, "fill");
    ExpectNear(target.At(120, 21), {0, 255, 0}, 2, "top border");
    ExpectNear(target.At(218, 70), {0, 255, 0}, 2, "right border");
    // The corner lies outside the rounding.
    ExpectNear(target.At(22, 22), {0, 0, 255}, 2, "corner");
    ExpectNear(target.At(250, 150), {0, 0, 255}, 2, "outside");
    // Black at half opacity over blue.
    ExpectNear(target.At(350, 230), {0, 0, 128}, 3, "tinted texture");
    target.Dump("boxes");
}

// The bar is on a run's first frame: its program is kept in the disk cache, and
// a painter of a later run loads it instead of compiling, painting alike.
TEST_F(OverlayPaintTest, TheProgramComesFromTheDiskCacheTheSecondTime) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("veltrane-overlay-programs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(folder);
    Gfx::ProgramBinaryCache::SetFolder(folder.string());
    if (!Gfx::ProgramBinaryCache::Enabled()) {
        Gfx::ProgramBinaryCache::SetFolder({});
        GTEST_SKIP() << "the driver offers no program binaries";
    }
    SwfOverlayGui gui;
    {
        SwfOverlayGui::FrameScope frame(gui);
        gui.DrawBox({20, 20, 200, 100}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 30.0f, 4.0f);
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Gfx::ProgramBinaryCache::Stats before = Gfx::ProgramBinaryCache::GetStats();
        OverlayTarget target({0, 0, 255});
        SwfOverlayPainter painter;
        target.Bind();
        painter.Paint({&gui}, kWidth, kHeight);
        ASSERT_TRUE(painter.Usable());
        const Gfx::ProgramBinaryCache::Stats after = Gfx::ProgramBinaryCache::GetStats();
        EXPECT_EQ(after.stored, before.stored + (run == 0 ? 1 : 0));
        EXPECT_EQ(after.loaded, before.loaded + (run == 0 ? 0 : 1));
        target.Bind();
        ExpectNear(target.At(120, 70), {255, 0, 0}, 2, "fill");
        ExpectNear(target.At(120, 21), {0, 255, 0}, 2, "top border");
        ExpectNear(target.At(22, 22), {0, 0, 255}, 2, "corner");
    }
    Gfx::ProgramBinaryCache::SetFolder({});
    std::filesystem::remove_all(folder);
}

TEST_F(OverlayPaintTest, AClipCutsBoxesAndLabelsToIt) {
    OverlayTarget target({0, 0, 0});
    SwfOverlayGui gui;
    SwfGuiStyle style;
    style.fontSize = 40;
    style.clipping = 1;
    style.textColor = {1.0f, 1.0f, 1.0f, 1.0f};
    {
        SwfOverlayGui::FrameScope frame(gui);
        gui.BeginClip({100, 100, 100, 50});
        gui.DrawBox({50, 50, 300, 200}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
        gui.Label({0, 160, 400, 60}, std::string("WWWWWWWWWW"), style);
        gui.EndClip();
        gui.DrawBox({400, 280, 20, 20}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
    }
    SwfOverlayPainter painter;
    target.Bind();
    painter.Paint({&gui}, kWidth, kHeight);
    target.Bind();
    ExpectNear(target.At(150, 125), {255, 0, 0}, 2, "inside the clip");
    ExpectNear(target.At(60, 60), {0, 0, 0}, 2, "outside the clip");
    ExpectNear(target.At(250, 125), {0, 0, 0}, 2, "right of the clip");
    // The label lies below the clip: none of its glyphs show.
    for (std::int32_t y = 160; y < 220; y += 4) EXPECT_EQ(target.BrightestIn(0, 400, y), 0) << y;
    // After EndClip elements draw anywhere again.
    ExpectNear(target.At(410, 290), {0, 255, 0}, 2, "after the clip");
}

TEST_F(OverlayPaintTest, LabelsDrawTheirTextInsideTheirRectangle) {
    OverlayTarget target({0, 0, 0});
    SwfOverlayGui gui;
    SwfGuiStyle style;
    style.fontSize = 20;
    style.alignment = 4;
    style.textColor = {1.0f, 1.0f, 1.0f, 1.0f};
    {
        SwfOverlayGui::FrameScope frame(gui);
        gui.Label({100, 100, 280, 40}, std::string("Hello Menu"), style);
    }
    const SwfGuiStyle::Size size = style.CalcSize(u"Hello Menu");
    EXPECT_GT(size.width, 60.0f);
    EXPECT_LT(size.width, 200.0f);
    SwfOverlayPainter painter;
    target.Bind();
    painter.Paint({&gui}, kWidth, kHeight);
    target.Bind();
    // Bright glyph pixels on the middle row of the rectangle, none left or right of the centred text.
    EXPECT_GT(target.BrightestIn(100, 380, 120), 200);
    const auto left = static_cast<std::int32_t>(240 - size.width / 2) - 4;
    const auto right = static_cast<std::int32_t>(240 + size.width / 2) + 4;
    EXPECT_EQ(target.BrightestIn(100, left, 120), 0);
    EXPECT_EQ(target.BrightestIn(right, 380, 120), 0);
    EXPECT_EQ(target.BrightestIn(100, 380, 95), 0);
    target.Dump("label");
}

TEST_F(OverlayPaintTest, TheNoticeIsAPanelInTheMiddleThatFadesOut) {
    SWFPlayer player({"veltrane"}, ShellTesting::FakeEnvironment({}));
    player.EnableOverlays();
    player.Initialize();
    ASSERT_TRUE(player.showNotice);
    player.showNotice(SwfNoticeTexts::FullScreenExit);
    ASSERT_NE(player.Notice(), nullptr);
    EXPECT_TRUE(player.Notice()->IsUp());

    SwfGuiStyle style;
    style.fontSize = 15;
    const SwfGuiStyle::Size text = style.CalcSize(TextEncoding::Utf8ToUtf16(SwfNoticeTexts::FullScreenExit));
    const float panelLeft = (static_cast<float>(kWidth) - (text.width + 40.0f)) * 0.5f;
    const auto inPanel = static_cast<std::int32_t>(panelLeft + 6.0f);
    auto draw = [&](const std::string& name) {
        OverlayTarget target({255, 255, 255});
        target.Bind();
        player.DrawOverlays(kWidth, kHeight);
        target.Bind();
        target.Dump(name);
        return std::pair{target.At(inPanel, kHeight / 2),
                         target.BrightestIn(inPanel + 14, kWidth - inPanel - 14, kHeight / 2)};
    };
    // Fully shown: black at 0.75 over white, white text on it.
    auto [panel, text0] = draw("notice");
    ExpectNear(panel, {64, 64, 64}, 3, "panel");
    EXPECT_GT(text0, 200);
    // Half way through the fade: the panel at 0.375.
    player.Update(3.25);
    auto [fading, text1] = draw("notice-fading");
    ExpectNear(fading, {159, 159, 159}, 3, "fading panel");
    (void)text1;
    // Gone after 3.5 s.
    player.Update(0.5);
    auto [gone, text2] = draw("notice-gone");
    ExpectNear(gone, {255, 255, 255}, 1, "after");
    EXPECT_FALSE(player.Notice()->IsUp());
    (void)text2;
}

Platform::Event Pointer(Platform::EventKind kind, float x, float y, std::int32_t button = 0) {
    Platform::Event event;
    event.type = kind;
    event.x = x;
    event.y = y;
    event.button = button;
    return event;
}

Platform::Event Key(Platform::EventKind kind, const char* code) {
    Platform::Event event;
    event.type = kind;
    event.code = code;
    return event;
}

// Opens a movie with the overlays on; the window is the target's size.
class MenuBarTest : public OverlayPaintTest {
protected:
    void SetUp() override {
        OverlayPaintTest::SetUp();
        player.EnableOverlays();
        player.Initialize();
        player.screenWidth = kWidth;
        player.screenHeight = kHeight;
    }
    void OpenMovie() {
        Testing::SwfWriter writer(10, {0, kWidth * 20, 0, (kHeight - 26) * 20}, 24.0);
        writer.SetBackgroundColor({20, 40, 200, 255});
        writer.ShowFrame();
        ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///bar.swf", "bar.swf")) << player.LastOpenError();
    }
    void Send(const Platform::Event& event) { player.QueueKeyEvent(event); }
    void Tick() { player.Update(1.0 / 60.0); }
    void Click(float x, float y) {
        Send(Pointer(Platform::EventKind::PointerMoved, x, y));
        Send(Pointer(Platform::EventKind::PointerDown, x, y));
        Tick();
        Send(Pointer(Platform::EventKind::PointerUp, x, y));
        Tick();
    }
    // The middle of title i of the bar.
    float TitleX(std::int32_t i) {
        const float left = player.MenuBar()->GetTitleAnchor(i).x;
        const float next = player.MenuBar()->GetTitleAnchor(i + 1).x;
        return i + 1 < 5 ? (left + next) / 2 : left + 10;
    }

    SWFPlayer player{{"veltrane"}, ShellTesting::FakeEnvironment({})};
};

TEST_F(MenuBarTest, TheBarIsPaintedAndClickingATitleOpensItsMenuBelowIt) {
    Tick();
    SwfMenuBar* bar = player.MenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->shown);
    EXPECT_EQ(bar->GetHeight(), 26);
    EXPECT_EQ(player.MenuBarHeight(), 26);

    Click(TitleX(0), 12);
    EXPECT_EQ(player.openMenuIndex, 0);
    ASSERT_TRUE(player.IsContextMenuOpen());

    OverlayTarget target({255, 255, 255});
    target.Bind();
    player.DrawOverlays(kWidth, kHeight);
    target.Bind();
    target.Dump("menubar-file");
    const SwfMenuPalette palette = SwfMenuPalette::ForTheme(false);
    // The bar is opaque across the window's top; past the titles it shows no text.
    ExpectNear(target.At(kWidth - 5, 12),
               Over({palette.background.r, palette.background.g, palette.background.b, 1.0f}, {255, 255, 255}), 2,
               "bar");
    // Title text is light on the dark bar.
    EXPECT_GT(
        target.BrightestIn(static_cast<std::int32_t>(TitleX(1)) - 12, static_cast<std::int32_t>(TitleX(1)) + 12, 13),
        150);
    // The File menu's panel hangs below the bar from the title's left edge.
    const auto& panel = player.ContextMenuView()->Panels().at(0);
    EXPECT_FLOAT_EQ(panel.y, 26.0f);
    EXPECT_FLOAT_EQ(panel.x, player.MenuBar()->GetTitleAnchor(0).x);
    ExpectNear(target.At(static_cast<std::int32_t>(panel.x + panel.width - 4),
                         static_cast<std::int32_t>(panel.y + panel.height / 2)),
               Over(palette.background, {255, 255, 255}), 3, "menu panel");
    // A row's caption shows as light text in the panel.
    const auto& row = panel.rowRects.at(0);
    EXPECT_GT(target.BrightestIn(static_cast<std::int32_t>(row[0] + 14), static_cast<std::int32_t>(row[0] + 80),
                                 static_cast<std::int32_t>(row[1] + row[3] / 2)),
              150);

    // Clicking the open title again closes the menu.
    Click(TitleX(0), 12);
    EXPECT_EQ(player.openMenuIndex, -1);
    EXPECT_FALSE(player.IsContextMenuOpen());
}

TEST_F(MenuBarTest, HoveringAnotherTitleSwitchesMenusAndArrowsWalkTheRing) {
    Tick();
    Click(TitleX(3), 12);
    ASSERT_EQ(player.openMenuIndex, 3);
    Send(Pointer(Platform::EventKind::PointerMoved, TitleX(1), 12));
    Tick();
    EXPECT_EQ(player.openMenuIndex, 1);
    // Away from the bar, then the arrows: right from View goes to Control; from About it wraps to File.
    Send(Pointer(Platform::EventKind::PointerMoved, 400, 250));
    Tick();
    OverlayTarget target({0, 0, 0});
    target.Bind();
    player.DrawOverlays(kWidth, kHeight);  // lays the panel out
    Send(Key(Platform::EventKind::KeyDown, "ArrowRight"));
    Tick();
    Send(Key(Platform::EventKind::KeyUp, "ArrowRight"));
    Tick();
    EXPECT_EQ(player.openMenuIndex, 2);
    player.StepMenuBar(1);
    player.StepMenuBar(1);
    EXPECT_EQ(player.openMenuIndex, 4);
    player.StepMenuBar(1);
    EXPECT_EQ(player.openMenuIndex, 0);
}

TEST_F(MenuBarTest, AnOpenBarMenuHoldsTheMoviesInputUntilItCloses) {
    OpenMovie();
    Tick();
    Input::SwfInputManager* input = player.Runtime()->movieInput;
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->inputBlocked);
    Click(TitleX(2), 12);
    ASSERT_EQ(player.openMenuIndex, 2);
    EXPECT_TRUE(player.menuInputBlocked);
    EXPECT_TRUE(input->inputBlocked);
    EXPECT_TRUE(input->mouseSuspended);

    OverlayTarget target({0, 0, 0});
    target.Bind();
    player.DrawOverlays(kWidth, kHeight);
    // Escape closes the menu: the movie has its input back in the same tick.
    Send(Key(Platform::EventKind::KeyDown, "Escape"));
    Tick();
    EXPECT_EQ(player.openMenuIndex, -1);
    EXPECT_FALSE(input->inputBlocked);
    EXPECT_FALSE(input->mouseSuspended);
    Send(Key(Platform::EventKind::KeyUp, "Escape"));
    Tick();

    // A press that starts over the bar does not reach the movie; one that starts in the movie does,
    // even when it is dragged over the bar.
    Send(Pointer(Platform::EventKind::PointerMoved, kWidth - 10, 10));
    Send(Pointer(Platform::EventKind::PointerDown, kWidth - 10, 10));
    Tick();
    EXPECT_TRUE(input->mouseSuspended);
    Send(Pointer(Platform::EventKind::PointerUp, kWidth - 10, 10));
    Send(Pointer(Platform::EventKind::PointerMoved, 200, 200));
    Tick();
    EXPECT_FALSE(input->mouseSuspended);
    Send(Pointer(Platform::EventKind::PointerDown, 200, 200));
    Tick();
    Send(Pointer(Platform::EventKind::PointerMoved, kWidth - 10, 10));
    Tick();
    EXPECT_FALSE(input->mouseSuspended);
    Send(Pointer(Platform::EventKind::PointerUp, kWidth - 10, 10));
    Tick();
    EXPECT_TRUE(input->mouseSuspended);
}

TEST_F(MenuBarTest, TheMovieIsLaidOutBelowTheBarAndFillsTheWindowInFullScreen) {
    bool full = false;
    player.isFullScreen = [&full] { return full; };
    OpenMovie();
    player.SetupCamera();
    Tick();
    ASSERT_NE(player.Camera(), nullptr);
    EXPECT_FLOAT_EQ(player.Camera()->rect.y, 0.0f);
    EXPECT_GE(player.Camera()->rect.height * kHeight, static_cast<float>(kHeight - 26));
    EXPECT_LT(player.Camera()->rect.height * kHeight, static_cast<float>(kHeight - 25));
    // The movie's pointer is counted from the top of its viewport: 30 pixels down the window is 4 into the movie.
    Gfx::GLState::SetBackbufferSize(kWidth, kHeight);
    Input::SwfInputManager* input = player.Runtime()->movieInput;
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->pointerPositionMapper);
    const Types::Vector2 view = input->pointerPositionMapper({10.0f, static_cast<float>(kHeight - 30)});
    EXPECT_NEAR(view.x, 10.0f, 0.01f);
    EXPECT_NEAR(view.y, 4.0f, 0.01f);

    Click(TitleX(0), 12);
    ASSERT_EQ(player.openMenuIndex, 0);
    full = true;
    Tick();
    EXPECT_FALSE(player.MenuBar()->shown);
    EXPECT_EQ(player.openMenuIndex, -1);
    EXPECT_FALSE(player.IsContextMenuOpen());
    EXPECT_FLOAT_EQ(player.Camera()->rect.height, 1.0f);
}

TEST_F(MenuBarTest, TheInspectorOutlinesTheObjectUnderThePointer) {
    // A named clip holding a red square at 100..200 x 50..150 of the stage.
    Testing::SwfWriter writer(10, {0, kWidth * 20, 0, (kHeight - 26) * 20}, 24.0);
    writer.SetBackgroundColor({255, 255, 255, 255});
    Testing::SwfTagStream sprite;
    sprite.DefineShape(1, Testing::SwfRect{0, 2000, 0, 2000}, {230, 30, 20, 255});
    Testing::SwfPlaceObject inner;
    inner.characterId = 1;
    sprite.PlaceObject2(inner).ShowFrame().End();
    writer.DefineSprite(2, 1, sprite);
    Testing::SwfPlaceObject place;
    place.characterId = 2;
    place.name = "box";
    place.matrix = Testing::SwfMatrix{};
    place.matrix->translateX = 2000;
    place.matrix->translateY = 1000;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///inspect.swf", "inspect.swf"));
    Gfx::GLState::SetBackbufferSize(kWidth, kHeight);
    player.SetupCamera();
    ASSERT_NE(player.developerTools, nullptr);
    player.developerTools->inspector = true;
    // The stage lies below the 26-pixel bar: stage point (150, 100) is window point (150, 126).
    Send(Pointer(Platform::EventKind::PointerMoved, 150, 126));
    Tick();
    Tick();
    ASSERT_TRUE(player.developerTools->InspectorLines().has_value());
    EXPECT_EQ(player.developerTools->InspectorLines()->front(), "MovieClip  \"box\"  symbol 2");
    EXPECT_EQ(player.developerTools->InspectorLines()->at(1), "root.box");

    OverlayTarget target({255, 255, 255});
    target.Bind();
    player.DrawOverlays(kWidth, kHeight);
    target.Bind();
    target.Dump("inspector");
    // The clip's outline (light blue, 2 pixels) from one pixel outside the square's left edge: x 99..100.
    const Rgb outline = target.At(100, 26 + 100);
    EXPECT_LT(outline.r, 120);
    EXPECT_GT(outline.b, 200);
    // The information box is dark, below and right of the pointer.
    EXPECT_LT(target.At(150 + 18 + 4, 126 + 18 + 4).r, 60);
    // Off the stage (over the menu bar) the inspector shows nothing.
    Send(Pointer(Platform::EventKind::PointerMoved, 150, 10));
    Tick();
    EXPECT_FALSE(player.developerTools->InspectorLines().has_value());
}

TEST_F(MenuBarTest, TheSettingsPanelIsPaintedInTheMiddleAndEscapeClosesIt) {
    OpenMovie();
    player.Runtime()->RaiseShowSettings(u"localStorage");
    ASSERT_TRUE(player.IsSettingsPanelOpen());
    OverlayTarget target({255, 255, 255});
    target.Bind();
    player.DrawOverlays(kWidth, kHeight);
    target.Bind();
    target.Dump("settings-panel");
    // 320 x 210 centred in 480 x 320: the title bar's dark grey at its top, the content white below the tabs.
    const SwfGuiRect panel = player.settingsPanel->panelRect;
    EXPECT_FLOAT_EQ(panel.x, 80.0f);
    EXPECT_FLOAT_EQ(panel.y, 55.0f);
    ExpectNear(target.At(static_cast<std::int32_t>(panel.x) + 300, static_cast<std::int32_t>(panel.y) + 4),
               {64, 64, 64}, 2, "title bar");
    ExpectNear(target.At(static_cast<std::int32_t>(panel.x) + 300, static_cast<std::int32_t>(panel.y) + 120),
               {255, 255, 255}, 2, "content");
    Send(Key(Platform::EventKind::KeyDown, "Escape"));
    Tick();
    Send(Key(Platform::EventKind::KeyUp, "Escape"));
    Tick();
    EXPECT_FALSE(player.IsSettingsPanelOpen());
    EXPECT_FALSE(player.Runtime()->movieInput->inputBlocked);
}

TEST_F(MenuBarTest, TheOutputPanelShowsTracesBelowTheMovieAndTakesThePointer) {
    OpenMovie();
    player.SetupCamera();
    ASSERT_NE(player.developerTools, nullptr);
    player.Diagnostics()->Trace(u"first trace line");
    player.Diagnostics()->Trace(u"Error: the second");
    EXPECT_EQ(player.developerTools->LineCount(), 2u);
    Tick();
    // Hidden by default: the movie fills the room below the bar.
    EXPECT_EQ(player.CurrentDeveloperOutputHeight(), 0);
    player.SetDeveloperOutputShown(true);
    // 320 pixels high with a 26-pixel bar: round(0.26 x 320) = 83 pixels of panel.
    EXPECT_EQ(player.CurrentDeveloperOutputHeight(), 83);
    EXPECT_GE(player.Camera()->rect.y * kHeight, 83.0f);
    EXPECT_LT(player.Camera()->rect.y * kHeight, 83.01f);
    EXPECT_GE(player.Camera()->rect.height * kHeight, static_cast<float>(kHeight - 26 - 83));

    OverlayTarget target({255, 255, 255});
    target.Bind();
    player.DrawOverlays(kWidth, kHeight);
    target.Bind();
    target.Dump("output-panel");
    // The panel's dark fill across the bottom, light text on its lines, the movie's room above untouched.
    const Rgb fill = target.At(kWidth - 6, kHeight - 4);
    EXPECT_LT(fill.r, 40);
    EXPECT_GT(target.BrightestIn(8, 160, kHeight - 83 + 30), 150);
    ExpectNear(target.At(kWidth / 2, 150), {255, 255, 255}, 1, "movie room");

    // The pointer over the panel is on chrome: the movie's pointer input is suspended.
    Input::SwfInputManager* input = player.Runtime()->movieInput;
    ASSERT_NE(input, nullptr);
    Send(Pointer(Platform::EventKind::PointerMoved, 100, kHeight - 20));
    Tick();
    EXPECT_TRUE(player.IsPointerOverDeveloperOutput());
    EXPECT_TRUE(input->mouseSuspended);
    // The wheel scrolls the console back by three lines a notch, within its lines.
    Platform::Event wheel;
    wheel.type = Platform::EventKind::Wheel;
    wheel.deltaY = 1.0f;
    Send(wheel);
    Tick();
    EXPECT_EQ(player.developerTools->ScrollOffset(), 1);
    Send(Pointer(Platform::EventKind::PointerMoved, 100, 100));
    Tick();
    EXPECT_FALSE(input->mouseSuspended);

    // Copying puts the lines on the clipboard and says so.
    std::string clipboard;
    player.setClipboardText = [&clipboard](const std::string& text) { clipboard = text; };
    player.CopyDeveloperOutput();
    EXPECT_EQ(clipboard, "first trace line\nError: the second\n");
    EXPECT_TRUE(player.Notice()->IsUp());
    EXPECT_EQ(player.Notice()->text, SwfNoticeTexts::OutputCopied);

    // Hiding gives the room back.
    player.SetDeveloperOutputShown(false);
    EXPECT_FLOAT_EQ(player.Camera()->rect.y, 0.0f);
}

TEST_F(MenuBarTest, TheDeveloperSubmenuAndShortcutsDriveTheTools) {
    OpenMovie();
    auto view = player.BuildMenuBarMenu(1);
    std::shared_ptr<SwfContextMenu::Item> developer;
    for (const auto& item : view->items) {
        if (item->caption == u"Developer") developer = item;
    }
    ASSERT_NE(developer, nullptr);
    ASSERT_EQ(developer->submenu.size(), 7u);
    EXPECT_EQ(developer->submenu[0]->caption, u"Output");
    EXPECT_FALSE(developer->submenu[1]->enabled);  // Copy Output: no lines yet
    view->Select(developer->submenu[0]);
    EXPECT_FALSE(player.developerTools->shown);
    Tick();
    EXPECT_TRUE(player.developerTools->shown);
    // Ctrl+Shift+P pauses; Ctrl+Shift+N then steps.
    for (const char* key : {"ControlLeft", "ShiftLeft", "KeyP"}) Send(Key(Platform::EventKind::KeyDown, key));
    Tick();
    EXPECT_TRUE(player.developerPaused);
    Send(Key(Platform::EventKind::KeyUp, "KeyP"));
    Send(Key(Platform::EventKind::KeyDown, "KeyN"));
    Tick();
    Send(Key(Platform::EventKind::KeyUp, "KeyN"));
    Tick();
    EXPECT_TRUE(player.developerPaused);
    // The panel's preference is the process's: later tests start without the panel.
    player.SetDeveloperOutputShown(false);
}

TEST_F(MenuBarTest, AnAnimationGetsASeekBarNearTheBottomOfTheMovie) {
    // 240 frames at 4 a second: a minute of script-less animation.
    Testing::SwfWriter writer(10, {0, kWidth * 20, 0, (kHeight - 26) * 20}, 4.0);
    writer.SetBackgroundColor({250, 250, 250, 255});
    for (int i = 0; i < 240; ++i) writer.ShowFrame();
    ASSERT_TRUE(player.OpenBytes(writer.Build(), "file:///anim.swf", "anim.swf")) << player.LastOpenError();
    ASSERT_TRUE(player.IsAnimationMovie());
    player.SetDeveloperOutputShown(false);
    Tick();
    auto* bar = dynamic_cast<SwfSeekBarView*>(player.SeekBar());
    ASSERT_NE(bar, nullptr);
    Input::SwfInputManager* input = player.Runtime()->movieInput;
    ASSERT_NE(input, nullptr);
    // Away from the bottom the bar stays hidden and the movie has its input.
    Send(Pointer(Platform::EventKind::PointerMoved, 200, 100));
    Tick();
    EXPECT_FALSE(bar->Visible());
    EXPECT_FALSE(input->inputBlocked);

    const SwfSeekBarView::Layout layout = SwfSeekBarView::LayOut({0, 26, kWidth, kHeight - 26}, 1.0f);
    const float trackY = layout.track.y + layout.track.height / 2;
    Send(Pointer(Platform::EventKind::PointerMoved, layout.track.x + 5, trackY));
    Tick();
    EXPECT_TRUE(bar->Visible());
    EXPECT_TRUE(player.seekBarShown);
    EXPECT_TRUE(input->inputBlocked);

    OverlayTarget target({255, 255, 255});
    target.Bind();
    player.DrawOverlays(kWidth, kHeight);
    target.Bind();
    target.Dump("seek-bar");
    const SwfMenuPalette palette = SwfMenuPalette::ForTheme(false);
    ExpectNear(target.At(static_cast<std::int32_t>(layout.panel.x + layout.panel.width / 2),
                         static_cast<std::int32_t>(layout.panel.y + 4)),
               Over(palette.background, {255, 255, 255}), 3, "bar panel");
    // The time reads light on the bar.
    EXPECT_GT(target.BrightestIn(static_cast<std::int32_t>(layout.time.x), static_cast<std::int32_t>(kWidth - 12),
                                 static_cast<std::int32_t>(layout.time.y + layout.time.height / 2)),
              150);

    // A click half way along the track seeks there.
    Click(layout.track.x + layout.track.width / 2, trackY);
    const std::int32_t frame = player.Runtime()->rootClip->currentFrame + 1;
    EXPECT_NEAR(frame, 120, 3);
    // The button pauses: the movie clock stands.
    Click(layout.button.x + layout.button.width / 2, layout.button.y + layout.button.height / 2);
    EXPECT_TRUE(player.seekBarPaused);
    EXPECT_TRUE(player.IsClockHeld());
    Click(layout.button.x + layout.button.width / 2, layout.button.y + layout.button.height / 2);
    EXPECT_FALSE(player.seekBarPaused);
    // Leaving the strip hides the bar and gives the movie its input back.
    Send(Pointer(Platform::EventKind::PointerMoved, 200, 100));
    Tick();
    EXPECT_FALSE(bar->Visible());
    EXPECT_FALSE(input->inputBlocked);
    EXPECT_EQ(SwfSeekBarView::TimeText({120, 240, 4.0f, true, 1.0}), "0:29 / 1:00");
}

TEST_F(MenuBarTest, TheMoviesRightClickMenuIsShownAndItsChoiceClosesIt) {
    // The projector's own menu of the empty window: a right click opens it at the pointer.
    Tick();
    Send(Pointer(Platform::EventKind::PointerMoved, 100, 120));
    Send(Pointer(Platform::EventKind::PointerDown, 100, 120, 1));
    Tick();
    Send(Pointer(Platform::EventKind::PointerUp, 100, 120, 1));
    Tick();
    ASSERT_TRUE(player.IsContextMenuOpen());
    OverlayTarget target({255, 255, 255});
    target.Bind();
    player.DrawOverlays(kWidth, kHeight);
    target.Bind();
    target.Dump("projector-menu");
    const auto& panel = player.ContextMenuView()->Panels().at(0);
    EXPECT_FLOAT_EQ(panel.x, 100.0f);
    EXPECT_FLOAT_EQ(panel.y, 120.0f);
    const SwfMenuPalette palette = SwfMenuPalette::ForTheme(false);
    ExpectNear(target.At(static_cast<std::int32_t>(panel.x + panel.width - 5),
                         static_cast<std::int32_t>(panel.y + panel.height / 2)),
               Over(palette.background, {255, 255, 255}), 3, "panel");
    // Choosing "About Veltrane Player" closes the view; its command runs at the next tick.
    std::vector<std::string> opened;
    player.openUrl = [&opened](const std::string& url) { opened.push_back(url); };
    const auto& row = panel.rowRects.at(2);
    Click(row[0] + 20, row[1] + row[3] / 2);
    EXPECT_FALSE(player.IsContextMenuOpen());
    Tick();
    EXPECT_EQ(opened, std::vector<std::string>{SWFPlayer::kWebsiteHome});
}

}  // namespace
}  // namespace OverlayPaintTesting
}  // namespace Veltrane::Core
