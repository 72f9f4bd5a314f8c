#pragma once

#include "display/FlashTextFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Veltrane::Display {

// Style-sheet lookup of a text field: a lower-case tag name, or "." and a
// lower-case class name, to a format or null. Empty means no style sheet.
using TextStyleResolver = std::function<std::shared_ptr<FlashTextFormat>(const std::u16string&)>;

// One tag of text-field markup.
struct HtmlTag {
    std::u16string name; // lower case
    bool isClosing = false;
    bool isSelfClosing = false;
    // Present for opening tags: pairs in source order, names as written,
    // values without their quotes and not yet decoded.
    std::optional<std::vector<std::pair<std::u16string, std::u16string>>> attributes;
};

// The text-field operations that work on plain text, runs and HTML.
class TextFieldObject {
public:
    // Markup tokenizer. Reads the construct at the '<' at |start|. False ends
    // the readable markup; on true |tag| is empty for comments, CDATA,
    // processing instructions and declarations.
    static bool ReadHtmlTag(const std::u16string& text, std::size_t start, std::size_t& next,
                            std::unique_ptr<HtmlTag>& tag);
    // The first attribute of that name (case ignored), with its character
    // references decoded.
    static std::optional<std::u16string> GetHtmlAttribute(const HtmlTag& tag, const std::u16string& name);
    static std::u16string DecodeHtmlEntities(const std::u16string& segment);
    static std::optional<std::u16string> LookupHtmlEntity(const char16_t* name, std::size_t length);

    // Attribute values.
    static void ReadFontAttributes(const HtmlTag& tag, FlashTextFormat& format, std::int32_t swfVersion);
    static void ReadTextFormatAttributes(const HtmlTag& tag, FlashTextFormat& format);
    static std::optional<double> ParseNumberAttribute(const std::u16string& value);

    // HTML text to plain text (CR between paragraphs) and runs.
    static void ParseHtmlText(const std::u16string& html, const std::shared_ptr<FlashTextFormat>& baseFormat,
                              const TextStyleResolver& styles, bool multiline, bool condenseWhite,
                              std::int32_t swfVersion, std::u16string& outText,
                              std::vector<FlashTextRun>& outRuns);

    // Plain text and runs back to the upper-case HTML dialect.
    static std::u16string WriteHtmlText(const std::u16string& text, const std::vector<FlashTextRun>& runs);

    static std::u16string CollapseWhiteSpace(const std::u16string& segment);
    static std::u16string NewlinesToReturns(const std::u16string& segment);
};

} // namespace Veltrane::Display
