#include "tags/SwfSoundCharacter.h"

namespace Veltrane::Tags {

SwfSoundCharacter::~SwfSoundCharacter() = default;

}  // namespace Veltrane::Tags
