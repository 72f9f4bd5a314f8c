// Records a script's own calls queued while it ran (clips it attached or
// duplicated), taken out of queue order so they run before the script goes on.
#include <algorithm>

#include "core/SwfRuntime.h"
#include "display/MovieClip.h"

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

void SwfRuntime::StartCollectingClipActions(Display::MovieClip* loadedRoot) {
    if (loadedRoot == nullptr) return;
    for (const auto& entry : collectingClipActions_) {
        if (entry.first == loadedRoot) return;
    }
    collectingClipActions_.emplace_back(loadedRoot, std::vector<ClipActionRecord>{});
}

std::vector<ClipActionRecord> SwfRuntime::TakeCollectedClipActions(Display::MovieClip* loadedRoot) {
    for (auto it = collectingClipActions_.begin(); it != collectingClipActions_.end(); ++it) {
        if (it->first != loadedRoot) continue;
        std::vector<ClipActionRecord> records = std::move(it->second);
        collectingClipActions_.erase(it);
        return records;
    }
    return {};
}

bool SwfRuntime::CollectClipAction(const ClipActionRecord& record) {
    if (collectingClipActions_.empty()) return false;
    Display::DisplayObject* owner = record.thisObject != nullptr ? record.thisObject : record.target;
    for (Display::DisplayObject* at = owner; at != nullptr; at = at->parent) {
        Display::MovieClip* clip = at->AsMovieClip();
        if (clip == nullptr || clip->loadedMovieRoot == 0) continue;
        for (auto& [root, records] : collectingClipActions_) {
            if (root != clip) continue;
            records.push_back(record);
            return true;
        }
    }
    return false;
}

}  // namespace Veltrane::Core
