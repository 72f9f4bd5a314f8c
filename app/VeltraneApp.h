// The application the process entry drives: it publishes the host's facts,
// logs its start, creates the player shell and ticks it every frame, replays an
// input script and writes the diagnostic logs. Steps whose subsystem is still
// missing are marked where they belong.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DiagnosticLogs.h"
#include "platform/Application.h"

namespace Veltrane {

class InputScript;

namespace Core {
class SWFPlayer;
}

class VeltraneApp final : public Platform::Application {
public:
    VeltraneApp();
    ~VeltraneApp() override;

    bool Initialize(Platform::Host& host, const std::vector<std::string>& args) override;
    void HandleEvent(const Platform::Event& event) override;
    void Frame() override;
    int64_t NextFrameDelay() override;
    void FillAudio(float* samples, int32_t frameCount) override;
    void Shutdown() override;

    // Frames run so far.
    int32_t FrameCount() const { return frameCount_; }
    // The cumulative frame phase times.
    const FramePhaseTimes& PhaseTimes() const { return phases_; }

    const std::vector<Platform::Event>& PendingEvents() const { return pendingEvents_; }

    // Reads VELTRANE_INPUT_SCRIPT once and logs the number of its events.
    void LoadInputScript();

    // The load-timing clock's time when the window and GL context were ready:
    // with VELTRANE_LOAD_TIMING the first frame with the movie's picture logs
    // its presentation against it.
    void SetGraphicsReadyTime(int64_t nanoseconds) { graphicsReadyNs_ = nanoseconds; }

private:
    Platform::Host* host_ = nullptr;
    std::vector<std::string> args_;
    double startTime_ = 0.0;
    double lastFrameTime_ = 0.0;
    bool hasLastFrameTime_ = false;
    int32_t frameCount_ = 0;
    bool inputScriptLoaded_ = false;
    std::unique_ptr<InputScript> inputScript_;
    std::unique_ptr<Core::SWFPlayer> shell_;
    bool startMoviePending_ = true;
    // Routed events waiting for the UI toolkit, pointer moves coalesced.
    std::vector<Platform::Event> pendingEvents_;
    bool focused_ = true;

    void RouteEvent(const Platform::Event& event);
    void PaceHost();
    float movieFrameRate_ = -1.0f;
    float frameRateLimit_ = -1.0f;
    int vsync_ = -1;
    FramePhaseTimes phases_;
    int64_t phaseMark_ = 0;
    // The last 30 frame-start intervals, for pacing idle work after the swap.
    std::array<int64_t, 30> frameIntervals_{};
    int frameIntervalIndex_ = 0;
    int64_t lastFrameStart_ = 0;
    int64_t lastFrameEnd_ = 0;
    // The movie-frame count the previous idle step saw.
    uint64_t lastMovieFrames_ = 0;
    DiagnosticLogs diagnostics_;
    int64_t graphicsReadyNs_ = 0;
    // 1 once the movie's first picture is drawn (logged after the swap), 2 once logged.
    int firstPictureState_ = 0;

    void EndPhase(int phase);
};

// The command line as the player takes it: value options with their values,
// "-P name=value" pairs folded into the flash variables, the positional movie
// turned into "-swf" or "-veltrane-movie-url", "--" options dropped.
struct NormalisedArguments {
    std::vector<std::string> args;
    bool fullScreen = false;
    std::string proxy;  // from "--proxy", empty for none
};
NormalisedArguments NormaliseArguments(const std::vector<std::string>& input);

// Whether a dropped file is a movie to open: at least 5 characters ending in ".swf" in any letter case.
bool IsDroppedMovie(const std::string& path);

// The end of the idle time after the buffer swap, or 0 for none: the next frame
// is due after the shortest of the last 30 frame intervals (none while the ring
// is not full) or the frame period of the rate (60 without one, capped by a
// limit above 0); at least 4.17 ms of it, minus the last frame's work and 3 ms,
// must leave 1 ms.
int64_t IdleDeadline(const std::array<int64_t, 30>& intervals, double frameRate, double frameRateLimit,
                     int64_t frameStart, int64_t frameEnd, int64_t now);

// The crash-test mode an argument asks for ("-veltrane-crash-test[=mode]"), or
// empty when the argument is something else.
std::string CrashTestMode(const std::string& arg);

// The folder of the linked-program cache: "veltrane/programs" under the XDG cache
// folder (XDG_CACHE_HOME, else HOME/.cache; relative values ignored); empty when
// "VELTRANE_PROGRAM_CACHE" is "0" or no folder is known.
std::string ProgramCacheFolder(const std::function<const char*(const char*)>& environment);

// The movie named by "-swf" or "-veltrane-movie-url", else the last argument
// that is neither an option nor an option's value; empty for none.
std::string FindNamedMovie(const std::vector<std::string>& args);

// The proxy named by "--proxy" (separate or inline value), else the first
// non-empty of VELTRANE_PROXY, http_proxy and HTTP_PROXY; empty for none.
std::string FindProxySetting(const std::vector<std::string>& args);

}  // namespace Veltrane
