// Font characters (DefineFont to DefineFont4) and their glyphs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Dictionary.h"
#include "base/TwipsRect.h"
#include "tags/SwfCharacter.h"

namespace Veltrane::Tags {

struct SwfShapeData;

// One glyph outline in glyph units (EmSize per em).
struct SwfGlyph {
    SwfGlyph();
    ~SwfGlyph();

    std::shared_ptr<SwfShapeData> Shape;  // never null
    std::int32_t Advance = 0;
    Types::TwipsRect Bounds;
};

class SwfFontCharacter : public SwfCharacter {
public:
    ~SwfFontCharacter() override;

    std::u16string FontName;
    std::optional<std::u16string> LookupName;
    std::vector<std::u16string> InfoNames;
    bool Bold = false;
    bool Italic = false;
    bool OwnStyle = false;
    bool LookupBold = false;
    bool LookupItalic = false;
    bool SmallText = false;
    std::uint8_t LanguageCode = 0;
    std::vector<std::shared_ptr<SwfGlyph>> Glyphs;
    Dictionary<std::uint32_t, std::uint32_t> CodeTable;
    bool HasLayout = false;
    std::int16_t Ascent = 0;
    std::int16_t Descent = 0;
    std::int16_t Leading = 0;
    // Key: first code << 32 | second code.
    Dictionary<std::uint64_t, std::int16_t> Kerning;
    float EmSize = 0.0f;
    bool IsCff = false;
    SwfBuffer CffData;

    static std::uint64_t KerningKey(std::uint32_t first, std::uint32_t second) {
        return (static_cast<std::uint64_t>(first) << 32) | second;
    }
};

}  // namespace Veltrane::Tags
