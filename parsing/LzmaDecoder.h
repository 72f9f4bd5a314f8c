// The program's one decoder of raw LZMA data (the caller passes the 5-byte
// properties block separately). Output doubles as the dictionary.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Veltrane::Parsing {

class LzmaDecoder {
public:
    struct DecodeStatus {
        std::int32_t consumed = 0;  // input bytes read, the 5 start bytes included
        bool complete = false;      // exactly outputSize bytes, no end marker, no cut match, no missing input
    };

    // Decodes input[offset, offset + length) into at most outputSize bytes.
    // Throws SwfReadException for bad properties and impossible distances,
    // IndexOutOfRangeException when the range runs past the array and decoding reaches its end.
    // The output grows as bytes are produced; outputSize is not allocated up front.
    static std::vector<std::uint8_t> Decode(const std::uint8_t* properties, std::int32_t propertiesLength,
                                            const std::uint8_t* input, std::int32_t inputArrayLength,
                                            std::int32_t offset, std::int32_t length, std::int32_t outputSize,
                                            DecodeStatus* status = nullptr);

    static std::vector<std::uint8_t> DecodeToVector(const std::vector<std::uint8_t>& properties,
                                                    std::span<const std::uint8_t> input, std::int32_t offset,
                                                    std::int32_t length, std::int32_t outputSize);
};

}  // namespace Veltrane::Parsing
