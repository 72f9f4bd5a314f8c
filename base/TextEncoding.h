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

} // namespace Veltrane::TextEncoding
