#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Tags {
class SwfFontCharacter;
}

namespace Veltrane::Display {

class TextFieldObject;

// One laid-out line of a text field; horizontal values in twips.
struct TextLineRecord {
    std::int32_t start = 0;
    // end inside a paragraph; after the paragraph's CR or LF on its last line.
    std::int32_t nextStart = 0;
    std::int32_t end = 0;
    // Visible width (trailing spaces excluded) plus bullet offset and block indent.
    float rightEdge = 0;
    float startX = 0;
    // Width of start..end, trailing spaces included.
    float fullWidth = 0;
    float fontSize = 0;
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    // Whole twips added after each space of a justified line.
    float justifyGap = 0;
};

using FontRef = std::shared_ptr<Tags::SwfFontCharacter>;

// Device-font measuring, installed by the font layer. Until it is installed
// (or when it answers NaN / false) device text is measured by estimate.
struct DeviceFontHooks {
    // Advance in pixels of |ch| kerned toward |next| (-1 none) at |sizePixels|; NaN when unknown.
    double (*measureCharAdvance)(const TextFieldObject& field, const std::u16string& fontName, bool bold, bool italic,
                                 char32_t ch, std::int32_t next, double sizePixels) = nullptr;
    // Ascent and descent of the first available face of |family| as fractions of the size.
    bool (*faceMetrics)(const TextFieldObject& field, const std::u16string& family, bool bold, bool italic,
                        double& ascentFraction, double& descentFraction) = nullptr;
    // Lays a device-font field out with the field's provider, reporting through
    // TextFieldObject::SetLayoutMetrics; false when it could not.
    bool (*layoutField)(TextFieldObject& field) = nullptr;
};

// Line breaking and measuring of text fields. Every operation is a pure
// function of its inputs and of the field and font values it reads; the
// renderers and the script text metrics use the same advances, so every
// place that measures field text agrees to the twip.
class TextLayout {
public:
    // The font of fields drawn with device fonts: one shared reference that
    // never holds a font.
    static const std::shared_ptr<Tags::SwfFontCharacter>& EmptyFontRef();

    static DeviceFontHooks deviceFontHooks;

    static std::vector<TextLineRecord> BreakLines(const TextFieldObject& field, const std::u16string& text,
                                                  float availableWidth);
    static float NextTabStop(const TextFieldObject& field, const std::vector<std::int32_t>* tabStops, float x);
    static bool CanBreakAt(const std::u16string& text, std::size_t index);
    static bool IsUsable(const Tags::SwfFontCharacter* font);
    static float GlyphAdvance(const TextFieldObject& field, const Tags::SwfFontCharacter& font, char16_t ch,
                              std::int32_t next, float size);
    static float EstimateAdvance(const TextFieldObject& field, char16_t ch);
    static float FieldCharAdvance(const TextFieldObject& field, char16_t ch, std::int32_t next);
    static float RunCharAdvance(const TextFieldObject& field, char16_t ch, std::int32_t next, float size);
    static float AdvanceAt(const TextFieldObject& field, const std::u16string& text, const std::vector<FontRef>* fonts,
                           const std::vector<float>* sizes, std::size_t index, std::size_t length);
    static float SpacedDeviceAdvance(const TextFieldObject& field, float advance);
    static void LineMetrics(const TextFieldObject& field, const std::u16string& text, const std::vector<FontRef>* fonts,
                            const std::vector<float>* sizes, const std::vector<float>* leading, std::int32_t start,
                            std::int32_t end, float& ascent, float& descent, float& lineLeading);
    static void FontMetricsAt(const TextFieldObject& field, const Tags::SwfFontCharacter* font, float size,
                              float& ascent, float& descent);
    static bool FontAscentDescent(const TextFieldObject& field, const Tags::SwfFontCharacter* font,
                                  std::int32_t& ascent, std::int32_t& descent);
    static float AlignedExtent(const TextFieldObject& field, const std::vector<float>& widths,
                               const std::vector<float>& xs, float available);
    static float SnapRightEdge(bool snap, float x, float scale);

    // The field's own font: the embedded one with embedFonts, else none.
    static const Tags::SwfFontCharacter* FieldFont(const TextFieldObject& field);
};

}  // namespace Veltrane::Display
