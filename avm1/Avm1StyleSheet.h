// TextField.StyleSheet of ActionScript 1/2 and its CSS reading. A style
// sheet keeps its styles twice: in the script-visible members `_css` (copies
// of the style objects) and `_styles` (their TextFormat objects), and
// natively in a SheetState (lower-cased name to text format) that text
// fields read through StylesOf. The CSS text parser is shared with the
// ActionScript 3 StyleSheet.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "avm1/Avm1Value.h"
#include "base/Dictionary.h"

namespace Veltrane::Display {
struct FlashTextFormat;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Function;
class Avm1Object;

struct Avm1CssRule {
    std::u16string selector;
    // (property, value) in block order; a repeated property replaced in place.
    std::vector<std::pair<std::u16string, std::u16string>> declarations;
};

class Avm1StyleSheetBuiltins {
public:
    struct SheetState {
        Dictionary<std::u16string, std::shared_ptr<Display::FlashTextFormat>> styles;
    };
    using StyleLookup = std::function<std::shared_ptr<Display::FlashTextFormat>(const std::u16string&)>;
    using LoadCompletion = std::function<void(bool success, const std::shared_ptr<std::vector<uint8_t>>& bytes)>;

    // TextField.StyleSheet on the TextField class (the TextField installer calls it).
    static void Install(Avm1Context* context, Avm1Object* textFieldClass);
    // A text field's style lookup: a fresh copy of the stored format of a
    // (lower-cased) name, or null; empty for objects without a sheet. It
    // shares the sheet's state, so later changes are seen through it.
    static StyleLookup StylesOf(Avm1Object* object);
    // transform(style): a TextFormat object, or null.
    static Avm1Value TransformStyle(Avm1Context* context, const std::vector<Avm1Value>& arguments);

    // Declarations all rules of one text may receive (each selector of a list
    // takes a copy of its block); past it the text fails to parse.
    static constexpr std::size_t MaxCssDeclarations = std::size_t{1} << 20;
    // CSS text into rules; false when any part fails (then `rules` is unspecified).
    static bool ParseCss(const std::u16string& text, std::vector<Avm1CssRule>& rules);
    // "font-size" to "fontSize".
    static std::u16string CamelCaseProperty(const std::u16string& name);
    // "a, sans-serif" to "a,_sans".
    static std::u16string MapFontFamilies(const std::u16string& text);
    // Leading sign and decimal digits after white space; NaN without digits.
    static double ParseCssNumber(const std::u16string& text);
    // Trimmed hexadecimal digits of at most 32 bits.
    static bool ParseHexDigits(const char16_t* characters, std::size_t count, uint32_t& value);
    // A length member: absent or falsy gives none; unparsable text gives 0.
    static std::optional<double> ReadCssLength(Avm1Object* style, Avm1Context* context, const std::u16string& name);

    // Sends a GET request for a style sheet file (the networking builtins
    // install it); the completion runs later on the script thread. The
    // request must keep `keepAlive` alive until it completes. Null: load
    // answers false.
    static inline bool (*sendDataRequest)(Avm1Context* context, const std::u16string& url, Display::MovieClip* base,
                                          Avm1Object* keepAlive, LoadCompletion completion) = nullptr;
};

}  // namespace Veltrane::Avm1
