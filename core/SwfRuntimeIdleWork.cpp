// The idle pass after a tick: work that makes later frames cheaper, done
// while the host frame has time left.
#include <algorithm>

#include "core/IScriptMachineHost.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/SwfTextureCache.h"

namespace Veltrane::Core {

void SwfRuntime::RunIdleWork(std::int64_t deadline, bool allowVmIdle, bool cacheFlag) {
    if (suspended || workerMode || movieContexts.empty()) return;
    for (SwfMovieContext* context : movieContexts) {
        if (context == nullptr) continue;
        if (context->textureCache) context->textureCache->DoIdleWork(deadline);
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
