// The ActionScript 1/2 Color class: a Color object names a target clip (a
// clip or a path, resolved anew at every call) and reads and writes that
// clip's colour transform.
#pragma once

#include "avm1/Avm1Value.h"

namespace Veltrane::Avm1 {

class Avm1Context;

class Avm1ColorBuiltins {
public:
    static void Install(Avm1Context* context);
    // getRGB of an offset (a fraction of 255): the rounded channel value.
    static double OffsetToChannel(float offset);
};

}  // namespace Veltrane::Avm1
