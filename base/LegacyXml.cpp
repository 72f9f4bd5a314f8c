#include "base/LegacyXml.h"

#include <cstdint>
#include <unordered_set>

#include "base/TextEncoding.h"

namespace Veltrane::Core::LegacyXml {

namespace {

constexpr size_t kNotFound = std::u16string_view::npos;

// Above this many attributes in one tag, duplicates are found through a set
// instead of a scan, so a hostile tag cannot make the reader quadratic.
constexpr size_t kLinearAttributeLimit = 16;

inline bool IsXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Compares units with an ASCII word, ignoring the case of its letters.
bool EqualsAsciiIgnoreCase(const char16_t* units, const char* word, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char16_t c = units[i];
        char16_t w = static_cast<char16_t>(word[i]);
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != w) return false;
    }
    return true;
}

int DigitValue(char16_t c, uint32_t base) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (base == 16) {
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    }
    return -1;
}

}  // namespace

// State of one Parse call.
class Parser {
public:
    Parser(const char16_t* text, size_t length, IBuilder& builder)
        : text_(text), length_(length), view_(text, length), builder_(builder) {}

    int Run();

private:
    int ParseMarkup();
    int ParseStartTag();
    void EmitText(size_t begin, size_t end);
    void DecodeEntities(const char16_t* units, size_t count, std::u16string& out) const;
    static int32_t ResolveEntity(const char16_t* name, size_t count);
    bool HasAttribute(std::u16string_view name);

    const char16_t* text_;
    size_t length_;
    std::u16string_view view_;
    IBuilder& builder_;
    std::vector<std::u16string> openElements_;
    std::vector<Attribute> attributes_;
    // The kept attributes' names as they stand in the text; once there are
    // many of them, also as a set.
    std::vector<std::u16string_view> rawNames_;
    std::unordered_set<std::u16string_view> attributeNames_;
    std::u16string textBuffer_;
    size_t position_ = 0;
};

int Parser::Run() {
    while (position_ < length_) {
        size_t open = view_.find(u'<', position_);
        if (open == kNotFound) {
            EmitText(position_, length_);
            position_ = length_;
            break;
        }
        if (open > position_) EmitText(position_, open);
        position_ = open;
        int status = ParseMarkup();
        if (status != kOk) return status;
    }
    return openElements_.empty() ? kOk : kMismatchedEndTag;
}

void Parser::EmitText(size_t begin, size_t end) {
    textBuffer_.clear();
    DecodeEntities(text_ + begin, end - begin, textBuffer_);
    builder_.Text(textBuffer_, false);
}

