// The main loop: events, posted tasks, the wallpaper watch, gamepads, frame
// pacing, the application's frame and the buffer swap.
#pragma once

#include <cstdint>
#include <functional>

namespace Veltrane::Platform {

class LinuxHost;

// What the pacing asks of one turn.
struct FrameStep {
    // Run a frame now; otherwise wait for an event for waitMilliseconds.
    bool run;
    int32_t waitMilliseconds;
    // The frame's time when run.
    double frameTime;
};

// With an interval above 0, a frame is due once last + interval is at most
// 0.5 ms away; its time keeps a fixed step unless the loop is two intervals
// late, when it jumps to now.
FrameStep DecideFrame(double interval, double lastFrameTime, double now);

class MainLoop {
public:
    explicit MainLoop(LinuxHost& host);

    // Runs turns until the host's quit flag is set.
    void Run();
    // One turn; false when the loop ends.
    bool RunTurn();

    // Seconds since the host started; the host's clock unless replaced.
    std::function<double()> clock;
    // Waits for an SDL event for at most the milliseconds given, leaving it queued.
    std::function<void(int32_t)> waitForEvent;
    // Presents the frame; swaps the window's buffers unless replaced.
    std::function<void()> present;

private:
    void WatchWallpaper(double now);

    LinuxHost& host_;
};

}  // namespace Veltrane::Platform
