// Process entry of Veltrane Player: start-up, the main loop and tear-down.
#include <SDL3/SDL.h>
#include <atomic>
#include <csignal>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "VeltraneVersion.h"
#include "app/ProcessStart.h"
#include "app/VeltraneApp.h"
#include "base/LoadTiming.h"
#include "gfx/GLEntryPoints.h"
#include "library/GameApp.h"
#include "platform/AppBundle.h"
#include "platform/CrashReporter.h"
#include "platform/LinuxHost.h"
#include "platform/Log.h"
#include "platform/SelfUpdate.h"
#include "platform/MainLoop.h"
#include "platform/Wallpaper.h"

using namespace Veltrane;
using namespace Veltrane::Platform;

namespace {

// An interrupt or terminate request that came before SDL took the signals
// over; honoured as a normal quit once the host exists.
std::atomic<int> earlyQuitSignal{0};

void OnEarlyQuitSignal(int signal) { earlyQuitSignal.store(signal); }

void CatchEarlyQuitSignals() {
    struct sigaction action {};
    action.sa_handler = &OnEarlyQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// SDL turns SIGINT and SIGTERM into its quit event only where the default
// action is in force when it starts.
void HandQuitSignalsToSdl() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Ends the window and its GL context. Whatever GPU object outlives the
// context from here on (a static released at exit, after the video library
// has unloaded the driver) abandons its names instead of deleting them.
void ReleaseHost(LinuxHost& host) {
    Gfx::AbandonGLNames();
    host.Release();
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    CatchEarlyQuitSignals();

    const std::string executable = ExecutablePath();
    const std::string gamePath = executable.empty() ? std::string() : PackagedGamePath(executable);
    std::optional<Library::GameApp> game;
    try {
        game = ReadPackagedGame(executable);
    } catch (const std::exception& error) {
        ShowError(error.what());
        return 1;
    }

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    // A packaged game always plays as itself.
    const bool wallpaper = !game && HasWallpaperSwitch(args);
    // Exported games and the wallpaper keep no crash files.
    if (!game && !wallpaper) {
        CrashReporter::Install("");
        const std::string installed = InstalledFolderOf(executable);
        if (!installed.empty()) std::thread([installed] { RemoveUpdateLeftovers(installed); }).detach();
    }

    std::string saveFolder;
    if (game) {
        saveFolder = PackagedGameSaveFolder(game->manifest.saveId);
        std::error_code error;
        std::filesystem::create_directories(saveFolder, error);
        AppendPackagedGameArguments(args, executable, game->manifest);
    }

    std::string wallpaperMovie;
    int wallpaperLock = -1;
    if (wallpaper) {
        wallpaperMovie = Wallpaper::StoredMoviePath();
        if (wallpaperMovie.empty()) return 0;
        struct stat info {};
        if (stat(wallpaperMovie.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
        wallpaperLock = Wallpaper::AcquireLock();
        if (wallpaperLock < 0) return 0;
        for (const char* extra : {"-veltrane-direct-game", "-veltrane-wallpaper", "-swf"}) args.emplace_back(extra);
        args.push_back(wallpaperMovie);
    }

    SDL_SetAppMetadata("Veltrane Player", VELTRANE_VERSION_TEXT, "com.orlenby.veltrane.player");
    SDL_SetHint(SDL_HINT_KEYCODE_OPTIONS, "unmodified,french_numbers,latin_letters");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "960");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    SDL_SetHint(SDL_HINT_MAC_CTRL_CLICK_EMULATE_RIGHT_CLICK, "1");
    if (wallpaper) Wallpaper::ApplyHints();

    HandQuitSignalsToSdl();
    const int64_t graphicsStart = Core::LoadTimingNow();
    if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        return ReportStartFailure(wallpaper, std::string("SDL could not start: ") + SDL_GetError());
    }
    SDL_InitSubSystem(SDL_INIT_CAMERA);

    auto host = std::make_unique<LinuxHost>();
    host->wallpaperMode = wallpaper ? 1 : 0;
    host->wallpaperMoviePath = wallpaperMovie;
    if (game) AttachPackagedGame(*host, gamePath, *game, saveFolder);
    host->glLoader = &Gfx::LoadGLEntryPoints;

    if (!host->Create(game ? game->width : 800, game ? game->height : 600)) {
        ReleaseHost(*host);
        SDL_Quit();
        const int status = ReportStartFailure(wallpaper, "Veltrane needs OpenGL 3.3 graphics support.");
        host.reset();
        return status;
    }

    const int64_t graphicsReady = Core::LoadTimingNow();
    if (Core::LoadTimingEnabled()) {
        Log::Info("[Veltrane load] window and GL context %.1f ms",
                  static_cast<double>(graphicsReady - graphicsStart) / 1e6);
    }
    if (earlyQuitSignal.load() != 0) host->RequestQuit();

    auto veltrane = std::make_unique<VeltraneApp>();
    veltrane->SetGraphicsReadyTime(graphicsReady);
    std::unique_ptr<Application> app = std::move(veltrane);
    host->application = app.get();
    // Reaches the application through its owner at every call.
    host->audio.fill = [&app](float* samples, int32_t frames) {
        if (app) app->FillAudio(samples, frames);
    };

    if (!wallpaper) {
        SDL_AudioSpec deviceSpec{};
        int rate = 48000;
        if (SDL_GetAudioDeviceFormat(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &deviceSpec, nullptr) && deviceSpec.freq > 0) {
            rate = deviceSpec.freq;
        }
        const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, rate};
        SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec,
                                                            &LinuxHost::OnAudioOutput, &host->audio);
        if (stream) {
            host->outputSampleRate.store(rate);
            host->audioStream = stream;
            SDL_ResumeAudioStreamDevice(stream);
        } else {
            Log::Warning("No audio output: %s", SDL_GetError());
        }
    }

    if (!app->Initialize(*host, args)) {
        if (host->audioStream) {
            SDL_DestroyAudioStream(host->audioStream);
            host->audioStream = nullptr;
        }
        app->Shutdown();
        ReleaseHost(*host);
        SDL_Quit();
        const int status = ReportStartFailure(wallpaper, "Could not start the Flash game.");
        host->application = nullptr;
        app.reset();
        host.reset();
        return status;
    }

    if (wallpaper) {
        if (!Wallpaper::PlaceOnDesktop(host->window)) {
            app->Shutdown();
            ReleaseHost(*host);
            SDL_Quit();
            ReportStartFailure(true, "This desktop cannot take the wallpaper.");
            host->application = nullptr;
            app.reset();
            host.reset();
            return 0;
        }
        host->minimumFrameInterval = 1.0 / 30.0;
    } else {
        host->SetWindowTitle(game ? game->manifest.title : std::string(ProductName()));
    }

    if (host->window) {
        SDL_ShowWindow(host->window);
        if (!wallpaper) SDL_RaiseWindow(host->window);
    }

    if (!host->quitRequested) {
        MainLoop loop(*host);
        loop.Run();
    }

    app->Shutdown();
    if (host->audioStream) {
        SDL_DestroyAudioStream(host->audioStream);
        host->audioStream = nullptr;
    }
    host->application = nullptr;
    app.reset();
    ReleaseHost(*host);
    SDL_Quit();
    if (wallpaperLock >= 0) close(wallpaperLock);
    if (!host->relaunchPath.empty()) Relaunch(host->relaunchPath);
    host.reset();
    return 0;
}
