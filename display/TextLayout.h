#pragma once

#include <memory>

namespace Veltrane::Tags {
class SwfFontCharacter;
}

namespace Veltrane::Display {

// Line breaking and measuring of text fields.
class TextLayout {
public:
    // The font of fields drawn with device fonts: one shared reference that
    // never holds a font.
    static const std::shared_ptr<Tags::SwfFontCharacter>& EmptyFontRef();
};

} // namespace Veltrane::Display