int Parser::ParseMarkup() {
    const size_t at = position_;
    const size_t left = length_ - at;
    if (left < 2) return ParseStartTag();
    const char16_t second = text_[at + 1];

    if (second == u'?') {
        size_t close = view_.find(u"?>", at + 2);
        if (close == kNotFound) return kUnterminatedProcessingInstruction;
        size_t stop = close + 2;
        size_t count = stop - at;
        if (count >= 6 && EqualsAsciiIgnoreCase(text_ + at + 2, "xml", 3) &&
            (IsXmlSpace(text_[at + 5]) || text_[at + 5] == u'?')) {
            builder_.XmlDeclaration(std::u16string(text_ + at, count));
        }
        position_ = stop;
        return kOk;
    }

    if (second == u'!') {
        if (left > 3 && text_[at + 2] == u'-' && text_[at + 3] == u'-') {
            size_t close = view_.find(u"-->", at + 4);
            if (close == kNotFound) return kUnterminatedComment;
            position_ = close + 3;
            return kOk;
        }
        if (left > 8 && view_.compare(at, 9, u"<![CDATA[") == 0) {
            size_t close = view_.find(u"]]>", at + 9);
            if (close == kNotFound) return kUnterminatedCdata;
            builder_.Text(std::u16string(text_ + at + 9, close - at - 9), true);
            position_ = close + 3;
            return kOk;
        }
        if (left == 2) return kUnterminatedDeclaration;
        char16_t quote = 0;
        size_t depth = 0;
        size_t close = kNotFound;
        for (size_t i = at + 2; i < length_; ++i) {
            char16_t c = text_[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']') {
                if (depth > 0) --depth;
            } else if (c == u'>' && depth == 0) {
                close = i;
                break;
            }
        }
        if (close == kNotFound) return kUnterminatedDeclaration;
        if (left - 2 >= 7 && EqualsAsciiIgnoreCase(text_ + at + 2, "doctype", 7)) {
            builder_.DocType(std::u16string(text_ + at, close + 1 - at));
        }
        position_ = close + 1;
        return kOk;
    }

    if (second == u'/') {
        if (left == 2) return kMalformedTag;
        size_t close = view_.find(u'>', at + 2);
        if (close == kNotFound) return kMalformedTag;
        size_t nameEnd = close;
        while (nameEnd > at + 2 && IsXmlSpace(text_[nameEnd - 1])) --nameEnd;
        if (nameEnd == at + 2) return kMalformedTag;
        std::u16string_view name(text_ + at + 2, nameEnd - (at + 2));
        if (openElements_.empty()) return kUnmatchedEndTag;
        if (openElements_.back() == name) {
            openElements_.pop_back();
            builder_.EndElement();
            position_ = close + 1;
            return kOk;
        }
        for (size_t i = openElements_.size() - 1; i-- > 0;) {
            if (openElements_[i] == name) return kMismatchedEndTag;
        }
        return kUnmatchedEndTag;
    }

    return ParseStartTag();
}

bool Parser::HasAttribute(std::u16string_view name) {
    if (rawNames_.size() < kLinearAttributeLimit) {
        for (std::u16string_view kept : rawNames_) {
            if (kept == name) return true;
        }
        return false;
    }
    if (attributeNames_.empty()) attributeNames_.insert(rawNames_.begin(), rawNames_.end());
    return attributeNames_.count(name) != 0;
}

int Parser::ParseStartTag() {
    size_t i = position_ + 1;
    if (i >= length_) return kMalformedTag;
    const size_t nameStart = i;
    while (i < length_ && !IsXmlSpace(text_[i]) && text_[i] != u'/' && text_[i] != u'>') ++i;
    if (i >= length_ || i == nameStart) return kMalformedTag;
    std::u16string name(text_ + nameStart, i - nameStart);

    attributes_.clear();
    rawNames_.clear();
    attributeNames_.clear();
    for (;;) {
        while (i < length_ && IsXmlSpace(text_[i])) ++i;
        if (i >= length_) return kMalformedTag;
        char16_t c = text_[i];
        if (c == u'>') {
            builder_.StartElement(name, attributes_, false);
            openElements_.push_back(std::move(name));
            position_ = i + 1;
            return kOk;
        }
        if (c == u'/') {
            if (i + 1 >= length_ || text_[i + 1] != u'>') return kMalformedTag;
            builder_.StartElement(name, attributes_, true);
            position_ = i + 2;
            return kOk;
        }
        const size_t attributeStart = i;
        while (i < length_ && !IsXmlSpace(text_[i]) && text_[i] != u'/' && text_[i] != u'=' && text_[i] != u'>') {
            ++i;
        }
        if (i == attributeStart) return kMalformedTag;
        std::u16string_view attributeName(text_ + attributeStart, i - attributeStart);
        while (i < length_ && IsXmlSpace(text_[i])) ++i;
        if (i >= length_ || text_[i] != u'=') return kMalformedTag;
        ++i;
        while (i < length_ && IsXmlSpace(text_[i])) ++i;
        if (i >= length_) return kUnterminatedAttributeValue;
        char16_t quote = text_[i];
        if (quote != u'"' && quote != u'\'') return kMalformedTag;
        size_t close = view_.find(quote, i + 1);
        if (close == kNotFound) return kUnterminatedAttributeValue;
        if (!HasAttribute(attributeName)) {
            std::u16string value;
            DecodeEntities(text_ + i + 1, close - i - 1, value);
            attributes_.emplace_back(std::u16string(attributeName), std::move(value));
            rawNames_.push_back(attributeName);
            if (!attributeNames_.empty()) attributeNames_.insert(attributeName);
        }
        i = close + 1;
    }
}

