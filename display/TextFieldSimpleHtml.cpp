// The small, forgiving HTML converter of DefineEditText initial text and
// bound variables: formatting and line tags, entities and CSS styles. It
// never fails; what it does not understand is dropped (tags) or copied.
#include <algorithm>

#include "base/Char.h"
#include "base/Double.h"
#include "base/HtmlEntities.h"
#include "base/StringHelpers.h"
#include "base/SwfCaseMapping.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Display {

namespace TextFieldSimpleHtmlDetail {

// An entity's ";" lies at most this many units after its "&".
constexpr std::size_t kEntityReach = 12;

bool IsAsciiSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text) c = Types::SwfCaseMapping::LowerCaseUnit(c);
    return text;
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    return Types::SwfCaseMapping::IgnoreCaseEqual{}(a, b);
}

struct OpenTag {
    std::u16string name;
    std::shared_ptr<TextFieldObject::HtmlSpan> run;
};

}  // namespace TextFieldSimpleHtmlDetail

bool TextFieldObject::IsFormattingTag(const std::u16string& name) {
    return name == u"b" || name == u"strong" || name == u"i" || name == u"em" || name == u"u" || name == u"font" ||
           name == u"a";
}

std::u16string TextFieldObject::ConvertSimpleHtml(const std::u16string& html, bool breaksAllowed,
                                                  std::vector<std::shared_ptr<HtmlSpan>>* runs,
                                                  const SpanStyler& styler) {
    namespace D = TextFieldSimpleHtmlDetail;
    std::u16string out;
    bool pSeen = false;
    std::vector<D::OpenTag> stack;
    const std::size_t n = html.size();
    // A "<" opens a tag only when a ">" follows somewhere: knowing the last
    // ">" answers that at once, where a scan per "<" would be quadratic.
    const std::size_t lastClose = html.rfind(u'>');
    std::size_t i = 0;
    while (i < n) {
        const char16_t c = html[i];
        if (c == u'<') {
            if (lastClose == std::u16string::npos || lastClose < i) {
                out.push_back(c);
                ++i;
                continue;
            }
            const std::size_t close = html.find(u'>', i + 1);
            std::size_t p = i + 1;
            while (p < close && Char::IsWhiteSpace(html[p])) ++p;
            bool closing = false;
            if (p < close && html[p] == u'/') {
                closing = true;
                ++p;
                while (p < close && Char::IsWhiteSpace(html[p])) ++p;
            }
            const std::size_t nameStart = p;
            while (p < close && (Char::IsLetterOrDigit(html[p]) || html[p] == u'_')) ++p;
            const std::u16string name = D::Lower(html.substr(nameStart, p - nameStart));
            const std::u16string attributes = html.substr(p, close - p);

            if (!closing && name == u"li") {
                if (breaksAllowed && !out.empty() && out.back() != u'\n') out.push_back(u'\n');
            } else if (closing && name == u"li") {
                if (breaksAllowed) out.push_back(u'\n');
            } else if (!closing && name == u"p") {
                pSeen = true;
            } else if (closing && name == u"p") {
                if (breaksAllowed && pSeen) out.push_back(u'\n');
            } else if (!closing && name == u"br") {
                if (breaksAllowed) out.push_back(u'\n');
            } else if (!closing && name == u"sbr") {
                out.push_back(u'\n');
            }

            if (runs != nullptr && !name.empty()) {
                const auto length = static_cast<std::int32_t>(out.size());
                if (closing) {
                    for (std::size_t k = stack.size(); k-- > 0;) {
                        if (stack[k].name != name) continue;
                        for (std::size_t j = stack.size(); j-- > k;) stack[j].run->end = length;
                        stack.resize(k);
                        break;
                    }
                } else {
                    std::u16string trimmed = StringTrimWhiteSpace(attributes);
                    if (!trimmed.empty() && trimmed.back() == u'/') trimmed.pop_back();
                    std::shared_ptr<const HtmlCssStyle> style;
                    if (styler && name != u"br" && name != u"sbr") style = ResolveCssStyle(styler, name, trimmed);
                    if (IsFormattingTag(name) || style) {
                        auto run = std::make_shared<HtmlSpan>();
                        run->start = length;
                        run->end = -1;
                        if (!stack.empty()) {
                            const HtmlSpan& top = *stack.back().run;
                            run->fontName = top.fontName;
                            run->color = top.color;
                            run->size = top.size;
                            run->relativeSize = top.relativeSize;
                            run->bold = top.bold;
                            run->italic = top.italic;
                            run->underline = top.underline;
                            run->url = top.url;
                            run->target = top.target;
                        }
                        if (style) {
                            if (style->fontFamily) run->fontName = style->fontFamily;
                            if (style->color >= 0) run->color = style->color;
                            if (style->size > 0) {
                                run->size = style->size;
                                run->relativeSize = 0;
                            }
                            if (style->bold) run->bold = *style->bold;
                            if (style->italic) run->italic = *style->italic;
                            if (style->underline) run->underline = *style->underline;
                        }
                        ApplyTagToSpan(name, trimmed, *run);
                        stack.push_back({name, run});
                        runs->push_back(run);
                    }
                }
            }
            i = close + 1;
            continue;
        }
        if (c == u'&') {
            const std::size_t limit = std::min(n, i + D::kEntityReach + 1);
            std::size_t semicolon = std::u16string::npos;
            for (std::size_t k = i + 1; k < limit; ++k)
                if (html[k] == u';') {
                    semicolon = k;
                    break;
                }
            if (semicolon != std::u16string::npos && semicolon > i + 1) {
                const std::u16string decoded = HtmlEntities::Decode(html.data() + i, semicolon - i + 1);
                if (decoded.size() != semicolon - i + 1 ||
                    !std::equal(decoded.begin(), decoded.end(), html.begin() + static_cast<std::ptrdiff_t>(i))) {
                    out += decoded;
                    i = semicolon + 1;
                    continue;
                }
            }
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    if (runs != nullptr) {
        const auto length = static_cast<std::int32_t>(out.size());
        for (auto& run : *runs)
            if (run && (run->end < 0 || run->end > length)) run->end = length;
    }
    return out;
}

void TextFieldObject::ApplyTagToSpan(const std::u16string& name, const std::u16string& attributeText, HtmlSpan& run) {
    if (name == u"b" || name == u"strong") {
        run.bold = true;
        return;
    }
    if (name == u"i" || name == u"em") {
        run.italic = true;
        return;
    }
    if (name == u"u") {
        run.underline = true;
        return;
    }
    const TagAttributes attributes = ParseTagAttributes(attributeText);
    if (name == u"font") {
        if (auto face = FindTagAttribute(attributes, u"face")) run.fontName = *face;
        std::int32_t color = 0;
        if (ParseHtmlColor(FindTagAttribute(attributes, u"color"), color)) run.color = color;
        if (auto size = FindTagAttribute(attributes, u"size")) {
            double m = 0;
            if (DotNet::Double::TryParse(size->data(), static_cast<std::int32_t>(size->size()), &m)) {
                const std::u16string trimmed = StringTrimWhiteSpace(*size);
                const bool relative = !trimmed.empty() && (trimmed[0] == u'+' || trimmed[0] == u'-');
                if (!relative)
                    run.size = static_cast<float>(m);
                else if (run.size >= 0)
                    run.size = std::max(0.0f, static_cast<float>(run.size + m));
                else
                    run.relativeSize = static_cast<float>(run.relativeSize + m);
            }
        }
        return;
    }
    if (name == u"a") {
        if (auto href = FindTagAttribute(attributes, u"href")) {
            run.url = *href;
            run.underline = true;
            if (run.color < 0) run.color = 0x0000FF;
        }
        if (auto target = FindTagAttribute(attributes, u"target")) run.target = *target;
    }
}

std::shared_ptr<const TextFieldObject::HtmlCssStyle> TextFieldObject::ResolveCssStyle(
    const SpanStyler& styler, const std::u16string& name, const std::u16string& attributeText) {
    if (!styler) return nullptr;
    std::shared_ptr<const HtmlCssStyle> style = styler(name);
    const std::optional<std::u16string> className = FindTagAttribute(ParseTagAttributes(attributeText), u"class");
    if (className && !className->empty()) {
        std::shared_ptr<const HtmlCssStyle> classStyle = styler(u"." + *className);
        if (classStyle) return style ? MergeCssStyle(style, classStyle) : classStyle;
    }
    return style;
}

std::shared_ptr<const TextFieldObject::HtmlCssStyle> TextFieldObject::MergeCssStyle(
    const std::shared_ptr<const HtmlCssStyle>& style, const std::shared_ptr<const HtmlCssStyle>& over) {
    auto merged = std::make_shared<HtmlCssStyle>(style ? *style : HtmlCssStyle{});
    if (!over) return merged;
    if (over->fontFamily) merged->fontFamily = over->fontFamily;
    if (over->color >= 0) merged->color = over->color;
    if (over->size > 0) merged->size = over->size;
    if (over->bold) merged->bold = over->bold;
    if (over->italic) merged->italic = over->italic;
    if (over->underline) merged->underline = over->underline;
    return merged;
}

TextFieldObject::TagAttributes TextFieldObject::ParseTagAttributes(const std::u16string& text) {
    TagAttributes list;
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i < n && Char::IsWhiteSpace(text[i])) ++i;
        if (i >= n) break;
        const std::size_t nameStart = i;
        while (i < n && (Char::IsLetterOrDigit(text[i]) || text[i] == u'-' || text[i] == u'_')) ++i;
        if (i == nameStart) {
            ++i;
            continue;
        }
        const std::u16string name = text.substr(nameStart, i - nameStart);
        while (i < n && Char::IsWhiteSpace(text[i])) ++i;
        std::u16string value;
        if (i < n && text[i] == u'=') {
            ++i;
            while (i < n && Char::IsWhiteSpace(text[i])) ++i;
            if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
                const char16_t quote = text[i++];
                const std::size_t start = i;
                while (i < n && text[i] != quote) ++i;
                value = text.substr(start, i - start);
                if (i < n) ++i;
            } else {
                const std::size_t start = i;
                while (i < n && !Char::IsWhiteSpace(text[i])) ++i;
                value = text.substr(start, i - start);
            }
            value = HtmlEntities::Decode(value.data(), value.size());
        }
        SetTagAttribute(list, name, value);
    }
    return list;
}

