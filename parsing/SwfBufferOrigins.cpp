#include "parsing/SwfBufferOrigins.h"

#include <mutex>
#include <unordered_map>

#include "parsing/SwfBitReader.h"

namespace Veltrane::Parsing {

namespace BufferOriginsDetail {

struct Entry {
    std::weak_ptr<std::vector<std::uint8_t>> block;
    SwfBufferOrigins::Buffer source;
    std::int32_t offset = 0;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<const void*, Entry> entries;
    std::uint64_t purgeThreshold = 4096;

    Registry() { entries.max_load_factor(1.0f); }

    // Moves the sources of dead entries into |released| (freed by the caller after unlocking).
    void RemoveExpired(std::vector<SwfBufferOrigins::Buffer>& released) {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.block.expired()) {
                released.push_back(std::move(it->second.source));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// Never destroyed: parsing threads may still register during exit.
Registry& Instance() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace BufferOriginsDetail

void SwfBufferOrigins::Register(const Buffer& block, const SwfBitReader& reader, std::int32_t offset) {
    if (!block || !reader.Owner() || block == reader.Owner()) return;
    auto& registry = BufferOriginsDetail::Instance();
    std::vector<Buffer> released;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        if (registry.entries.size() >= registry.purgeThreshold) {
            registry.RemoveExpired(released);
            registry.purgeThreshold = static_cast<std::uint64_t>(registry.entries.size()) * 2 + 4096;
        }
        auto& entry = registry.entries[block.get()];
        entry.block = block;
        entry.source = reader.Owner();
        entry.offset = offset;
    }
}

bool SwfBufferOrigins::Find(const void* blockAddress, Buffer& source, std::int32_t& offset) {
    source.reset();
    offset = 0;
    if (!blockAddress) return false;
    auto& registry = BufferOriginsDetail::Instance();
    Buffer dropped;
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(blockAddress);
    if (it == registry.entries.end()) return false;
    const auto alive = it->second.block.lock();
    if (!alive || alive.get() != blockAddress) {
        dropped = std::move(it->second.source);
        registry.entries.erase(it);
        return false;
    }
    source = it->second.source;
    if (!source) return false;
    offset = it->second.offset;
    return true;
}

void SwfBufferOrigins::PurgeExpired() {
    auto& registry = BufferOriginsDetail::Instance();
    std::vector<Buffer> released;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.RemoveExpired(released);
    }
}

std::size_t SwfBufferOrigins::EntryCount() {
    auto& registry = BufferOriginsDetail::Instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.entries.size();
}

}  // namespace Veltrane::Parsing
