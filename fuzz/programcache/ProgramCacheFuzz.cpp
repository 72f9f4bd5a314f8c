// The linked-program cache's file reader: the first 8 bytes are the key asked
// for, the rest is the file. A file that decodes must encode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/ProgramBinaryCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    const std::vector<std::uint8_t> file(data + 8, data + size);
    std::uint32_t format = 0;
    std::vector<std::uint8_t> binary;
    if (Veltrane::Gfx::ProgramBinaryCache::DecodeFile(file, key, format, binary)) {
        if (Veltrane::Gfx::ProgramBinaryCache::EncodeFile(key, format, binary) != file) std::abort();
    }
    return 0;
}
