#include "avm1/Avm1StyleSheet.h"

#include <cmath>
#include <unordered_map>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1TextFormat.h"
#include "base/Char.h"
#include "base/GcWeakTable.h"
#include "base/SwfCaseMapping.h"
#include "display/FlashTextFormat.h"

namespace Veltrane::Avm1 {

namespace Avm1StyleSheetDetail {

using V = Avm1Value;
using Args = std::vector<V>;
using SheetPointer = std::shared_ptr<Avm1StyleSheetBuiltins::SheetState>;

GcWeakTable<Avm1Object, SheetPointer>& SheetTable() {
    static GcWeakTable<Avm1Object, SheetPointer> table;
    return table;
}

std::u16string SheetText(const V& value, Avm1Context* context) {
    return value.IsString() ? V::AsString(value) : V::ToString(value, context);
}

bool IsCssSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The CSS reader: one pass, positions into the text.
class CssReader {
public:
    explicit CssReader(const std::u16string& text) : text_(text) {}

    bool Run(std::vector<Avm1CssRule>& rules) {
        while (true) {
            Skip();
            if (AtEnd()) return true;
            std::vector<std::u16string> selectors;
            if (!ReadSelectors(selectors)) return false;
            std::vector<std::pair<std::u16string, std::u16string>> declarations;
            if (!ReadBlock(declarations)) return false;
            for (const std::u16string& selector : selectors) {
                // Every selector of a list gets its own copy: a long list before a long
                // block would multiply, so the copies are budgeted.
                copied_ += declarations.size() + 1;
                if (copied_ > Avm1StyleSheetBuiltins::MaxCssDeclarations) return false;
                auto [existing, added] = ruleIndex_.try_emplace(selector, rules.size());
                if (added) {
                    rules.push_back({selector, declarations});
                } else {
                    rules[existing->second].declarations = declarations;
                }
            }
        }
    }

private:
    bool AtEnd() const { return position_ >= text_.size(); }

    // Spaces and comments; an unclosed comment runs to the end.
    void Skip() {
        while (!AtEnd()) {
            if (IsCssSpace(text_[position_])) {
                ++position_;
            } else if (text_.compare(position_, 2, u"/*") == 0) {
                const std::size_t close = text_.find(u"*/", position_ + 2);
                position_ = close == std::u16string::npos ? text_.size() : close + 2;
            } else {
                return;
            }
        }
    }

    bool ReadSelectors(std::vector<std::u16string>& selectors) {
        while (true) {
            Skip();
            const std::size_t start = position_;
            while (!AtEnd() && text_[position_] != u'{' && text_[position_] != u',' && !IsCssSpace(text_[position_])) {
                ++position_;
            }
            if (position_ > start) selectors.push_back(text_.substr(start, position_ - start));
            Skip();
            if (AtEnd()) return false;
            const char16_t c = text_[position_++];
            if (c == u',') continue;
            if (c != u'{') return false;
            if (selectors.empty()) selectors.emplace_back();
            return true;
        }
    }

    void Store(std::vector<std::pair<std::u16string, std::u16string>>& declarations, std::u16string name,
               std::u16string value) {
        if (declarations.empty()) propertyIndex_.clear();
        auto [existing, added] = propertyIndex_.try_emplace(name, declarations.size());
        if (added) {
            declarations.emplace_back(std::move(name), std::move(value));
        } else {
            declarations[existing->second].second = std::move(value);
        }
    }

    static std::u16string CutAtLine(const std::u16string& value) {
        const std::size_t line = value.find_first_of(u"\r\n");
        return line == std::u16string::npos ? value : value.substr(0, line);
    }

