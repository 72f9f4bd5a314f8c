// The ActionScript 1/2 Button class: its default members, "getDepth", the
// deferred "tabIndex" property and the Button constructor.
#pragma once

namespace Veltrane::Avm1 {

class Avm1Context;

class Avm1ButtonBuiltins {
public:
    static void Install(Avm1Context* context);
};

}  // namespace Veltrane::Avm1
