// Records a script's own calls queued while it ran (clips it attached or
// duplicated), taken out of queue order so they run before the script goes on.
#include <algorithm>

#include "core/SwfRuntime.h"

namespace Veltrane::Core {

bool SwfRuntime::TakeClipActionQueuedAfter(std::uint64_t marker, ClipActionRecord& record) {
    for (std::deque<ClipActionRecord>* queue : {&initializeQueue_, &constructQueue_}) {
        auto found = std::find_if(queue->begin(), queue->end(),
                                  [marker](const ClipActionRecord& queued) { return queued.sequence > marker; });
        if (found == queue->end()) continue;
        record = std::move(*found);
        queue->erase(found);
        return true;
    }
    return false;
}

}  // namespace Veltrane::Core
