#include "tags/SwfMorphShapeCharacter.h"

namespace Veltrane::Tags {

SwfMorphShapeCharacter::~SwfMorphShapeCharacter() = default;

}  // namespace Veltrane::Tags
