// Decoding of loaded text by SWF version, byte-order mark and code page.
#include "avm1/Avm1Context.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm1 {

std::u16string Avm1Context::DecodeLoadedText(const std::shared_ptr<std::vector<uint8_t>>& bytes) {
    if (!bytes || bytes->empty()) return std::u16string();
    const uint8_t* data = bytes->data();
    const std::size_t size = bytes->size();
    if (RunningSwfVersion() < 6 && !useCodepage) return TextEncoding::Windows1252ToUtf16(data, 0, size);
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return TextEncoding::DecodeUtf16Bytes(data + 2, size - 2, true);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return TextEncoding::DecodeUtf16Bytes(data + 2, size - 2, false);
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        return TextEncoding::Utf8ToUtf16(reinterpret_cast<const char*>(data + 3), size - 3);
    }
    if (useCodepage) {
        std::u16string strict;
        if (TextEncoding::TryDecodeUtf8(data, size, strict)) return strict;
        if (TextEncoding::IsLikelyShiftJis(data, size)) return TextEncoding::DecodeShiftJis(data, size);
        return TextEncoding::Windows1252ToUtf16(data, 0, size);
    }
    return DecodeLenientUtf8(data, size);
}

std::u16string Avm1Context::DecodeLenientUtf8(const uint8_t* bytes, std::size_t length) {
    std::u16string text;
    text.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const uint32_t b0 = bytes[i];
        if (b0 <= 0xBF) {
            text.push_back(static_cast<char16_t>(b0));
            ++i;
            continue;
        }
        const std::size_t count = b0 <= 0xDF ? 2 : (b0 <= 0xEF ? 3 : 4);
        if (i + count > length) break;
        uint32_t codePoint;
        if (count == 2) {
            codePoint = b0 * 64 + bytes[i + 1] - 0x3080;
        } else if (count == 3) {
            codePoint = b0 * 4096 + bytes[i + 1] * 64u + bytes[i + 2] - 0xE2080;
        } else {
            codePoint = b0 * 262144 + bytes[i + 1] * 4096u + bytes[i + 2] * 64u + bytes[i + 3] - 0x3C82080;
        }
        if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) {
            const uint32_t offset = codePoint - 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(codePoint & 0xFFFF));
        }
        i += count;
    }
    return text;
}

}  // namespace Veltrane::Avm1
