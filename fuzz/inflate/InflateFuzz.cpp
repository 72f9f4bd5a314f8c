// DEFLATE decoding of arbitrary data, with and without limits, fixed buffers
// and history; whatever decodes Ok must compress and decode back to itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parsing/ZlibDeflate.h"
#include "parsing/ZlibInflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Parsing;
    if (size > (1 << 20)) return 0;
    const std::int32_t n = static_cast<std::int32_t>(size);
    InflateResult result;
    std::vector<std::uint8_t> out = ZlibInflate::Inflate(data, 0, n, 0, 1 << 24, result);
    if (out.size() > (1u << 24)) __builtin_trap();
    const std::int32_t limit = size > 0 ? data[0] * 3 : 0;
    InflateResult limited;
    std::vector<std::uint8_t> cut = ZlibInflate::Inflate(data, 0, n, 1, limit, limited);
    if (limit > 0 && static_cast<std::int32_t>(cut.size()) > limit) __builtin_trap();
    std::uint8_t fixed[700];
    InflateResult fixedResult;
    const std::int32_t written = ZlibInflate::InflateBuffer(data, 0, n, fixed, sizeof fixed, 0, fixedResult);
    if (written < 0 || written > static_cast<std::int32_t>(sizeof fixed)) __builtin_trap();
    const std::vector<std::uint8_t> history(data, data + (size < 40 ? size : 40));
    InflateResult historyResult;
    ZlibInflate::InflateWithHistory(data, 0, n, &history, fixed, sizeof fixed, 500, historyResult);
    // Prefix property: a limited decode agrees with the unlimited one.
    for (std::size_t i = 0; i < cut.size() && i < out.size(); ++i)
        if (cut[i] != out[i]) __builtin_trap();
    if (result == InflateResult::Ok) {
        const std::vector<std::uint8_t> packed =
            ZlibDeflate::DeflateVector(out, 0, static_cast<std::int32_t>(out.size()));
        InflateResult again;
        const std::vector<std::uint8_t> back =
            ZlibInflate::Inflate(packed.data(), 0, static_cast<std::int32_t>(packed.size()), 0, 0, again);
        if (again != InflateResult::Ok || back != out) __builtin_trap();
    }
    return 0;
}
