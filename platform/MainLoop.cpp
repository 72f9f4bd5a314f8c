#include "platform/MainLoop.h"

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include "platform/EventTranslator.h"
#include "platform/LinuxHost.h"
#include "platform/Log.h"
#include "platform/Wallpaper.h"

namespace Veltrane::Platform {

FrameStep DecideFrame(double interval, double lastFrameTime, double now) {
    if (interval > 0.0) {
        const double remaining = lastFrameTime + interval - now;
        if (remaining > 0.0005) {
            int32_t ms = static_cast<int32_t>(remaining * 1000.0);
            if (ms < 1) ms = 1;
            return {false, ms, lastFrameTime};
        }
    }
    double frameTime = now;
    if (interval > 0.0 && now - lastFrameTime < 2.0 * interval) frameTime = lastFrameTime + interval;
    return {true, 0, frameTime};
}

MainLoop::MainLoop(LinuxHost& host) : host_(host) {
    clock = [this] { return host_.Now(); };
    waitForEvent = [](int32_t ms) { SDL_WaitEventTimeout(nullptr, ms); };
    present = [this] {
        if (host_.window) SDL_GL_SwapWindow(host_.window);
    };
}

void MainLoop::Run() {
    while (RunTurn()) {}
}

void MainLoop::WatchWallpaper(double now) {
    host_.nextWallpaperCheck = now + 0.5;
    struct stat info {};
    if (stat(host_.wallpaperMoviePath.c_str(), &info) != 0) {
        WriteLog(LogLevel::Info, "[Veltrane wallpaper] The wallpaper was removed.");
        host_.quitRequested = 1;
        return;
    }
    const int64_t modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (modified != host_.wallpaperMovieTime) {
        const int64_t previous = host_.wallpaperMovieTime;
        host_.wallpaperMovieTime = modified;
        if (previous != 0 && host_.application) {
            Event event;
            event.type = EventKind::FileDropped;
            event.path = host_.wallpaperMoviePath;
            host_.application->HandleEvent(event);
        }
    }
    const bool paused = !Wallpaper::IsInSight(host_.window);
    if (paused != (host_.wallpaperPaused != 0)) {
        host_.wallpaperPaused = paused ? 1 : 0;
        WriteLog(LogLevel::Info,
                 paused ? "[Veltrane wallpaper] Out of sight: waiting." : "[Veltrane wallpaper] In sight: playing.");
        if (!paused) host_.lastFrameTime = clock();
    }
}

bool MainLoop::RunTurn() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) EventTranslator::Dispatch(host_, event);
    if (host_.quitRequested) return false;

    host_.RunPostedTasks();
    host_.PollShortcuts();

    if (host_.wallpaperMode) {
        const double now = clock();
        if (now >= host_.nextWallpaperCheck) WatchWallpaper(now);
    }
    if (host_.quitRequested) return false;

    if (host_.wallpaperMode && host_.wallpaperPaused) {
        waitForEvent(250);
        return true;
    }

    host_.PollGamepads();

    if (host_.window && (SDL_GetWindowFlags(host_.window) & SDL_WINDOW_MINIMIZED)) {
        waitForEvent(16);
        return true;
    }

    const FrameStep step = DecideFrame(host_.minimumFrameInterval, host_.lastFrameTime, clock());
    if (!step.run) {
        waitForEvent(step.waitMilliseconds);
        return true;
    }
    host_.lastFrameTime = step.frameTime;

    if (host_.application) host_.application->Frame();
    present();
    if (host_.application) host_.application->NextFrameDelay();
    return !host_.quitRequested;
}

}  // namespace Veltrane::Platform
