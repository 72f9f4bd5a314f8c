#include "display/TextFieldObject.h"

#include "base/Char.h"
#include "base/Exception.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Display {

namespace HtmlMarkupDetail {

bool IsTagSpace(char16_t unit) noexcept { return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' '; }

// Folds for the case-insensitive comparisons of attribute and reference names.
char16_t FoldUnit(char16_t unit) noexcept { return Types::SwfCaseMapping::UpperCaseUnit(unit); }

bool EqualsFolded(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength) noexcept {
    if (aLength != bLength) return false;
    for (std::size_t i = 0; i < aLength; ++i) {
        if (FoldUnit(a[i]) != FoldUnit(b[i])) return false;
    }
    return true;
}

std::u16string ToLower(const char16_t* text, std::size_t length) {
    return Types::SwfCaseMapping::ChangeCase(text, length, false);
}

int HexValue(char16_t unit) noexcept {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

std::optional<std::u16string> ReadNumericReference(const char16_t* name, std::size_t length) {
    // Lower-case x only: "#X41" reads as a decimal without digits.
    const bool hex = name[1] == u'x';
    std::size_t begin = hex ? 2 : 1;
    std::size_t end = length;
    while (begin < end && Char::IsWhiteSpace(name[begin])) ++begin;
    while (end > begin && Char::IsWhiteSpace(name[end - 1])) --end;
    const bool negative = begin < end && name[begin] == u'-';
    if (begin < end && (name[begin] == u'-' || name[begin] == u'+')) ++begin;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (std::size_t i = begin; i < end; ++i, ++digits) {
        int digit = HexValue(name[i]);
        if (digit < 0 || (!hex && digit > 9)) break;
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = 0u - value;
    const auto unit = static_cast<char16_t>(value & 0xFFFF);
    if (unit >= 0xD800 && unit <= 0xDFFF) return std::u16string();
    return std::u16string(1, unit);
}

}  // namespace HtmlMarkupDetail

bool TextFieldObject::ReadHtmlTag(const std::u16string& text, std::size_t start, std::size_t& next,
                                  std::unique_ptr<HtmlTag>& tag) {
    using namespace HtmlMarkupDetail;
    tag.reset();
    const std::size_t n = text.size();
    if (start >= n) throw ArgumentOutOfRangeException();
    const std::size_t p = start;
    next = p + 1;
    auto skipTo = [&](std::size_t from, std::u16string_view close) {
        std::size_t k = std::u16string_view(text).find(close, from);
        if (k == std::u16string_view::npos) {
            next = n;
            return false;
        }
        next = k + close.size();
        return true;
    };
    std::u16string_view rest = std::u16string_view(text).substr(p);
    if (rest.starts_with(u"<!--")) return skipTo(p + 4, u"-->");
    if (rest.starts_with(u"<![CDATA[")) return skipTo(p + 9, u"]]>");
    if (p + 1 >= n) return false;
    if (text[p + 1] == u'?') return skipTo(p + 2, u"?>");
    if (text[p + 1] == u'!') return skipTo(p + 2, u">");

    // The tag ends at the first '>' outside quotes.
    std::size_t close = p + 1;
    char16_t quote = 0;
    for (; close < n; ++close) {
        char16_t unit = text[close];
        if (quote) {
            if (unit == quote) quote = 0;
        } else if (unit == u'"' || unit == u'\'') {
            quote = unit;
        } else if (unit == u'>') {
            break;
        }
    }
    if (close >= n) return false;
    next = close + 1;
    std::u16string_view body = std::u16string_view(text).substr(p + 1, close - p - 1);
    auto result = std::make_unique<HtmlTag>();

    if (!body.empty() && body.front() == u'/') {
        result->isClosing = true;
        std::size_t b = 1, e = body.size();
        while (b < e && Char::IsWhiteSpace(body[b])) ++b;
        while (e > b && Char::IsWhiteSpace(body[e - 1])) --e;
        result->name = ToLower(body.data() + b, e - b);
        tag = std::move(result);
        return true;
    }
    if (!body.empty() && body.back() == u'/') {
        result->isSelfClosing = true;
        body.remove_suffix(1);
    }
    std::size_t i = 0;
    while (i < body.size() && !IsTagSpace(body[i])) ++i;
    result->name = ToLower(body.data(), i);

    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    bool rejected = false;
    const std::size_t len = body.size();
    auto skipSpace = [&] {
        while (i < len && IsTagSpace(body[i])) ++i;
    };
    for (;;) {
        skipSpace();
        if (i >= len) break;
        std::size_t nameStart = i;
        while (i < len && body[i] != u'=' && !IsTagSpace(body[i])) ++i;
        if (i == nameStart) {
            ++i;
            continue;
        }
        std::u16string name(body.substr(nameStart, i - nameStart));
        skipSpace();
        if (i >= len || body[i] != u'=') {
            attributes.emplace_back(std::move(name), std::u16string());
            continue;
        }
        ++i;
        skipSpace();
        std::u16string value;
        if (i < len && (body[i] == u'"' || body[i] == u'\'')) {
            const char16_t q = body[i];
            std::size_t end = body.find(q, i + 1);
            if (end == std::u16string_view::npos) {
                value.assign(body.substr(i + 1));
                i = len;
            } else {
                value.assign(body.substr(i + 1, end - i - 1));
                i = end + 1;
            }
        } else {
            std::size_t valueStart = i;
            while (i < len && !IsTagSpace(body[i])) ++i;
            value.assign(body.substr(valueStart, i - valueStart));
            if (!value.empty()) rejected = true;
        }
        attributes.emplace_back(std::move(name), std::move(value));
    }
    if (rejected) {
        next = n;
        return false;
    }
    result->attributes = std::move(attributes);
    tag = std::move(result);
    return true;
}

std::optional<std::u16string> TextFieldObject::GetHtmlAttribute(const HtmlTag& tag, const std::u16string& name) {
    if (!tag.attributes) return std::nullopt;
    for (const auto& [key, value] : *tag.attributes) {
        if (HtmlMarkupDetail::EqualsFolded(key.data(), key.size(), name.data(), name.size())) {
            // The writer escapes values, so a quote in a link or face name
            // comes back as itself.
            return DecodeHtmlEntities(value);
        }
    }
    return std::nullopt;
}

std::u16string TextFieldObject::DecodeHtmlEntities(const std::u16string& segment) {
    std::size_t first = segment.find(u'&');
    if (first == std::u16string::npos) return segment;
    std::u16string out;
    out.reserve(segment.size());
    out.append(segment, 0, first);
    std::size_t pending = std::u16string::npos;
    for (std::size_t i = first; i < segment.size(); ++i) {
        const char16_t unit = segment[i];
        if (pending == std::u16string::npos) {
            if (unit == u'&')
                pending = i;
            else
                out.push_back(unit);
        } else if (unit == u'&') {
            out.append(segment, pending, i - pending);
            pending = i;
        } else if (unit == u';') {
            auto decoded = LookupHtmlEntity(segment.data() + pending + 1, i - pending - 1);
            if (decoded)
                out.append(*decoded);
            else
                out.append(segment, pending, i - pending + 1);
            pending = std::u16string::npos;
        }
    }
    if (pending != std::u16string::npos) out.append(segment, pending, std::u16string::npos);
    return out;
}

std::optional<std::u16string> TextFieldObject::LookupHtmlEntity(const char16_t* name, std::size_t length) {
    using HtmlMarkupDetail::EqualsFolded;
    struct Named {
        const char16_t* name;
        std::size_t length;
        char16_t unit;
    };
    static constexpr Named kNames[] = {
        {u"amp", 3, u'&'},  {u"lt", 2, u'<'},    {u"gt", 2, u'>'},
        {u"quot", 4, u'"'}, {u"apos", 4, u'\''}, {u"nbsp", 4, u'\u00A0'},
    };
    for (const Named& entry : kNames) {
        if (EqualsFolded(name, length, entry.name, entry.length)) return std::u16string(1, entry.unit);
    }
    if (length >= 2 && name[0] == u'#') return HtmlMarkupDetail::ReadNumericReference(name, length);
    return std::nullopt;
}

}  // namespace Veltrane::Display
