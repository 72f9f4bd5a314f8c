#include "tags/SwfCharacter.h"

namespace Veltrane::Tags {

SwfCharacter::~SwfCharacter() = default;
SwfBinaryDataCharacter::~SwfBinaryDataCharacter() = default;

}  // namespace Veltrane::Tags
