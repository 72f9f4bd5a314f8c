// SwfParser's header step: signature, decompression of the body and the frame fields.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "parsing/LzmaDecoder.h"
#include "parsing/SwfBitReader.h"
#include "parsing/SwfHeader.h"
#include "parsing/SwfParser.h"
#include "parsing/SwfReadException.h"
#include "parsing/ZlibInflate.h"

namespace Veltrane::Parsing {

namespace SwfHeaderDetail {

constexpr std::uint32_t kMaxLength = SwfHeader::kMaxPlausibleLength;
constexpr std::int64_t kLzmaGuessCap = 0x1FFFFFF8;

bool IsPlausible(std::uint32_t declared) { return declared >= 9 && declared <= kMaxLength; }

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::vector<std::uint8_t> InflateBody(std::span<const std::uint8_t> bytes, std::uint32_t declared) {
    const std::size_t n = bytes.size();
    if (n <= 10) throw SwfReadException("Compressed SWF has no payload after the zlib header.");
    const bool plausible = IsPlausible(declared);
    const std::int32_t expected = plausible ? static_cast<std::int32_t>(declared - 8) : 0;
    // Without a believable declared size the body is still capped: a stream that
    // runs past the cap is refused rather than cut silently.
    const std::int32_t limit = plausible ? expected : static_cast<std::int32_t>(kMaxLength);
    const std::int32_t length = static_cast<std::int32_t>(std::min<std::size_t>(n - 10, 0x7FFFFFFF));
    InflateResult result;
    std::vector<std::uint8_t> body = ZlibInflate::Inflate(bytes.data(), 10, length, expected, limit, result);
    if (result == InflateResult::Corrupt && body.empty()) throw SwfReadException("zlib payload is not readable.");
    if (!plausible && result == InflateResult::Limit)
        throw SwfReadException("Compressed SWF body exceeds " + std::to_string(kMaxLength) + " bytes.");
    return body;
}

std::vector<std::uint8_t> DecodeLzmaBody(std::span<const std::uint8_t> bytes, std::uint32_t declared) {
    const std::size_t n = bytes.size();
    if (n <= 16) throw SwfReadException("LZMA SWF is truncated inside its property block.");
    const std::uint8_t* properties = bytes.data() + 12;
    const std::int64_t available = static_cast<std::int64_t>(n) - 17;
    std::int64_t compressed = ReadU32(bytes.data() + 8);
    if (compressed == 0 || compressed > available) compressed = available;
    compressed = std::min<std::int64_t>(compressed, 0x7FFFFFFF - 17);
    const std::int32_t arrayLength = static_cast<std::int32_t>(std::min<std::size_t>(n, 0x7FFFFFFF));
    auto decode = [&](std::int64_t outputSize) {
        return LzmaDecoder::Decode(properties, 5, bytes.data(), arrayLength, 17, static_cast<std::int32_t>(compressed),
                                   static_cast<std::int32_t>(outputSize));
    };
    if (IsPlausible(declared)) return decode(static_cast<std::int64_t>(declared) - 8);
    std::int64_t guess = compressed < 0x20000 ? 0x100000 : std::min<std::int64_t>(compressed * 8, kLzmaGuessCap);
    for (;;) {
        std::vector<std::uint8_t> body = decode(guess);
        if (static_cast<std::int64_t>(body.size()) < guess) return body;
        if (guess > kLzmaGuessCap - 1) {
            throw SwfReadException("LZMA SWF body exceeds " + std::to_string(kLzmaGuessCap) + " bytes.");
        }
        guess = std::min(guess * 4, kLzmaGuessCap);
    }
}

void ReadHeaderFields(SwfHeader& header, const std::vector<std::uint8_t>& body) {
    SwfBitReader reader(body);
    header.FrameSize = reader.ReadRect();
    reader.Align();
    const std::uint8_t fraction = reader.ReadUI8();
    const std::uint8_t integer = reader.ReadUI8();
    header.FrameRateExact = integer + fraction / 256.0;
    const float rate = static_cast<float>(integer) + static_cast<float>(fraction) * (1.0f / 256.0f);
    header.FrameRate = (rate > 0.01f && rate <= 1000.0f) ? rate : 12.0f;
    header.FrameCount = reader.ReadUI16();
}

}  // namespace SwfHeaderDetail

std::string FormatHeaderNumber(int precision, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    std::string s(text);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::pair<std::shared_ptr<SwfHeader>, SwfParser::Buffer> SwfParser::ReadHeader(std::span<const std::uint8_t> bytes) {
    using namespace SwfHeaderDetail;
    const std::size_t n = bytes.size();
    if (n < 8) throw SwfReadException("File is " + std::to_string(n) + " bytes; a SWF needs at least 8.");
    if (bytes[1] != 'W' || bytes[2] != 'S') {
        throw SwfReadException(std::string("Not a SWF file: signature '") + static_cast<char>(bytes[0]) +
                               static_cast<char>(bytes[1]) + static_cast<char>(bytes[2]) + "'.");
    }
    auto header = std::make_shared<SwfHeader>();
    switch (bytes[0]) {
    case 'F': header->Compression = 0; break;
    case 'C': header->Compression = 1; break;
    case 'Z': header->Compression = 2; break;
    default:
        throw SwfReadException(std::string("Unknown SWF compression signature '") + static_cast<char>(bytes[0]) +
                               "WS'.");
    }
    header->Version = bytes[3];
    header->FileLength = static_cast<std::int32_t>(std::min<std::size_t>(n, 0x7FFFFFFF));
    header->DeclaredLength = ReadU32(bytes.data() + 4);
    const std::uint32_t declared = header->DeclaredLength;

    std::vector<std::uint8_t> body;
    if (header->Compression == 0) {
        std::size_t count = n - 8;
        if (IsPlausible(declared)) count = std::min<std::size_t>(declared - 8, n - 8);
        body.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<std::ptrdiff_t>(count));
    } else if (header->Compression == 1) {
        body = InflateBody(bytes, declared);
    } else {
        body = DecodeLzmaBody(bytes, declared);
    }
    const std::int64_t bodyPlus8 = static_cast<std::int64_t>(body.size()) + 8;
    if (header->DeclaredLength > kMaxLength) header->DeclaredLength = static_cast<std::uint32_t>(bodyPlus8);
    if (IsPlausible(header->DeclaredLength)) {
        header->AvailableLength = static_cast<std::int32_t>(std::min<std::int64_t>(header->DeclaredLength, bodyPlus8));
    } else {
        header->AvailableLength = static_cast<std::int32_t>(std::min<std::int64_t>(bodyPlus8, 0x7FFFFFFF));
    }
    ReadHeaderFields(*header, body);
    return {header, std::make_shared<std::vector<std::uint8_t>>(std::move(body))};
}

std::string SwfParser::DescribeHeader(const SwfHeader& header) {
    const Types::TwipsRect& r = header.FrameSize;
    float width = 0.0f, height = 0.0f;
    if (!r.IsEmpty()) {
        width = static_cast<float>(static_cast<std::int64_t>(r.xMax) - r.xMin) * 0.05f;
        height = static_cast<float>(static_cast<std::int64_t>(r.yMax) - r.yMin) * 0.05f;
    }
    const char* compression = header.Compression == 2 ? "Lzma" : header.Compression == 1 ? "Zlib" : "None";
    return "SWF v" + std::to_string(header.Version) + " " + compression + " " + FormatHeaderNumber(1, width) + "x" +
           FormatHeaderNumber(1, height) + "px @" + FormatHeaderNumber(2, header.FrameRate) + "fps, " +
           std::to_string(header.FrameCount) + " frame(s), " + std::to_string(header.DeclaredLength) + " bytes";
}

}  // namespace Veltrane::Parsing
