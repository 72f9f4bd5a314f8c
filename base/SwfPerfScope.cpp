#include "base/SwfPerfScope.h"

#include <atomic>
#include <chrono>

namespace Veltrane::Core {

namespace {

constexpr const char* kMarkerNames[kSwfPerfCategoryCount] = {
    "Veltrane.RuntimeUpdate", "Veltrane.Avm1Script",   "Veltrane.StageRender",
    "Veltrane.ShapePrefetch", "Veltrane.MeshBuild",    "Veltrane.BitmapDraw",
    "Veltrane.BitmapDecode",  "Veltrane.FilterRender", "Veltrane.TextRender",
};

// Process-wide and zero at start-up; nothing here allocates.
std::int64_t totals[kSwfPerfCategoryCount] = {};
std::int32_t depths[kSwfPerfCategoryCount] = {};
std::atomic<std::thread::id> mainThread{};

std::int64_t Now() {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // 0 and -1 are the scope's markers for "not timed"; the clock never gives them in practice.
    return now > 0 ? now : 1;
}

bool OnMainThread() { return mainThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

}  // namespace

SwfPerfScope::MarkerHook SwfPerfScope::markerHook;

SwfPerfScope::SwfPerfScope(SwfPerfCategory category) : category_(category) {
    const auto index = static_cast<std::uint32_t>(category);
    if (index >= kSwfPerfCategoryCount) return;
    if (markerHook) markerHook(kMarkerNames[index], true);
    // No main thread yet (before the first tick) never equals a real thread.
    if (!OnMainThread()) return;
    if (depths[index]++ != 0) {
        start_ = -1;
        return;
    }
    start_ = Now();
}

SwfPerfScope::~SwfPerfScope() {
    if (!active_) return;
    active_ = false;
    const auto index = static_cast<std::uint32_t>(category_);
    if (index >= kSwfPerfCategoryCount) return;
    if (markerHook) markerHook(kMarkerNames[index], false);
    if (start_ == 0) return;
    --depths[index];
    if (start_ < 1) return;
    totals[index] += Now() - start_;
}

void SwfPerfScope::ResetTotals() {
    for (std::int64_t& total : totals) total = 0;
}

SwfPerfScope::CategoryTotals SwfPerfScope::Totals() {
    CategoryTotals copy{};
    for (std::int32_t i = 0; i < kSwfPerfCategoryCount; ++i) copy[static_cast<std::size_t>(i)] = totals[i];
    return copy;
}

void SwfPerfScope::SetMainThread(std::thread::id thread) { mainThread.exchange(thread); }

const char* SwfPerfScope::MarkerName(SwfPerfCategory category) {
    const auto index = static_cast<std::uint32_t>(category);
    return index < kSwfPerfCategoryCount ? kMarkerNames[index] : nullptr;
}

std::int32_t SwfPerfScope::Depth(SwfPerfCategory category) {
    const auto index = static_cast<std::uint32_t>(category);
    return index < kSwfPerfCategoryCount ? depths[index] : 0;
}

}  // namespace Veltrane::Core
