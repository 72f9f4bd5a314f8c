// Untrusted files through the container rules: projector and game-app
// trailers and the executable scan. A found movie must lie inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "parsing/SwfParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Parsing;
    std::size_t offset = 0;
    std::size_t length = 0;
    const bool found = FindEmbeddedSwf(data, size, offset, length);
    if (found && (offset > size || length > size - offset)) std::abort();
    std::vector<std::uint8_t> bytes(data, data + size);
    if (SwfParser::ExtractEmbeddedSwf(bytes) != found) std::abort();
    if (found && (bytes.size() != length || (length > 0 && std::memcmp(bytes.data(), data + offset, length) != 0))) {
        std::abort();
    }
    return 0;
}
