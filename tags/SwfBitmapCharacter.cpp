#include "tags/SwfBitmapCharacter.h"

namespace Veltrane::Tags {

SwfBitmapCharacter::~SwfBitmapCharacter() = default;

}  // namespace Veltrane::Tags
