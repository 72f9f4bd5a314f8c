// The application's overlays in the window: the menu bar above the movie and
// a right-click menu painted over it, read back from the window at sample
// points; and which dropped files it opens.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/VeltraneApp.h"
#include "base/GcHeap.h"
#include "core/shell/SwfContextMenuView.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "platform/Event.h"
#include "platform/LinuxHost.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane {
namespace AppOverlayTesting {
namespace {

TEST(DroppedMovieTest, OnlySwfFilesOfFiveCharactersOrMore) {
    struct Case {
        const char* path;
        bool movie;
    };
    const Case cases[] = {{"/home/a/MOVIE.SWF", true}, {"a.swf", true}, {".swf", false},    {"/tmp/picture.png", false},
                          {"/tmp/game.Swf", true},     {"", false},     {"/tmp/swf", false}};
    for (const Case& c : cases) EXPECT_EQ(IsDroppedMovie(c.path), c.movie) << c.path;
}

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// Window pixel (x, y) with y counted from the top.
Rgb WindowPixel(int32_t windowHeight, int32_t x, int32_t y) {
    uint8_t pixel[4] = {};
    Gfx::glReadPixels(x, windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return {pixel[0], pixel[1], pixel[2]};
}

void ExpectNear(Rgb got, Rgb want, int tolerance, const char* where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

Platform::Event Pointer(Platform::EventKind kind, float x, float y, int32_t button) {
    Platform::Event event;
    event.type = kind;
    event.x = x;
    event.y = y;
    event.button = button;
    return event;
}

TEST(AppOverlayRun, TheMenuBarSitsAboveTheMovieAndARightClickMenuIsPainted) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "veltrane-app-overlays";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path movie = folder / "green.swf";
    {
        Testing::SwfWriter writer(10, Testing::SwfRect{0, 320 * 20, 0, 200 * 20}, 24.0);
        writer.SetBackgroundColor({30, 200, 60, 255});
        writer.ShowFrame();
        const Testing::Bytes bytes = writer.Build();
        std::ofstream(movie, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", folder.c_str(), 1);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    {
        Platform::LinuxHost host;
        host.glLoader = &Gfx::LoadGLEntryPoints;
        ASSERT_TRUE(host.Create(320, 240));
        VeltraneApp app;
        host.application = &app;
        Testing::StderrCapture capture;
        ASSERT_TRUE(app.Initialize(host, {movie.string()}));
        for (int i = 0; i < 3; ++i) app.Frame();
        const int32_t width = host.GetPixelWidth();
        const int32_t height = host.GetPixelHeight();
        Gfx::glFinish();
        const Core::SwfMenuPalette palette = Core::SwfMenuPalette::ForTheme(false);
        const Rgb bar{static_cast<int>(palette.background.r * 255.0f + 0.5f),
                      static_cast<int>(palette.background.g * 255.0f + 0.5f),
                      static_cast<int>(palette.background.b * 255.0f + 0.5f)};
        ExpectNear(WindowPixel(height, width - 4, 10), bar, 2, "menu bar");
        ExpectNear(WindowPixel(height, 10, 40), {30, 200, 60}, 2, "movie below the bar");
        ExpectNear(WindowPixel(height, width - 10, height - 5), {30, 200, 60}, 2, "movie's bottom");

        // A right click on the movie opens its menu, painted at the pointer.
        app.HandleEvent(Pointer(Platform::EventKind::PointerMoved, 40, 60, 0));
        app.HandleEvent(Pointer(Platform::EventKind::PointerDown, 40, 60, 1));
        app.Frame();
        app.HandleEvent(Pointer(Platform::EventKind::PointerUp, 40, 60, 1));
        app.Frame();
        app.Frame();
        Gfx::glFinish();
        const Rgb panel = WindowPixel(height, 60, 66);
        EXPECT_LT(panel.g, 100) << "a menu panel covers the movie at the pointer";
        EXPECT_LT(panel.r, 60);
        // Escape closes it; the movie shows again.
        Platform::Event escape;
        escape.type = Platform::EventKind::KeyDown;
        escape.code = "Escape";
        escape.keyCode = 27;
        app.HandleEvent(escape);
        app.Frame();
        escape.type = Platform::EventKind::KeyUp;
        app.HandleEvent(escape);
        app.Frame();
        Gfx::glFinish();
        ExpectNear(WindowPixel(height, 60, 66), {30, 200, 60}, 2, "after Escape");
        capture.Finish();
        app.Shutdown();
        host.application = nullptr;
        host.Release();
    }
    SDL_Quit();
    setenv("HOME", savedHome.c_str(), 1);
    std::filesystem::remove_all(folder);
}

TEST(AppDirectStart, TheMovieOpensWhileTheApplicationStarts) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "veltrane-direct-start";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path movie = folder / "direct.swf";
    {
        Testing::SwfWriter writer(10, Testing::SwfRect{0, 200 * 20, 0, 100 * 20}, 30.0);
        writer.ShowFrame();
        const Testing::Bytes bytes = writer.Build();
        std::ofstream(movie, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    {
        Platform::LinuxHost host;
        host.glLoader = &Gfx::LoadGLEntryPoints;
        ASSERT_TRUE(host.Create(320, 240));
        {
            VeltraneApp app;
            host.application = &app;
            Testing::StderrCapture capture;
            ASSERT_TRUE(app.Initialize(host, {"-veltrane-direct-game", "-swf", movie.string()}));
            const std::string log = capture.Finish();
            EXPECT_NE(log.find("VELTRANE_GAME_READY AVM1 30.00 fps"), std::string::npos) << log;
            EXPECT_EQ(app.FrameCount(), 0);
            // The collector's busy probe asks the movie's input manager, which has nothing waiting.
            ASSERT_TRUE(GcHeap::Instance().busyProbe);
            EXPECT_FALSE(GcHeap::Instance().busyProbe());
            app.Shutdown();
            EXPECT_FALSE(GcHeap::Instance().busyProbe);
        }
        {
            // A movie that cannot open is not ready; the application stays up with its message.
            VeltraneApp app;
            host.application = &app;
            Testing::StderrCapture capture;
            EXPECT_TRUE(app.Initialize(host, {"-veltrane-direct-game", "-swf", (folder / "missing.swf").string()}));
            const std::string log = capture.Finish();
            EXPECT_EQ(log.find("VELTRANE_GAME_READY"), std::string::npos) << log;
            EXPECT_NE(log.find("missing.swf"), std::string::npos) << log;
            app.Shutdown();
        }
        host.application = nullptr;
        host.Release();
    }
    SDL_Quit();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace AppOverlayTesting
}  // namespace Veltrane
