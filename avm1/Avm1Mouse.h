// The global Mouse object: showing and hiding the pointer, and the listener
// list that mouse events are broadcast to.
#pragma once

#include <cstdint>

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1KeyInput;

namespace Avm1RuntimeBuiltins {

// Mouse in the current builtin set; nothing without an input source.
void InstallMouse(Avm1Context* context, Avm1KeyInput* input);

// The argument of "onMouseWheel" for a wheel delta: rounded half to even,
// and -1 or 1 by the sign when that rounds to 0.
double WheelBroadcastDelta(double delta);

}  // namespace Avm1RuntimeBuiltins

}  // namespace Veltrane::Avm1
