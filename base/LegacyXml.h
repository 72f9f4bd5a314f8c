#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The forgiving XML text reader behind both script machines' older XML
// classes: one pass over UTF-16 text, events to a builder, a status number.
namespace Veltrane::Core::LegacyXml {

using Attribute = std::pair<std::u16string, std::u16string>;

class IBuilder {
public:
    virtual ~IBuilder() = default;
    // Character data between tags (entity-decoded, cdata false) or the raw
    // content of a CDATA section (cdata true).
    virtual void Text(const std::u16string& text, bool cdata) = 0;
    // Attribute values are entity-decoded, in source order, first of a name wins.
    virtual void StartElement(const std::u16string& name, const std::vector<Attribute>& attributes,
                              bool selfClosing) = 0;
    // The innermost open element ends; never called for a self-closing tag.
    virtual void EndElement() = 0;
    // The whole declaration from "<?" through "?>".
    virtual void XmlDeclaration(const std::u16string& text) = 0;
    // The whole declaration from "<!" through its closing ">".
    virtual void DocType(const std::u16string& text) = 0;
};

// Status numbers of Parse.
enum Status : int {
    kOk = 0,
    kUnterminatedCdata = -2,
    kUnterminatedProcessingInstruction = -3,
    kUnterminatedDeclaration = -4,
    kUnterminatedComment = -5,
    kMalformedTag = -6,
    kUnterminatedAttributeValue = -8,
    kMismatchedEndTag = -9,
    kUnmatchedEndTag = -10,
};

// Reads the text and reports what it meets to the builder; returns 0 or a
// negative status. Events reported before a failure stand.
int Parse(const char16_t* text, size_t length, IBuilder& builder);

// Appends the text with quotation mark, ampersand, apostrophe, "<" and ">"
// written as entities. An absent text appends nothing.
void AppendEscaped(std::u16string& out, std::u16string_view text);
void AppendEscaped(std::u16string& out, const std::optional<std::u16string>& text);

// True when every unit is tab, line feed, carriage return or space.
bool IsAllWhitespace(const char16_t* text, size_t length);

// The part before / after the first colon when that colon is not the last
// unit; otherwise the empty prefix and the whole name.
std::optional<std::u16string> Prefix(const std::optional<std::u16string>& name);
std::optional<std::u16string> LocalName(const std::optional<std::u16string>& name);

}  // namespace Veltrane::Core::LegacyXml
