#include "core/SwfFrameScheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/Exception.h"

namespace Veltrane::Core {

namespace {

std::atomic<int64_t> noFrameUpdates{0};
std::atomic<int64_t> multiFrameUpdates{0};
std::atomic<int64_t> droppedTicks{0};
std::atomic<double> heldMilliseconds{0.0};

void AddHeld(double ms) {
    double old = heldMilliseconds.load(std::memory_order_relaxed);
    while (!heldMilliseconds.compare_exchange_weak(old, old + ms, std::memory_order_relaxed)) {}
}

}  // namespace

SwfFrameScheduler::PacingCounters SwfFrameScheduler::ReadPacingCounters() {
    return {noFrameUpdates.load(), multiFrameUpdates.load(), heldMilliseconds.load(), droppedTicks.load()};
}

void SwfFrameScheduler::Reset() {
    accumulator = 0.0;
    ticksGranted = 0;
    open = false;
    totalTicks = 0;
    droppedFrames = 0;
    smoothedDisplayInterval = 0.0;
    slowDisplay = false;
    slowDisplayEntered = false;
    phaseTarget = -1.0;
}

void SwfFrameScheduler::BeginAdvance(float dt) {
    if (open) throw InvalidOperationException("A frame-scheduler advance transaction is already open.");
    open = true;
    ticksGranted = 0;
    timeAdvanced = dt > 0.0f;
    if (!(dt > 0.0f)) return;
    const double period = Period();
    const double seconds = static_cast<double>(dt);
    const int32_t n = frameLimit >= 3 ? frameLimit : 2;
    accumulator += std::min(n * period, seconds);
    const double sample = std::clamp(seconds, 0.1 * period, 4.0 * period);
    smoothedDisplayInterval =
        smoothedDisplayInterval <= 0.0 ? sample : smoothedDisplayInterval + 0.02 * (sample - smoothedDisplayInterval);
    const double ratio = smoothedDisplayInterval / period;
    // Hysteresis: once slow, stay slow until the display is clearly faster again.
    const double threshold = slowDisplay ? 0.97 : 0.985;
    slowDisplayEntered = ratio >= threshold && (slowDisplayEntered || !slowDisplay);
    slowDisplay = ratio >= threshold;
    phaseTarget = -1.0;
    if (!slowDisplay) {
        const double k = std::round(1.0 / ratio);
        if (k >= 2.0 && std::fabs(ratio * k - 1.0) <= 0.03) phaseTarget = smoothedDisplayInterval * 0.5;
    }
}

void SwfFrameScheduler::Grant() {
    ++ticksGranted;
    ++totalTicks;
}

bool SwfFrameScheduler::ConsumeTick() {
    if (!open) throw InvalidOperationException("BeginAdvance must be called before consuming scheduler ticks.");
    if (ticksGranted >= frameLimit) return false;
    const double period = Period();
    const bool firstOnSlowDisplay = ticksGranted == 0 && slowDisplay && timeAdvanced;
    if (firstOnSlowDisplay ? accumulator < 0.0 : accumulator < period) return false;
    accumulator -= period;
    Grant();
    return true;
}

bool SwfFrameScheduler::ForceTick() {
    if (!open) throw InvalidOperationException("BeginAdvance must be called before consuming scheduler ticks.");
    accumulator = std::max(accumulator - Period(), 0.0);
    Grant();
    return true;
}

void SwfFrameScheduler::ChargeHeldTime(double milliseconds) {
    if (!(milliseconds > 0.0) || !std::isfinite(milliseconds) || !open) return;
    accumulator -= milliseconds / 1000.0;
    AddHeld(milliseconds);
}

void SwfFrameScheduler::EndAdvance() {
    if (!open) return;
    if (ticksGranted == 0) {
        noFrameUpdates.fetch_add(1, std::memory_order_relaxed);
    } else if (ticksGranted >= 2) {
        multiFrameUpdates.fetch_add(1, std::memory_order_relaxed);
    }
    const double period = Period();
    if (accumulator >= period) {
        const auto whole = static_cast<int64_t>(std::trunc(accumulator / period));
        droppedFrames += static_cast<uint64_t>(whole);
        droppedTicks.fetch_add(whole, std::memory_order_relaxed);
        accumulator = slowDisplay ? 0.0 : std::fmod(accumulator, period);
    }
    const auto correction = [period](double x) { return std::clamp(x, -0.005 * period, 0.005 * period); };
    if (ticksGranted > 0 && slowDisplay && accumulator > -period && accumulator < period) {
        accumulator = slowDisplayEntered ? 0.0 : accumulator + correction(-0.05 * accumulator);
        slowDisplayEntered = false;
    } else if (ticksGranted == 1 && phaseTarget > 0.0 && accumulator >= 0.0 && accumulator < period) {
        accumulator += correction(0.05 * (phaseTarget - accumulator));
    }
    ticksGranted = 0;
    open = false;
}

}  // namespace Veltrane::Core
