#include "tags/SwfButtonCharacter.h"

#include "tags/SwfSoundCharacter.h"

namespace Veltrane::Tags {

SwfButtonCharacter::~SwfButtonCharacter() = default;

}  // namespace Veltrane::Tags
