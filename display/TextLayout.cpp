#include "display/TextLayout.h"

namespace Veltrane::Display {

const std::shared_ptr<Tags::SwfFontCharacter>& TextLayout::EmptyFontRef()
{
    static const std::shared_ptr<Tags::SwfFontCharacter> none;
    return none;
}

} // namespace Veltrane::Display
