#include "parsing/ActionPrefetchCache.h"

namespace Veltrane::Parsing {

namespace ActionPrefetchDetail {
thread_local ActionPrefetchCache* currentCache = nullptr;
}

ActionPrefetchCache* ActionPrefetchCache::Current() { return ActionPrefetchDetail::currentCache; }
void ActionPrefetchCache::SetCurrent(ActionPrefetchCache* cache) { ActionPrefetchDetail::currentCache = cache; }

}  // namespace Veltrane::Parsing
