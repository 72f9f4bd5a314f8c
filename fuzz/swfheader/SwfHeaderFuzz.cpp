// SWF header reading and body decompression on arbitrary files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/Exception.h"
#include "parsing/SwfHeader.h"
#include "parsing/SwfParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane;
    try {
        auto [header, body] = Parsing::SwfParser::ReadHeader(std::span<const std::uint8_t>(data, size));
        (void)Parsing::SwfParser::DescribeHeader(*header);
        if (header->AvailableLength > static_cast<std::int64_t>(body->size()) + 8) __builtin_trap();
    } catch (const Exception&) {}
    return 0;
}
