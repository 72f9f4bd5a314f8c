// The global Stage object of ActionScript 1/2: stage size, scale mode,
// alignment, menu switch and display state, and the onResize and
// onFullScreen broadcasts to its listeners.
#pragma once

#include <cstdint>
#include <string>

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Object;

class Avm1StageBuiltins {
public:
    // onFullScreen broadcasts nest at most this deep: a listener that flips
    // the display state again cannot recurse without end.
    static constexpr int32_t kMaxFullScreenNesting = 8;

    // Makes the Stage object of the current builtin set and subscribes its resize broadcast.
    static void Install(Avm1Context* context);
    // 0 show all, 1 no border, 2 exact fit, 3 no scale, ignoring letter case.
    static int32_t ParseScaleMode(const std::u16string& text);
    static const char16_t* ScaleModeName(int32_t code);
};

}  // namespace Veltrane::Avm1
