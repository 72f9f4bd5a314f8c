// Process-wide record of where shared blocks copied out of a SWF body came
// from, so that a jump out of an action block can continue in the whole body.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Veltrane::Parsing {

class SwfBitReader;

class SwfBufferOrigins {
public:
    using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;

    // Ignored for an empty block, a reader without owner, or the owner itself.
    static void Register(const Buffer& block, const SwfBitReader& reader, std::int32_t offset);
    // True with the source buffer and offset of a live registered block.
    static bool Find(const void* blockAddress, Buffer& source, std::int32_t& offset);
    // Drops every entry whose block has died; source buffers are released after unlocking.
    static void PurgeExpired();

    // Entries held now, dead or alive (for tests and diagnostics).
    static std::size_t EntryCount();
};

}  // namespace Veltrane::Parsing
