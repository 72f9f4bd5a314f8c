// Inputs and zlib/liblzma helpers shared by the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::CodecTestData {

using Bytes = std::vector<std::uint8_t>;

struct NamedInput {
    std::string name;
    Bytes bytes;
};

// Empty, one byte, incompressible, highly repetitive, text-like, runs, 10 MB mixed.
const std::vector<NamedInput>& Inputs();

// Raw DEFLATE from zlib (windowBits -15) with the given level and strategy.
Bytes ZlibRawDeflate(const Bytes& data, int level, int strategy);
// Raw DEFLATE decoded by zlib; ok is false when zlib does not reach the stream end.
Bytes ZlibRawInflate(const Bytes& data, std::size_t expectedSize, bool& ok);

// An .lzma ("LZMA alone") stream from liblzma, header included.
Bytes LiblzmaAloneEncode(const Bytes& data, int preset);
// Decodes an .lzma stream with liblzma; ok is false on any error.
Bytes LiblzmaAloneDecode(const Bytes& stream, bool& ok);

}  // namespace Veltrane::CodecTestData
