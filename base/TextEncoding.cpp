#include "base/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace Veltrane::TextEncoding {

namespace TextEncodingDetail {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsAsciiWord(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

// Writes one code point at |dst| and returns the position after it.
inline char16_t* PutUtf16(char16_t* dst, std::uint32_t cp) {
    if (cp < 0x10000) {
        *dst++ = (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : static_cast<char16_t>(cp);
    } else if (cp <= 0x10FFFF) {
        *dst++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        *dst++ = kReplacement;
    }
    return dst;
}

inline char* PutUtf8(char* dst, std::uint32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        *dst++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *dst++ = static_cast<char>(0xC0 | (cp >> 6));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *dst++ = static_cast<char>(0xE0 | (cp >> 12));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *dst++ = static_cast<char>(0xF0 | (cp >> 18));
        *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return dst;
}

// Result of reading one well-formed or ill-formed UTF-8 sequence that starts
// with a non-ASCII byte.
struct Utf8Step {
    std::uint32_t codePoint;  // valid when ok
    std::size_t consumed;     // bytes to skip; for an ill-formed part, its length
    bool ok;
};

// Strict UTF-8 rules: no overlong forms, surrogates or values above U+10FFFF.
// An ill-formed part is the maximal subpart (lead plus valid continuations).
inline Utf8Step ReadUtf8Sequence(const std::uint8_t* s, std::size_t i, std::size_t n) {
    const std::uint8_t lead = s[i];
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;
    std::uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {0, 1, false};
    }
    if (i + 1 >= n || s[i + 1] < low || s[i + 1] > high) return {0, 1, false};
    cp = (cp << 6) | (s[i + 1] & 0x3F);
    std::size_t j = i + 2;
    for (; j < i + length; ++j) {
        if (j >= n || (s[j] & 0xC0) != 0x80) return {0, j - i, false};
        cp = (cp << 6) | (s[j] & 0x3F);
    }
    return {cp, length, true};
}

// Decodes into |dst| (room for |n| units); returns the end, or null when
// |strict| and an ill-formed part was met.
char16_t* DecodeUtf8Into(char16_t* dst, const std::uint8_t* s, std::size_t n, bool strict) {
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n && IsAsciiWord(s + i)) {
            for (int k = 0; k < 8; ++k) dst[k] = s[i + k];
            dst += 8;
            i += 8;
        }
        if (i >= n) break;
        if (s[i] < 0x80) {
            *dst++ = s[i++];
            continue;
        }
        const Utf8Step step = ReadUtf8Sequence(s, i, n);
        if (step.ok) {
            dst = PutUtf16(dst, step.codePoint);
        } else {
            if (strict) return nullptr;
            *dst++ = kReplacement;
        }
        i += step.consumed;
    }
    return dst;
}

inline const std::uint8_t* AsBytes(const char* data) { return reinterpret_cast<const std::uint8_t*>(data); }

}  // namespace TextEncodingDetail

void AppendUtf16CodePoint(std::u16string& out, std::uint32_t codePoint) {
    char16_t buffer[2];
    out.append(buffer, TextEncodingDetail::PutUtf16(buffer, codePoint));
}

void AppendUtf8CodePoint(std::string& out, std::uint32_t codePoint) {
    char buffer[4];
    out.append(buffer, TextEncodingDetail::PutUtf8(buffer, codePoint));
}

std::u16string Utf8ToUtf16(const char* data, std::size_t length) {
    std::u16string out;
    if (length == 0) return out;
    // Never more units than bytes: a four-byte sequence gives two units.
    out.resize(length);
    char16_t* end = TextEncodingDetail::DecodeUtf8Into(out.data(), TextEncodingDetail::AsBytes(data), length, false);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) { return Utf8ToUtf16(text.data(), text.size()); }

