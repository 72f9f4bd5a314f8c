#include "tags/SwfTextCharacter.h"

namespace Veltrane::Tags {

SwfTextCharacter::~SwfTextCharacter() = default;
SwfEditTextCharacter::~SwfEditTextCharacter() = default;

}  // namespace Veltrane::Tags
