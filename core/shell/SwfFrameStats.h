// The player's per-frame health record, sampled once a tick by the shell.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/SwfPerfScope.h"

namespace Veltrane::Core {

struct SwfFrameStats {
    // At the start of every tick, before the runtime's update, on the main
    // thread: declares this thread the main thread of the performance scopes
    // and takes their totals as the last tick's category times. |label| names
    // the game (may be empty); |hostDeltaSeconds| is the last host frame's length.
    void SampleFrame(std::string_view label, float hostDeltaSeconds);

    // Nanoseconds each category took during the last tick, in category order.
    SwfPerfScope::CategoryTotals categoryTimes{};
};

}  // namespace Veltrane::Core
