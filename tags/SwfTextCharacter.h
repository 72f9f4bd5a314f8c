// Static text (DefineText/2) and edit text (DefineEditText) characters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Color32.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"
#include "tags/SwfCharacter.h"

namespace Veltrane::Tags {

struct SwfTextRecord {
    bool HasFont = false;
    std::uint16_t FontId = 0;
    bool HasColor = false;
    Types::Color32 Color{0, 0, 0, 255};
    bool HasXOffset = false;
    std::int32_t XOffset = 0;
    bool HasYOffset = false;
    std::int32_t YOffset = 0;
    std::uint32_t TextHeight = 240;
    // Glyph index in the low 32 bits, signed advance in the high 32 bits.
    std::vector<std::uint64_t> Glyphs;
};

class SwfTextCharacter : public SwfCharacter {
public:
    ~SwfTextCharacter() override;

    Types::TwipsRect Bounds;
    Types::Matrix2D Matrix;
    std::vector<std::shared_ptr<SwfTextRecord>> Records;
    bool UseFlashType = false;
    std::uint8_t GridFit = 1;
    float Thickness = 0;
    float Sharpness = 0;
    bool HasAlpha = false;
};

class SwfEditTextCharacter : public SwfCharacter {
public:
    ~SwfEditTextCharacter() override;

    Types::TwipsRect Bounds;
    bool UseFlashType = false;
    std::uint8_t GridFit = 1;
    float Thickness = 0;
    float Sharpness = 0;
    bool WordWrap = false;
    bool Multiline = false;
    bool Password = false;
    bool ReadOnly = false;
    bool AutoSize = false;
    bool NoSelect = false;
    bool Border = false;
    bool WasStatic = false;
    bool Html = false;
    bool UseOutlines = false;
    bool HasFont = false;
    std::uint16_t FontId = 0;
    std::uint32_t FontHeight = 240;
    std::optional<std::u16string> FontClass;
    bool HasTextColor = false;
    Types::Color32 TextColor{0, 0, 0, 255};
    bool HasMaxLength = false;
    std::uint32_t MaxLength = 0;
    bool HasLayout = false;
    std::uint8_t Align = 0;
    std::uint32_t LeftMargin = 0;
    std::uint32_t RightMargin = 0;
    std::int32_t Indent = 0;
    std::int32_t Leading = 0;
    std::optional<std::u16string> VariableName;
    std::u16string InitialText;
};

}  // namespace Veltrane::Tags