    bool ReadBlock(std::vector<std::pair<std::u16string, std::u16string>>& declarations) {
        while (true) {
            Skip();
            if (AtEnd()) return true;
            if (text_[position_] == u'}') {
                ++position_;
                return true;
            }
            const std::size_t start = position_;
            while (!AtEnd() && text_[position_] != u':' && !IsCssSpace(text_[position_])) ++position_;
            std::u16string name = text_.substr(start, position_ - start);
            const std::size_t nameEnd = position_;
            Skip();
            if (position_ > nameEnd && !AtEnd()) {
                if (text_[position_] != u':') return false;
                name = text_.substr(start, position_ - start);
            }
            if (AtEnd() || text_[position_] != u':') return false;
            ++position_;
            Skip();
            const std::size_t valueStart = position_;
            const std::size_t stop = text_.find_first_of(u";:}", valueStart);
            if (stop == std::u16string::npos) return false;
            std::size_t end = stop;
            if (text_[stop] == u':') {
                const std::size_t line = text_.find_first_of(u"\r\n", valueStart);
                if (line != std::u16string::npos) {
                    Store(declarations, std::move(name), text_.substr(valueStart, line - valueStart));
                    position_ = line + 1;
                    Skip();
                    if (AtEnd()) return true;
                    continue;
                }
                end = text_.find_first_of(u";}", valueStart);
                if (end == std::u16string::npos) return false;
            }
            std::u16string value = text_.substr(valueStart, end - valueStart);
            position_ = end + 1;
            if (text_[end] == u'}') {
                Store(declarations, std::move(name), CutAtLine(value));
                return true;
            }
            Store(declarations, std::move(name), std::move(value));
            Skip();
            if (AtEnd()) return true;
        }
    }

