#include "tags/SwfFontCharacter.h"

#include "tags/SwfShapeData.h"

namespace Veltrane::Tags {

// An empty glyph: a fresh shape, no advance, empty bounds.
SwfGlyph::SwfGlyph() : Shape(std::make_shared<SwfShapeData>()), Bounds(Types::kEmptyTwipsRect) {}

SwfGlyph::~SwfGlyph() = default;

SwfFontCharacter::~SwfFontCharacter() = default;

}  // namespace Veltrane::Tags