void TextFieldObject::SetTagAttribute(TagAttributes& list, const std::u16string& name, const std::u16string& value) {
    for (auto& entry : list)
        if (TextFieldSimpleHtmlDetail::SameIgnoringCase(entry.first, name)) {
            entry.second = value;
            return;
        }
    list.emplace_back(name, value);
}

std::optional<std::u16string> TextFieldObject::FindTagAttribute(const TagAttributes& list, const std::u16string& name) {
    for (const auto& entry : list)
        if (TextFieldSimpleHtmlDetail::SameIgnoringCase(entry.first, name)) return entry.second;
    return std::nullopt;
}

bool TextFieldObject::ParseHtmlColor(const std::optional<std::u16string>& value, std::int32_t& color) {
    namespace D = TextFieldSimpleHtmlDetail;
    if (!value) return false;
    std::u16string text = StringTrimWhiteSpace(*value);
    if (!text.empty() && text[0] == u'#') text.erase(0, 1);
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text.erase(0, 2);
    std::size_t a = 0;
    std::size_t e = text.size();
    while (a < e && D::IsAsciiSpace(text[a])) ++a;
    while (e > a && D::IsAsciiSpace(text[e - 1])) --e;
    if (a == e) return false;
    while (a < e && text[a] == u'0') ++a;
    std::uint32_t result = 0;
    std::size_t digits = 0;
    for (std::size_t i = a; i < e; ++i) {
        const char16_t c = text[i];
        std::uint32_t v;
        if (c >= u'0' && c <= u'9')
            v = c - u'0';
        else if (c >= u'a' && c <= u'f')
            v = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            v = c - u'A' + 10;
        else
            return false;
        if (++digits > 8) return false;
        result = (result << 4) | v;
    }
    color = static_cast<std::int32_t>(result & 0xFFFFFF);
    return true;
}

}  // namespace Veltrane::Display