    const std::u16string& text_;
    std::size_t position_ = 0;
    std::size_t copied_ = 0;
    std::unordered_map<std::u16string, std::size_t> ruleIndex_;
    // Properties of the block being read, by name.
    std::unordered_map<std::u16string, std::size_t> propertyIndex_;
};

// Null never; booleans and numbers unless 0 or NaN; objects; strings by the version's rule.
bool Gate(const V& value, Avm1Context* context) { return V::ToBoolean(value, context); }

double ClampedInteger(double number) {
    if (!std::isfinite(number)) return 0;
    return std::trunc(std::clamp(number, -2147483648.0, 2147483647.0));
}

std::shared_ptr<Display::FlashTextFormat> Transform(Avm1Object* style, Avm1Context* context) {
    auto format = Display::FlashTextFormat::WithDisplayBlock();
    format->kerning = false;
    if (style == nullptr) return format;
    auto read = [style, context](const char16_t* name) { return style->GetMember(name, context); };
    const V color = read(u"color");
    if (color.IsString()) {
        const std::u16string& text = V::AsString(color);
        uint32_t rgb = 0;
        if (text.size() == 7 && text[0] == u'#' && Avm1StyleSheetBuiltins::ParseHexDigits(text.data() + 1, 6, rgb)) {
            format->color = static_cast<int32_t>(rgb & 0xFFFFFF);
        }
    }
    const V display = read(u"display");
    if (!display.IsUndefined()) {
        const std::u16string text = SheetText(display, context);
        format->display = text == u"none" || text == u"inline" ? text : u"block";
    }
    const V family = read(u"fontFamily");
    if (Gate(family, context)) format->font = Avm1StyleSheetBuiltins::MapFontFamilies(SheetText(family, context));
    const V size = read(u"fontSize");
    if (!size.IsUndefined()) {
        const double number = Avm1StyleSheetBuiltins::ParseCssNumber(SheetText(size, context));
        if (number > 0) format->size = number;
    }
    const std::u16string fontStyle = SheetText(read(u"fontStyle"), context);
    if (fontStyle == u"normal" || fontStyle == u"italic") format->italic = fontStyle == u"italic";
    const std::u16string weight = SheetText(read(u"fontWeight"), context);
    if (weight == u"normal" || weight == u"bold") format->bold = weight == u"bold";
    const V kerning = read(u"kerning");
    if (!kerning.IsUndefined()) {
        if (kerning.IsString() && V::AsString(kerning) == u"true") {
            format->kerning = true;
        } else {
            const double number = Avm1StyleSheetBuiltins::ParseCssNumber(SheetText(kerning, context));
            format->kerning = std::isfinite(number) && ClampedInteger(number) != 0;
        }
    }
    if (auto leading = Avm1StyleSheetBuiltins::ReadCssLength(style, context, u"leading")) format->leading = *leading;
    const V spacing = read(u"letterSpacing");
    if (Gate(spacing, context)) {
        format->letterSpacing = Avm1StyleSheetBuiltins::ParseCssNumber(SheetText(spacing, context));
    }
    if (auto left = Avm1StyleSheetBuiltins::ReadCssLength(style, context, u"marginLeft")) {
        format->leftMargin = std::max(0.0, *left);
    }
    if (auto right = Avm1StyleSheetBuiltins::ReadCssLength(style, context, u"marginRight")) {
        format->rightMargin = std::max(0.0, *right);
    }
    if (auto indent = Avm1StyleSheetBuiltins::ReadCssLength(style, context, u"textIndent")) format->indent = *indent;
    const V align = read(u"textAlign");
    if (!align.IsUndefined()) {
        const std::u16string text = Types::SwfCaseMapping::ToLowerCase(SheetText(align, context));
        if (text == u"left" || text == u"center" || text == u"right" || text == u"justify") format->align = text;
    }
    const V decoration = read(u"textDecoration");
    if (!decoration.IsUndefined()) {
        const std::u16string text = SheetText(decoration, context);
        if (text == u"none" || text == u"underline") format->underline = text == u"underline";
    }
    return format;
}

// A new plain object with the values the source's enumerated names read; null for non-objects.
V CopyStyle(const V& style, Avm1Context* context) {
    Avm1Object* source = style.AsObject();
    if (source == nullptr) return V::Null();
    Avm1Object* copy = Avm1Object::Create();
    copy->SetPrototype(context->GetObjectPrototype());
    for (const std::u16string& name : source->GetEnumerableNames(context)) {
        copy->SetMember(name, source->GetMember(name, context), context);
    }
    return V::Object(copy);
}

Avm1Object* MapMember(Avm1Object* sheet, const char16_t* name, Avm1Context* context) {
    Avm1Object* map = sheet->GetMember(name, context).AsObject();
    if (map != nullptr) return map;
    map = context->CreateArray(0);
    sheet->SetMember(name, V::Object(map), context);
    return map;
}

V CallHandler(Avm1Context* context, Avm1Object* object, const std::u16string& name, const Args& arguments) {
    auto* function = dynamic_cast<Avm1Function*>(object->GetMember(name, context).AsObject());
    return function != nullptr ? function->InvokeAsScriptFrame(context, V::Object(object), arguments) : V();
}

void SetStyle(Avm1Context* context, Avm1Object* sheet, const std::u16string& name, const V& style) {
    Avm1Object* css = MapMember(sheet, u"_css", context);
    Avm1Object* styles = MapMember(sheet, u"_styles", context);
    css->SetMember(name, CopyStyle(style, context), context);
    const V result = CallHandler(context, sheet, u"transform", {CopyStyle(style, context)});
    styles->SetMember(name, result, context);
    SheetPointer* state = SheetTable().Find(sheet);
    if (state == nullptr) return;
    if (auto format = Avm1TextFormatNative::FormatOf(result.AsObject())) {
        (*state)->styles.Set(Types::SwfCaseMapping::ToLowerCase(name),
                             std::make_shared<Display::FlashTextFormat>(*format));
    }
}

V Argument(const Args& args, std::size_t index) { return index < args.size() ? args[index] : V(); }

void DefineSheetMethod(Avm1Object* prototype, const std::u16string& name, Avm1NativeMethod native,
                       Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    context->InitializeFunctionObject(function);
    prototype->SetMember(name, V::Object(function), context);
    prototype->SetMemberFlags(name, DontEnum | DontDelete | ReadOnly, 0, context);
    prototype->SetMemberMinVersion(name, 7, context);
}

V ParseCssNative(Avm1Context* context, const V& self, const Args& args) {
    std::vector<Avm1CssRule> rules;
    if (!Avm1StyleSheetBuiltins::ParseCss(SheetText(Argument(args, 0), context), rules)) return V::Boolean(false);
    Avm1Object* sheet = self.AsObject();
    if (sheet == nullptr) return V::Boolean(true);
    for (const Avm1CssRule& rule : rules) {
        if (rule.selector.empty()) continue;
        Avm1Object* style = Avm1Object::Create();
        style->SetPrototype(context->GetObjectPrototype());
        for (const auto& [property, value] : rule.declarations) {
            if (property.empty()) continue;
            style->SetMember(Avm1StyleSheetBuiltins::CamelCaseProperty(property), V::FromString(value), context);
        }
        SetStyle(context, sheet, rule.selector, V::Object(style));
    }
    return V::Boolean(true);
}

}  // namespace Avm1StyleSheetDetail

bool Avm1StyleSheetBuiltins::ParseCss(const std::u16string& text, std::vector<Avm1CssRule>& rules) {
    return Avm1StyleSheetDetail::CssReader(text).Run(rules);
}

std::u16string Avm1StyleSheetBuiltins::CamelCaseProperty(const std::u16string& name) {
    if (name.find(u'-') == std::u16string::npos) return name;
    std::u16string result;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != u'-') {
            result += name[i];
            continue;
        }
        // The unit after a dropped "-" is upper-cased, even a second "-".
        if (i + 1 < name.size()) {
            const char16_t next = name[++i];
            result +=
                next >= u'a' && next <= u'z' ? static_cast<char16_t>(next - 32) : Types::SwfCaseMapping::ToUpper(next);
        }
    }
    return result;
}

