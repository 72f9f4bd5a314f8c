#include "core/shell/SwfFrameStats.h"

#include <thread>

namespace Veltrane::Core {

void SwfFrameStats::SampleFrame(std::string_view /*label*/, float /*hostDeltaSeconds*/) {
    SwfPerfScope::SetMainThread(std::this_thread::get_id());
    // Copied and zeroed together, so every set covers exactly one tick.
    categoryTimes = SwfPerfScope::Totals();
    SwfPerfScope::ResetTotals();
}

}  // namespace Veltrane::Core