std::string Utf16ToUtf8(const char16_t* data, std::size_t length) {
    std::string out;
    if (length == 0) return out;
    // One byte per unit covers ASCII; other text grows the buffer as it goes.
    out.resize(length);
    char* base = out.data();
    std::size_t capacity = length;
    std::size_t pos = 0;
    std::size_t i = 0;
    while (i < length) {
        while (i + 4 <= length && pos + 4 <= capacity) {
            std::uint64_t word;
            std::memcpy(&word, data + i, sizeof word);
            if (word & 0xFF80FF80FF80FF80ull) break;
            for (int k = 0; k < 4; ++k) base[pos + k] = static_cast<char>(data[i + k]);
            pos += 4;
            i += 4;
        }
        if (i >= length) break;
        if (capacity - pos < 4) {
            capacity = std::max(capacity * 2, pos + 4);
            out.resize(capacity);
            base = out.data();
        }
        const char16_t unit = data[i++];
        if (unit < 0x80) {
            base[pos++] = static_cast<char>(unit);
            continue;
        }
        std::uint32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i < length && data[i] >= 0xDC00 && data[i] <= 0xDFFF) {
            cp = 0x10000 + ((unit - 0xD800u) << 10) + (data[i] - 0xDC00u);
            ++i;
        }
        pos = static_cast<std::size_t>(TextEncodingDetail::PutUtf8(base + pos, cp) - base);
    }
    out.resize(pos);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) { return Utf16ToUtf8(text.data(), text.size()); }

bool TryDecodeUtf8(const std::uint8_t* data, std::size_t length, std::u16string& out) {
    std::u16string decoded;
    if (length != 0) {
        decoded.resize(length);
        char16_t* end = TextEncodingDetail::DecodeUtf8Into(decoded.data(), data, length, true);
        if (!end) return false;
        decoded.resize(static_cast<std::size_t>(end - decoded.data()));
    }
    out = std::move(decoded);
    return true;
}

bool TryDecodeUtf8(const char* data, std::size_t length, std::u16string& out) {
    return TryDecodeUtf8(TextEncodingDetail::AsBytes(data), length, out);
}

std::u16string DecodeUtf8OrLatin1(const std::uint8_t* s, std::size_t n) {
    std::u16string out;
    if (n == 0) return out;
    out.resize(n);
    char16_t* dst = out.data();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t lead = s[i];
        if (lead < 0xC2 || lead > 0xF4) {
            *dst++ = lead;
            ++i;
            continue;
        }
        const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        bool candidate = i + length <= n;
        std::uint32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; candidate && k < length; ++k) {
            const std::uint8_t b = s[i + k];
            if ((b & 0xC0) != 0x80) candidate = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (candidate) {
            // Encoded surrogates are let through on purpose, so that a pair
            // written as two three-byte forms comes out as a valid pair.
            if (length == 2 && cp >= 0x80) {
                *dst++ = static_cast<char16_t>(cp);
            } else if (length == 3 && cp >= 0x800) {
                *dst++ = static_cast<char16_t>(cp);
            } else if (length == 4 && cp >= 0x10000 && cp <= 0x10FFFF) {
                dst = TextEncodingDetail::PutUtf16(dst, cp);
            } else {
                candidate = false;
            }
        }
        if (candidate) {
            i += length;
        } else {
            *dst++ = lead;
            ++i;
        }
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}

std::u16string DecodeUtf8OrLatin1(const char* data, std::size_t length) {
    return DecodeUtf8OrLatin1(TextEncodingDetail::AsBytes(data), length);
}

std::u16string DecodeUtf16Bytes(const std::uint8_t* s, std::size_t n, bool bigEndian) {
    std::u16string out;
    const std::size_t units = n / 2;
    out.resize(units + (n & 1));
    char16_t* dst = out.data();
    auto unitAt = [s, bigEndian](std::size_t k) -> char16_t {
        const std::uint8_t a = s[2 * k], b = s[2 * k + 1];
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t unit = unitAt(k);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (k + 1 < units) {
                const char16_t next = unitAt(k + 1);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    *dst++ = unit;
                    *dst++ = next;
                    ++k;
                    continue;
                }
            }
            *dst++ = TextEncodingDetail::kReplacement;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            *dst++ = TextEncodingDetail::kReplacement;
        } else {
            *dst++ = unit;
        }
    }
    if (n & 1) *dst++ = TextEncodingDetail::kReplacement;
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}

std::u16string DecodeUtf16Bytes(const char* data, std::size_t length, bool bigEndian) {
    return DecodeUtf16Bytes(TextEncodingDetail::AsBytes(data), length, bigEndian);
}

std::u16string DecodeLatin1(const std::uint8_t* data, std::size_t length) {
    std::u16string out(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) out[i] = data[i];
    return out;
}

std::u16string DecodeLatin1(const char* data, std::size_t length) {
    return DecodeLatin1(TextEncodingDetail::AsBytes(data), length);
}

}  // namespace Veltrane::TextEncoding