std::u16string Avm1StyleSheetBuiltins::MapFontFamilies(const std::u16string& text) {
    std::u16string result;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(u',', start);
        if (comma == std::u16string::npos) comma = text.size();
        std::u16string item = text.substr(start, comma - start);
        item.erase(0,
                   item.find_first_not_of(u' ') == std::u16string::npos ? item.size() : item.find_first_not_of(u' '));
        if (item == u"mono") item = u"_typewriter";
        if (item == u"sans-serif") item = u"_sans";
        if (item == u"serif") item = u"_serif";
        if (!item.empty()) {
            if (!result.empty()) result += u',';
            result += item;
        }
        start = comma + 1;
    }
    return result;
}

double Avm1StyleSheetBuiltins::ParseCssNumber(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && Char::IsWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return std::nan("");
    double value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
    return negative ? -value : value;
}

bool Avm1StyleSheetBuiltins::ParseHexDigits(const char16_t* characters, std::size_t count, uint32_t& value) {
    std::size_t begin = 0;
    std::size_t end = count;
    while (begin < end && Char::IsWhiteSpace(characters[begin])) ++begin;
    while (end > begin && Char::IsWhiteSpace(characters[end - 1])) --end;
    if (begin == end || end - begin > 8) return false;
    uint32_t result = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const char16_t c = characters[i];
        uint32_t digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return false;
        }
        result = result << 4 | digit;
    }
    value = result;
    return true;
}

std::optional<double> Avm1StyleSheetBuiltins::ReadCssLength(Avm1Object* style, Avm1Context* context,
                                                            const std::u16string& name) {
    const Avm1Value value = style->GetMember(name, context);
    if (value.IsUndefined() || value.IsNull() || !Avm1StyleSheetDetail::Gate(value, context)) return std::nullopt;
    return Avm1StyleSheetDetail::ClampedInteger(ParseCssNumber(Avm1StyleSheetDetail::SheetText(value, context)));
}

Avm1Value Avm1StyleSheetBuiltins::TransformStyle(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (arguments.empty() || arguments[0].IsUndefined() || arguments[0].IsNull()) return Avm1Value::Null();
    auto format = Avm1StyleSheetDetail::Transform(arguments[0].AsObject(), context);
    Avm1Object* object = Avm1TextFormatNative::CreateObject(context, format);
    return object != nullptr ? Avm1Value::Object(object) : Avm1Value::Null();
}

Avm1StyleSheetBuiltins::StyleLookup Avm1StyleSheetBuiltins::StylesOf(Avm1Object* object) {
    Avm1StyleSheetDetail::SheetPointer* state = Avm1StyleSheetDetail::SheetTable().Find(object);
    if (state == nullptr) return {};
    return [sheet = *state](const std::u16string& name) -> std::shared_ptr<Display::FlashTextFormat> {
        const std::shared_ptr<Display::FlashTextFormat>* found =
            sheet->styles.Find(Types::SwfCaseMapping::ToLowerCase(name));
        return found != nullptr ? std::make_shared<Display::FlashTextFormat>(**found) : nullptr;
    };
}

