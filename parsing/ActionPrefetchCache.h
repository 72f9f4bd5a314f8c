// Action blocks read ahead by a sprite's deferred parse, handed out again
// (without copying) when the sprite's tags are read for real.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Veltrane::Parsing {

struct ActionPrefetchCache {
    // Address of the buffer the cached blocks were read from; never dereferenced.
    const void* dataIdentity = nullptr;
    bool recording = false;
    std::unordered_map<std::int32_t, std::shared_ptr<std::vector<std::uint8_t>>> buffers;
    std::vector<std::int32_t> offsets;

    // The calling thread's current cache, normally null.
    static ActionPrefetchCache* Current();
    static void SetCurrent(ActionPrefetchCache* cache);
};

}  // namespace Veltrane::Parsing
