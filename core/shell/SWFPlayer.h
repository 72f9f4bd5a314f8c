#pragma once

// The player shell: reads the launch options, opens movie files, owns the
// runtime of the movie that plays and drives it once per tick, and runs
// conformance runs. The frame loop and the presentation are reached through
// hooks, so the shell works (and is tested) without a window.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/shell/LaunchOptions.h"
#include "core/shell/MemoryGuard.h"

namespace Veltrane::Rendering {
class Avm1SwfRenderer;
class SwfMeshCache;
class SwfTextureCache;
}  // namespace Veltrane::Rendering

namespace Veltrane::Core {

class SwfDiagnostics;
class SwfRuntime;

// The stage size in pixels and the frame rate of the open movie.
struct PresentationSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    float frameRate = 0.0f;
};

class SWFPlayer {
public:
    // Runs the runtime's frame loop for one tick: time step in seconds, single-step
    // mode (exactly one frame). Returns the number of frames that ran.
    using UpdateHook = std::function<std::int32_t(SwfRuntime& runtime, double deltaSeconds, bool singleStep)>;

    explicit SWFPlayer(std::vector<std::string> launchArguments,
                       EnvironmentReader environment = ReadProcessEnvironment);
    ~SWFPlayer();
    SWFPlayer(const SWFPlayer&) = delete;
    SWFPlayer& operator=(const SWFPlayer&) = delete;

    // Reads the launch options (problems are logged as warnings) and sets up a conformance run.
    void Initialize();
    // Opens the command-line movie, when one was given. False without one or when it failed.
    bool OpenStartMovie();
    // Opens a file: one logged message naming the file and the cause on failure;
    // the previous movie keeps playing then.
    bool OpenFile(const std::string& path);
    // Loads bytes into a new runtime that replaces the current one.
    bool OpenBytes(const std::vector<std::uint8_t>& bytes, const std::string& url, const std::string& name);
    void CloseMovie();

    // One tick of the application: runs the movie (conformance: one single-stepped frame).
    void Update(double deltaSeconds);
    // Draws the open movie's stage into the back buffer of |width| x |height|
    // pixels (needs a current GL context); nothing without a movie.
    void DrawStage(std::int32_t width, std::int32_t height);

    // Playback and display controls; those that need a movie do nothing without one.
    void PlayMovie();
    void PauseMovie();
    void StopMovie();
    // 1-based; the movie keeps playing.
    void GotoMovieFrame(std::int32_t frame);
    void SetVolume(float volume);
    void StopAllSounds();
    // 50..400; above 100 rounded to a multiple of 5.
    void SetRenderScalePercent(std::int32_t percent);
    static std::int32_t ClampRenderScalePercent(std::int32_t percent);
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_; }

    float volume = 1.0f;
    std::int32_t renderScalePercent = 100;

    // Conformance runs.
    void SetupConform();
    bool FinishConform();
    void CountConformFrames(std::int32_t frames);
    static std::int32_t ReadIntEnvironment(const EnvironmentReader& environment, const char* name);

    SwfRuntime* Runtime() const { return runtime_; }
    bool HasMovie() const { return runtime_ != nullptr; }
    PresentationSize Presentation() const;
    const LaunchOptions& Options() const { return options_; }
    const std::vector<std::string>& LaunchProblems() const { return launchProblems_; }
    const std::string& LastOpenError() const { return lastOpenError_; }
    bool IsActionScript3() const;
    // The open movie is a long timeline animation: playback controls are offered for it.
    bool IsAnimationMovie() const { return animationMovie_; }

    // The shell asks the application to quit (conformance runs); the exit status goes with it.
    bool QuitRequested() const { return quitRequested_; }
    std::int32_t ExitStatus() const { return exitStatus_; }

    UpdateHook updateHook;
    // The window focus as the application last reported it; the memory guard acts only without it.
    bool windowFocused = true;
    MemoryGuard memoryGuard;
    // Called with the stage size when a movie opens (the window fits it).
    std::function<void(const PresentationSize&)> presentationChanged;

    // Conformance state.
    std::int32_t conformTarget = 0;
    std::int32_t conformFrames = 0;
    bool conformStarted = false;
    bool conformFinished = false;
    std::int32_t conformPostFrames = 0;
    bool conformMode = false;
    std::int32_t playerVersion = 32;

private:
    void RequestQuit(std::int32_t status);
    void ReleaseRuntime();
    Rendering::SwfMeshCache* MeshCacheFor(std::int32_t movieId);

    // The mesh and texture caches of one movie of the runtime; the texture
    // cache outlives the mesh cache's use of it.
    struct MovieCaches {
        std::unique_ptr<Rendering::SwfTextureCache> textures;
        std::unique_ptr<Rendering::SwfMeshCache> meshes;
        ~MovieCaches();
    };

    std::vector<std::string> launchArguments_;
    EnvironmentReader environment_;
    LaunchOptions options_;
    std::vector<std::string> launchProblems_;
    std::shared_ptr<SwfDiagnostics> diagnostics_;
    std::shared_ptr<std::FILE> conformOutput_;
    SwfRuntime* runtime_ = nullptr;
    // Made on the first draw of a movie, released with it.
    std::unique_ptr<Rendering::Avm1SwfRenderer> renderer_;
    std::unordered_map<std::int32_t, std::unique_ptr<MovieCaches>> movieCaches_;
    std::string lastOpenError_;
    bool quitRequested_ = false;
    std::int32_t exitStatus_ = 0;
    double applicationTime_ = 0.0;
    bool animationMovie_ = false;
    bool paused_ = false;
};

}  // namespace Veltrane::Core