void Parser::DecodeEntities(const char16_t* units, size_t count, std::u16string& out) const {
    std::u16string_view run(units, count);
    size_t search = run.find(u'&');
    if (search == kNotFound) {
        out.append(units, count);
        return;
    }
    out.reserve(out.size() + count);
    size_t copied = 0;
    while (search != kNotFound) {
        size_t end = search + 1;
        while (end < count && units[end] != u';' && units[end] != u'&') ++end;
        if (end >= count) break;
        if (units[end] == u'&') {
            // The first ampersand stays literal; go on from the second.
            search = end;
            continue;
        }
        int32_t codePoint = ResolveEntity(units + search + 1, end - search - 1);
        if (codePoint >= 0) {
            out.append(units + copied, search - copied);
            TextEncoding::AppendUtf16CodePoint(out, static_cast<uint32_t>(codePoint));
            copied = end + 1;
        }
        search = run.find(u'&', end + 1);
    }
    out.append(units + copied, count - copied);
}

// The code point of an entity name, or -1 when the name is not one.
int32_t Parser::ResolveEntity(const char16_t* name, size_t count) {
    std::u16string_view entity(name, count);
    if (entity == u"amp") return u'&';
    if (entity == u"lt") return u'<';
    if (entity == u"gt") return u'>';
    if (entity == u"quot") return u'"';
    if (entity == u"apos") return u'\'';
    if (entity == u"nbsp") return 0xA0;
    if (count == 0 || name[0] != u'#') return -1;
    uint32_t base = 10;
    size_t k = 1;
    if (count >= 2 && name[1] == u'x') {
        base = 16;
        k = 2;
    }
    uint32_t value = 0;
    size_t digits = 0;
    for (; k < count; ++k) {
        int digit = DigitValue(name[k], base);
        if (digit < 0) break;
        value = value * base + static_cast<uint32_t>(digit);
        ++digits;
        if (value >= 0x110000) break;
    }
    if (digits == 0 || value < 1 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    return static_cast<int32_t>(value);
}

int Parse(const char16_t* text, size_t length, IBuilder& builder) {
    if (text == nullptr) length = 0;
    Parser parser(text, length, builder);
    return parser.Run();
}

void AppendEscaped(std::u16string& out, std::u16string_view text) {
    size_t copied = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t* entity;
        switch (text[i]) {
        case u'"': entity = u"&quot;"; break;
        case u'&': entity = u"&amp;"; break;
        case u'\'': entity = u"&apos;"; break;
        case u'<': entity = u"&lt;"; break;
        case u'>': entity = u"&gt;"; break;
        default: continue;
        }
        out.append(text.data() + copied, i - copied);
        out.append(entity);
        copied = i + 1;
    }
    out.append(text.data() + copied, text.size() - copied);
}

void AppendEscaped(std::u16string& out, const std::optional<std::u16string>& text) {
    if (text) AppendEscaped(out, std::u16string_view(*text));
}

bool IsAllWhitespace(const char16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (!IsXmlSpace(text[i])) return false;
    }
    return true;
}

namespace {

// Index of the colon that splits a qualified name, or npos.
size_t SplittingColon(const std::u16string& name) {
    size_t colon = name.find(u':');
    if (colon == std::u16string::npos || colon + 1 == name.size()) return std::u16string::npos;
    return colon;
}

}  // namespace

std::optional<std::u16string> Prefix(const std::optional<std::u16string>& name) {
    if (!name) return std::nullopt;
    size_t colon = SplittingColon(*name);
    if (colon == std::u16string::npos) return std::u16string();
    return name->substr(0, colon);
}

std::optional<std::u16string> LocalName(const std::optional<std::u16string>& name) {
    if (!name) return std::nullopt;
    size_t colon = SplittingColon(*name);
    if (colon == std::u16string::npos) return *name;
    return name->substr(colon + 1);
}

}  // namespace Veltrane::Core::LegacyXml
