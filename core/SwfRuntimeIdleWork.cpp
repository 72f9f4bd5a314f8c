// The idle pass after a tick: work that makes later frames cheaper, done
// while the host frame has time left.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "core/IScriptMachineHost.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/SwfTextureCache.h"
#include "rendering/meshes/SwfMeshCache.h"

namespace Veltrane::Core {
namespace {

// The mesh cache keeps steady-clock time; the runtime's clock may be a test's.
std::chrono::steady_clock::time_point SteadyDeadline(std::int64_t deadline, std::int64_t now) {
    constexpr std::uint64_t kLongestIdle = 16'666'666;
    if (deadline <= now) return std::chrono::steady_clock::now();
    const std::uint64_t left = static_cast<std::uint64_t>(deadline) - static_cast<std::uint64_t>(now);
    return std::chrono::steady_clock::now() +
           std::chrono::nanoseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(left, kLongestIdle)));
}

}  // namespace

void SwfRuntime::RunIdleWork(std::int64_t deadline, bool allowVmIdle, bool cacheFlag) {
    if (suspended || workerMode || movieContexts.empty()) return;
    for (SwfMovieContext* context : movieContexts) {
        if (context == nullptr) continue;
        if (context->textureCache) context->textureCache->DoIdleWork(deadline);
        if (context->meshCache) context->meshCache->RunBetweenFrames(SteadyDeadline(deadline, Now()), cacheFlag);
        context->ParseSpritesAhead(deadline, [this] { return Now(); });
    }
    if (idleWork) idleWork(deadline, allowVmIdle, cacheFlag);
    // A long deadline must not hand the script machines a long step: they
    // get at most 4 ms, and nothing when less than 1 ms is left.
    const std::int64_t now = Now();
    deadline = std::min(deadline, now + kVmIdleCap);
    if (allowVmIdle && scriptMachines && deadline - now >= kVmIdleMinimum)
        scriptMachines->RunIdleWork(*this, deadline, true);
}

}  // namespace Veltrane::Core