void Avm1StyleSheetBuiltins::Install(Avm1Context* context, Avm1Object* textFieldClass) {
    using namespace Avm1StyleSheetDetail;
    if (textFieldClass == nullptr) return;
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context->GetObjectPrototype());
    DefineSheetMethod(
        prototype, u"setStyle",
        [](Avm1Context* c, const V& self, const Args& args) {
            if (Avm1Object* sheet = self.AsObject())
                SetStyle(c, sheet, SheetText(Argument(args, 0), c), Argument(args, 1));
            return V();
        },
        context);
    DefineSheetMethod(
        prototype, u"getStyle",
        [](Avm1Context* c, const V& self, const Args& args) -> V {
            Avm1Object* sheet = self.AsObject();
            Avm1Object* css = sheet != nullptr ? sheet->GetMember(u"_css", c).AsObject() : nullptr;
            if (css == nullptr) return V::Null();
            const V style = css->GetMember(SheetText(Argument(args, 0), c), c);
            return style.IsObject() ? CopyStyle(style, c) : V::Null();
        },
        context);
    DefineSheetMethod(
        prototype, u"getStyleNames",
        [](Avm1Context* c, const V& self, const Args&) {
            Avm1Array* names = c->CreateArray(0);
            Avm1Object* sheet = self.AsObject();
            if (Avm1Object* css = sheet != nullptr ? sheet->GetMember(u"_css", c).AsObject() : nullptr) {
                for (const std::u16string& name : css->GetEnumerableNames(c)) names->Push(V::FromString(name));
            }
            return V::Object(names);
        },
        context);
    DefineSheetMethod(
        prototype, u"clear",
        [](Avm1Context* c, const V& self, const Args&) {
            Avm1Object* sheet = self.AsObject();
            if (sheet == nullptr) return V();
            sheet->SetMember(u"_styles", V::Object(c->CreateArray(0)), c);
            sheet->SetMember(u"_css", V::Object(c->CreateArray(0)), c);
            if (SheetPointer* state = SheetTable().Find(sheet)) (*state)->styles.Clear();
            return V();
        },
        context);
    DefineSheetMethod(
        prototype, u"transform", [](Avm1Context* c, const V&, const Args& args) { return TransformStyle(c, args); },
        context);
    DefineSheetMethod(prototype, u"parseCSS", &ParseCssNative, context);
    DefineSheetMethod(prototype, u"parse", &ParseCssNative, context);
    DefineSheetMethod(
        prototype, u"load",
        [](Avm1Context* c, const V& self, const Args& args) {
            Avm1Object* sheet = self.AsObject();
            if (sheet == nullptr || args.empty() || sendDataRequest == nullptr) return V::Boolean(false);
            Display::MovieClip* base = c->CurrentTargetClip();
            const bool sent = sendDataRequest(
                c, SheetText(args[0], c), base, sheet,
                [c, sheet](bool success, const std::shared_ptr<std::vector<uint8_t>>& bytes) {
                    V outcome = V::Boolean(false);
                    if (success) outcome = CallHandler(c, sheet, u"parse", {V::FromString(c->DecodeLoadedText(bytes))});
                    CallHandler(c, sheet, u"onLoad", {outcome});
                });
            return V::Boolean(sent);
        },
        context);
    DefineSheetMethod(
        prototype, u"parseColor",
        [](Avm1Context* c, const V&, const Args& args) -> V {
            if (args.empty()) return V::Null();
            const std::u16string text = SheetText(args[0], c);
            if (text.size() != 7 || text[0] != u'#') return V::Null();
            for (std::size_t i = 1; i < 7; ++i) {
                const char16_t d = text[i];
                const bool hex = (d >= u'0' && d <= u'9') || (d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F');
                if (!hex) return V::Null();
            }
            uint32_t rgb = 0;
            ParseHexDigits(text.data() + 1, 6, rgb);
            return V::Number(rgb);
        },
        context);
    DefineSheetMethod(
        prototype, u"parseCSSFontFamily",
        [](Avm1Context* c, const V&, const Args& args) -> V {
            const V argument = Argument(args, 0);
            const std::u16string text = SheetText(argument, c);
            const std::u16string lower = Types::SwfCaseMapping::ToLowerCase(text);
            if (lower == u"sans-serif") return V::FromString(u"_sans");
            if (lower == u"serif") return V::FromString(u"_serif");
            if (lower == u"mono") return V::FromString(u"_typewriter");
            return argument.IsUndefined() ? V() : V::FromString(text);
        },
        context);

    Avm1Function* constructor = Avm1Function::CreateNative(false, [](Avm1Context*, const V& self, const Args&) -> V {
        Avm1Object* sheet = self.AsObject();
        if (sheet == nullptr) return V();
        if (!SheetTable().Contains(sheet)) {
            sheet->hasNativeDelegate = 1;
            sheet->hasPrimitiveValue = 1;
            SheetTable().Add(sheet, std::make_shared<Avm1StyleSheetBuiltins::SheetState>());
        }
        return self;
    });
    constructor->name = u"StyleSheet";
    context->InitializeFunctionObject(constructor);
    constructor->SetMember(u"prototype", V::Object(prototype), context);
    prototype->SetMember(u"constructor", V::Object(constructor), context);
    prototype->HideMember(u"constructor", context);
    textFieldClass->SetMember(u"StyleSheet", V::Object(constructor), context);
    textFieldClass->HideMember(u"StyleSheet", context);
    textFieldClass->SetMemberMinVersion(u"StyleSheet", 7, context);
}

}  // namespace Veltrane::Avm1
