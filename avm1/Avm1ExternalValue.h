// The ExternalInterface value is the runtime's; script code names it here.
#pragma once

#include "core/SwfExternalValue.h"

namespace Veltrane::Avm1 {

using Core::SwfExternalKind;
using Core::SwfExternalValue;

}  // namespace Veltrane::Avm1
