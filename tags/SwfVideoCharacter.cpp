#include "tags/SwfVideoCharacter.h"

namespace Veltrane::Tags {

SwfVideoCharacter::~SwfVideoCharacter() = default;

}  // namespace Veltrane::Tags
