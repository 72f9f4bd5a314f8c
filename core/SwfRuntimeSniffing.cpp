// Byte-level tests of loaded content: a SWF inside other bytes, whether bytes
// are a movie or an image, and whether an image can be transparent. All
// offsets are 64-bit and checked against the size before any read.
#include "core/SwfRuntime.h"

namespace Veltrane::Core {

namespace {

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t ReadBe32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

bool StartsWithSwfSignature(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() > 2 && (bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z') && bytes[1] == 'W' &&
           bytes[2] == 'S';
}

bool IsPng(const std::vector<std::uint8_t>& b) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= 8 && std::equal(kSignature, kSignature + 8, b.begin());
}

bool IsJpeg(const std::vector<std::uint8_t>& b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

bool IsGif(const std::vector<std::uint8_t>& b) {
    return b.size() >= 6 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '7' || b[4] == '9') &&
           b[5] == 'a';
}

}  // namespace

SwfRuntime::Data SwfRuntime::ExtractEmbeddedSwf(const Data& data) {
    if (!data || data->size() < 8) return data;
    const std::vector<std::uint8_t>& b = *data;
    const std::uint64_t size = b.size();
    for (std::uint64_t i = 0; i + 8 <= size; ++i) {
        const std::uint8_t first = b[i];
        if ((first != 'F' && first != 'C' && first != 'Z') || b[i + 1] != 'W' || b[i + 2] != 'S') continue;
        const std::uint64_t length = ReadLe32(&b[i + 4]);
        if (length <= 7) continue;
        std::uint64_t end = size;
        if (first == 'F') {
            if ((length & 0x80000000u) != 0 || length > size - i) continue;
            end = i + length;
        }
        if (i == 0 && end == size) return data;
        return std::make_shared<std::vector<std::uint8_t>>(b.begin() + static_cast<std::ptrdiff_t>(i),
                                                           b.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return data;
}

bool SwfRuntime::IsMovieOrImage(const Data& data) {
    if (!data || data->empty()) return false;
    if (IsPng(*data) || IsJpeg(*data) || IsGif(*data)) return true;
    const Data swf = ExtractEmbeddedSwf(data);
    return swf && StartsWithSwfSignature(*swf);
}

bool SwfRuntime::ImageHasTransparency(const Data& data) {
    if (!data) return false;
    const std::vector<std::uint8_t>& b = *data;
    const std::uint64_t size = b.size();
    if (size <= 25) return false;
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
        for (std::uint64_t i = 13; i + 4 <= size; ++i) {
            if (b[i] == 0x21 && b[i + 1] == 0xF9 && b[i + 2] == 0x04 && (b[i + 3] & 1) != 0) return true;
        }
        return false;
    }
    if (b[0] == 0x89 && b[1] == 'P') {
        if ((b[25] & ~2u) == 4) return true;
        std::uint64_t offset = 8;
        while (offset + 8 <= size) {
            const std::uint32_t length = ReadBe32(&b[offset]);
            if ((length & 0x80000000u) != 0) return false;
            const std::uint8_t* type = &b[offset + 4];
            if (type[0] == 'I' && type[1] == 'D' && type[2] == 'A' && type[3] == 'T') return false;
            if (type[0] == 't' && type[1] == 'R' && type[2] == 'N' && type[3] == 'S') return true;
            // 64-bit: header, body and CRC cannot wrap.
            offset += 8 + static_cast<std::uint64_t>(length) + 4;
        }
        return false;
    }
    return false;
}

}  // namespace Veltrane::Core
