// Turns the host's irregular ticks into whole movie frames at the movie's frame rate: a
// fixed-step accumulator that caps what one tick may add, runs one frame per refresh on a
// display slower than the movie, and steers its phase when the display rate is a whole
// multiple of the movie rate so that frames land on the same refreshes every time.
//
// Each tick is one transaction: BeginAdvance, any number of ConsumeTick / ForceTick /
// ChargeHeldTime, then EndAdvance. Used on its runtime's thread only.
#pragma once

#include <cstdint>

namespace Veltrane::Core {

class SwfFrameScheduler {
public:
    struct PacingCounters {
        int64_t noFrameUpdates;
        int64_t multiFrameUpdates;
        double heldMilliseconds;
        int64_t droppedTicks;
    };

    void Reset();
    void BeginAdvance(float dt);
    bool ConsumeTick();
    bool ForceTick();
    void ChargeHeldTime(double milliseconds);
    void EndAdvance();

    // Process-wide figures for the performance log.
    static PacingCounters ReadPacingCounters();

    int32_t frameLimit = 4;
    double accumulator = 0.0;
    float frameRate = 12.0f;
    int32_t ticksGranted = 0;
    bool open = false;
    uint64_t totalTicks = 0;
    uint64_t droppedFrames = 0;
    double smoothedDisplayInterval = 0.0;
    bool slowDisplay = false;
    bool slowDisplayEntered = false;
    double phaseTarget = -1.0;
    bool timeAdvanced = false;

private:
    double Period() const { return 1.0 / static_cast<double>(frameRate); }
    void Grant();
};

}  // namespace Veltrane::Core
