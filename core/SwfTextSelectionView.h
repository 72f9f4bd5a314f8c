#pragma once

#include <cstdint>
#include <vector>

#include "base/Color32.h"

namespace Veltrane::Display {
class TextFieldObject;
}

namespace Veltrane::Core {

class SwfRuntime;

// A rectangle in the field's own pixels.
struct TextSelectionRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// What the renderers draw of a field's selection: highlight rectangles per
// line, the selected range and a one-pixel caret, in the field's pixels.
struct TextFieldSelectionView {
    std::vector<TextSelectionRect> rects;
    Types::Color32 highlightColor{0, 0, 0, 255};
    std::int32_t begin = 0;
    std::int32_t end = 0;
    bool caretPresent = false;
    TextSelectionRect caret;
    Types::Color32 caretColor{0, 0, 0, 255};
};

// The x of every insertion point of one laid-out line, in field pixels.
struct TextLineGeometry {
    std::int32_t start = 0;
    std::int32_t end = 0;        // the last drawn character's index + 1
    std::int32_t nextStart = 0;  // the following line's first index
    float top = 0;               // pixels, scroll applied
    float textHeight = 0;        // ascent + descent
    float fullHeight = 0;        // leading included
    std::vector<float> xs;       // end - start + 1 positions
    bool visible = true;         // false above the first visible line
};

// Lays the field out the way the movie renderer draws it and answers where
// its lines and characters are: every line, positions in field pixels with
// both scrolls applied.
std::vector<TextLineGeometry> MeasureTextFieldLines(Display::TextFieldObject& field);

// Fills |view|'s rectangles and caret for [begin, end) and a caret at
// |caret| (-1: none) shown when |showCaret|; everything clipped to the box.
void ComputeTextSelectionGeometry(Display::TextFieldObject& field, std::int32_t begin, std::int32_t end,
                                  std::int32_t caret, bool showCaret, TextFieldSelectionView& view);

// The index under a point in field pixels. By default the insertion index
// nearest the point on the line under it (the runtime's pointer selection);
// |strict| answers only a character whose box holds the point (links), else -1.
std::int32_t TextFieldCharIndexAtPoint(Display::TextFieldObject& field, float x, float y, bool strict = false);

// One per runtime (the renderer's provider holds it): builds the selection
// view of a field and keeps the caret's blink epoch on the runtime.
class SwfTextSelectionView {
public:
    // The field's view, or null when nothing of the selection shows. The
    // answer lives until the next call.
    const TextFieldSelectionView* Build(SwfRuntime& runtime, Display::TextFieldObject* field);

private:
    const SwfRuntime* lastRuntime_ = nullptr;
    const Display::TextFieldObject* lastField_ = nullptr;
    std::int32_t lastCaret_ = -1;
    std::int32_t lastLength_ = -1;
    TextFieldSelectionView view_;
};

}  // namespace Veltrane::Core
