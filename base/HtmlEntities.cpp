#include "base/HtmlEntities.h"

#include "base/tables/HtmlEntityTable.h"

#include <cstdint>

namespace Veltrane::HtmlEntities {

namespace HtmlEntitiesDetail {

bool IsReferenceSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

// One or more hex digits whose value fits 32 bits.
bool ParseHexReference(const char16_t* p, const char16_t* end, std::uint32_t& value) {
    if (p == end) return false;
    std::uint64_t v = 0;
    for (; p != end; ++p) {
        unsigned digit;
        if (*p >= u'0' && *p <= u'9')
            digit = *p - u'0';
        else if (*p >= u'A' && *p <= u'F')
            digit = *p - u'A' + 10;
        else if (*p >= u'a' && *p <= u'f')
            digit = *p - u'a' + 10;
        else
            return false;
        v = v * 16 + digit;
        if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Optional white space, optional sign, digits, optional white space; the
// value fits 32 unsigned bits and "-" is only allowed with zero.
bool ParseDecimalReference(const char16_t* p, const char16_t* end, std::uint32_t& value) {
    while (p != end && IsReferenceSpace(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == u'+' || *p == u'-')) {
        negative = *p == u'-';
        ++p;
    }
    const char16_t* digits = p;
    std::uint64_t v = 0;
    for (; p != end && *p >= u'0' && *p <= u'9'; ++p) {
        v = v * 10 + (*p - u'0');
        if (v > 0xFFFFFFFFu) return false;
    }
    if (p == digits) return false;
    while (p != end && IsReferenceSpace(*p)) ++p;
    if (p != end) return false;
    if (negative && v != 0) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

// Looks up the name; returns the code or 0 when there is no such entity.
char16_t FindEntity(const char16_t* name, std::size_t length) {
    for (int i = 0; i < HtmlEntityTable::EntityCount; ++i) {
        const std::size_t begin = HtmlEntityTable::NameOffsets[i];
        if (HtmlEntityTable::NameOffsets[i + 1] - begin != length) continue;
        std::size_t k = 0;
        while (k < length && name[k] == static_cast<char16_t>(HtmlEntityTable::Names[begin + k])) ++k;
        if (k == length) return static_cast<char16_t>(HtmlEntityTable::Codes[i]);
    }
    return 0;
}

}  // namespace HtmlEntitiesDetail

std::u16string Decode(const char16_t* text, std::size_t length) {
    using namespace HtmlEntitiesDetail;
    std::u16string out;
    if (length == 0) return out;
    out.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const char16_t c = text[i];
        if (c != u'&') {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t semicolon = i + 1;
        while (semicolon < length && text[semicolon] != u';' && text[semicolon] != u'&') ++semicolon;
        if (semicolon == length || text[semicolon] == u'&') {
            // Not a reference; a following "&" may still start one.
            out.push_back(u'&');
            ++i;
            continue;
        }
        const char16_t* name = text + i + 1;
        const std::size_t nameLength = semicolon - (i + 1);
        if (nameLength >= 2 && name[0] == u'#') {
            std::uint32_t value = 0;
            const bool parsed = (name[1] == u'x' || name[1] == u'X')
                                    ? ParseHexReference(name + 2, name + nameLength, value)
                                    : ParseDecimalReference(name + 1, name + nameLength, value);
            if (parsed && (value < 0xD800 || (value >= 0xE000 && value <= 0x10FFFF))) {
                if (value > 0xFFFF) {
                    value -= 0x10000;
                    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
                    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
                } else {
                    out.push_back(static_cast<char16_t>(value));
                }
                i = semicolon + 1;
            } else {
                // The rest of the reference is copied as ordinary text.
                out.push_back(u'&');
                ++i;
            }
            continue;
        }
        const char16_t code = FindEntity(name, nameLength);
        if (code != 0)
            out.push_back(code);
        else
            out.append(text + i, nameLength + 2);
        i = semicolon + 1;
    }
    return out;
}

}  // namespace Veltrane::HtmlEntities
