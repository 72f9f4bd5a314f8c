#include "display/TextFieldObject.h"

#include "base/Char.h"
#include "base/Double.h"
#include "base/StringHelpers.h"
#include "base/SwfCaseMapping.h"

#include <algorithm>
#include <limits>

namespace Veltrane::Display {

namespace HtmlAttributeDetail {

std::u16string TrimWhite(const std::u16string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && Char::IsWhiteSpace(text[b])) ++b;
    while (e > b && Char::IsWhiteSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

bool EqualsWordIgnoreCase(const char16_t* text, std::size_t length, const char* word) {
    std::size_t i = 0;
    for (; word[i]; ++i) {
        if (i >= length) return false;
        char16_t w = static_cast<char16_t>(word[i]);
        if (Types::SwfCaseMapping::UpperCaseUnit(text[i]) != Types::SwfCaseMapping::UpperCaseUnit(w)) return false;
    }
    return i == length;
}

void ReadSizeAttribute(const std::u16string& value, FlashTextFormat& format, std::int32_t swfVersion) {
    if (value.empty()) return;
    std::size_t i = 0;
    char16_t sign = 0;
    if (value[0] == u'+' || value[0] == u'-') {
        sign = value[0];
        i = 1;
    }
    std::size_t digitsEnd = i;
    while (digitsEnd < value.size() && value[digitsEnd] >= u'0' && value[digitsEnd] <= u'9') ++digitsEnd;
    if (digitsEnd == i) return;
    double number = 0;
    if (!DotNet::Double::TryParse(value.data() + i,
                                  static_cast<std::int32_t>(std::min<std::size_t>(digitsEnd - i, 0x7FFFFFFF)), &number))
        return;
    double size = number;
    if (sign) {
        if (!format.size) return;
        size = sign == u'+' ? *format.size + number : *format.size - number;
    }
    size = std::max(size, 1.0);
    if (swfVersion <= 12) size = std::min(size, 127.0);
    format.size = size;
}

void ReadColorAttribute(const std::u16string& value, FlashTextFormat& format) {
    if (value.empty() || value[0] != u'#') return;
    std::size_t i = 1;
    while (i < value.size() && Char::IsWhiteSpace(value[i])) ++i;
    std::size_t end = i;
    while (end < value.size() &&
           ((value[end] >= u'0' && value[end] <= u'9') || (value[end] >= u'a' && value[end] <= u'f') ||
            (value[end] >= u'A' && value[end] <= u'F')))
        ++end;
    if (end == i) return;
    // Only the last six digits count.
    std::size_t from = end - i > 6 ? end - 6 : i;
    std::int32_t color = 0;
    for (std::size_t k = from; k < end; ++k) {
        char16_t unit = value[k];
        int digit = unit <= u'9' ? unit - u'0' : (unit | 0x20) - u'a' + 10;
        color = color * 16 + digit;
    }
    format.color = color;
}

}  // namespace HtmlAttributeDetail

void TextFieldObject::ReadFontAttributes(const HtmlTag& tag, FlashTextFormat& format, std::int32_t swfVersion) {
    using namespace HtmlAttributeDetail;
    if (auto face = GetHtmlAttribute(tag, u"face")) format.font = *face;
    if (auto size = GetHtmlAttribute(tag, u"size")) ReadSizeAttribute(*size, format, swfVersion);
    if (auto color = GetHtmlAttribute(tag, u"color")) ReadColorAttribute(*color, format);
    if (auto spacing = GetHtmlAttribute(tag, u"letterspacing")) format.letterSpacing = ParseNumberAttribute(*spacing);
    if (auto kerning = GetHtmlAttribute(tag, u"kerning")) {
        if (*kerning == u"1") {
            if (swfVersion >= 8) format.kerning = true;
        } else if (*kerning == u"0") {
            format.kerning = false;
        }
    }
}

void TextFieldObject::ReadTextFormatAttributes(const HtmlTag& tag, FlashTextFormat& format) {
    if (auto v = GetHtmlAttribute(tag, u"leftmargin")) format.leftMargin = ParseNumberAttribute(*v);
    if (auto v = GetHtmlAttribute(tag, u"rightmargin")) format.rightMargin = ParseNumberAttribute(*v);
    if (auto v = GetHtmlAttribute(tag, u"indent")) format.indent = ParseNumberAttribute(*v);
    if (auto v = GetHtmlAttribute(tag, u"blockindent")) format.blockIndent = ParseNumberAttribute(*v);
    if (auto v = GetHtmlAttribute(tag, u"leading")) format.leading = ParseNumberAttribute(*v);
    if (auto v = GetHtmlAttribute(tag, u"tabstops")) {
        auto stops = std::make_shared<std::vector<double>>();
        for (const std::u16string& piece : StringSplit(v->data(), v->size(), u',')) {
            if (auto number = ParseNumberAttribute(HtmlAttributeDetail::TrimWhite(piece))) stops->push_back(*number);
        }
        format.tabStops = std::move(stops);
    }
}

std::optional<double> TextFieldObject::ParseNumberAttribute(const std::u16string& raw) {
    using HtmlAttributeDetail::EqualsWordIgnoreCase;
    // Padded values are read as if trimmed.
    const std::u16string value = HtmlAttributeDetail::TrimWhite(raw);
    if (value.empty()) return std::nullopt;
    double number = 0;
    if (value.size() <= 0x7FFFFFFF &&
        DotNet::Double::TryParse(value.data(), static_cast<std::int32_t>(value.size()), &number))
        return number;
    std::size_t signs = 0;
    while (signs < value.size() && (value[signs] == u'-' || value[signs] == u'+')) ++signs;
    if (signs > 1) return std::nullopt;
    const bool negative = value[0] == u'-';
    const char16_t* rest = value.data() + signs;
    const std::size_t restLength = value.size() - signs;
    if (EqualsWordIgnoreCase(rest, restLength, "inf") || EqualsWordIgnoreCase(rest, restLength, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (EqualsWordIgnoreCase(rest, restLength, "nan")) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

}  // namespace Veltrane::Display
