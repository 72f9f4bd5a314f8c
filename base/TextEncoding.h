#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Program-wide converters between UTF-8 host text, UTF-16 script text and
// byte buffers. None of them fails on bad input: ill-formed parts become
// U+FFFD (or Latin-1 units, where the decoder says so).
namespace Veltrane::TextEncoding {

// Appends one code point; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf16CodePoint(std::u16string& out, std::uint32_t codePoint);
void AppendUtf8CodePoint(std::string& out, std::uint32_t codePoint);

// UTF-8 to UTF-16; each maximal ill-formed subpart becomes one U+FFFD.
std::u16string Utf8ToUtf16(const char* data, std::size_t length);
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become EF BF BD.
std::string Utf16ToUtf8(const char16_t* data, std::size_t length);
std::string Utf16ToUtf8(std::u16string_view text);

// True and |out| filled when all of the bytes are well-formed UTF-8;
// false with |out| untouched otherwise.
bool TryDecodeUtf8(const std::uint8_t* data, std::size_t length, std::u16string& out);
bool TryDecodeUtf8(const char* data, std::size_t length, std::u16string& out);

// UTF-8 where the bytes form it, Latin-1 byte by byte elsewhere.
std::u16string DecodeUtf8OrLatin1(const std::uint8_t* data, std::size_t length);
std::u16string DecodeUtf8OrLatin1(const char* data, std::size_t length);

// UTF-16 in the given byte order; bad surrogates and an odd last byte become U+FFFD.
std::u16string DecodeUtf16Bytes(const std::uint8_t* data, std::size_t length, bool bigEndian);
std::u16string DecodeUtf16Bytes(const char* data, std::size_t length, bool bigEndian);

// One unit per byte.
std::u16string DecodeLatin1(const std::uint8_t* data, std::size_t length);
std::u16string DecodeLatin1(const char* data, std::size_t length);

// UTF-8 where the bytes form complete well-formed sequences, the unit of the
// byte's own value elsewhere (keeps Latin-1 letters in fields meant as UTF-8).
inline std::u16string Utf8ToUtf16Lenient(const std::uint8_t* data, std::size_t length) {
    return DecodeUtf8OrLatin1(data, length);
}

// Windows-1252 by the WHATWG index, one unit per byte; the five unassigned
// bytes keep their own value.
std::u16string Windows1252ToUtf16(const std::uint8_t* bytes, std::size_t start, std::size_t count);

// Text of movies before SWF 6: Shift-JIS when the bytes look like it, else Windows-1252.
std::u16string DecodeWindows1252(const std::uint8_t* bytes, std::size_t start, std::size_t count);

// Strings of old movies pass through unchanged.
inline std::u16string RedecodeAsUtf8(std::u16string text) { return text; }

// Code page 932 (Windows-31J). The detector accepts only cleanly paired text
// with at least one pair led by 0x81-0x83 (punctuation, kana, full-width Latin).
bool IsLikelyShiftJis(const std::uint8_t* bytes, std::size_t length);
// Bad or unmapped bytes become U+FFFD, consuming one byte.
std::u16string DecodeShiftJis(const std::uint8_t* bytes, std::size_t length);
// Units without a code become '?'; a character with several codes takes the lowest.
std::string EncodeShiftJis(const char16_t* units, std::size_t count);

}  // namespace Veltrane::TextEncoding
