// The ActionScript 1/2 MovieClip class: timeline, depth, removal, hit test,
// drag and load-progress members of MovieClip.prototype, the drawing methods
// and the MovieClip constructor.
#pragma once

#include <cstdint>
#include <vector>

#include "avm1/Avm1Value.h"

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Context;

class Avm1MovieClipBuiltins {
public:
    static void Install(Avm1Context* context);

    // gotoAndPlay / gotoAndStop: frame numbers, labels and "path:label".
    static void GotoFrame(Display::MovieClip* clip, const Avm1Value& frame, bool stop, Avm1Context* context);
    // swapDepths with a depth or a sibling.
    static void SwapDepths(Display::MovieClip* clip, const Avm1Value& target, Avm1Context* context);
    // removeMovieClip and the remove action: true when removed (or deferred).
    static bool RemoveClip(Display::DisplayObject* object, int32_t swfVersion);
    static bool HitTest(Display::MovieClip* clip, const std::vector<Avm1Value>& arguments, Avm1Context* context);
    // attachBitmap: a bitmap object over a BitmapData's pixels at a script depth.
    static bool AttachBitmap(Display::MovieClip* clip, const std::vector<Avm1Value>& arguments, Avm1Context* context);
    static void StartDrag(Display::DisplayObject* object, const std::vector<Avm1Value>& arguments,
                          Avm1Context* context);
};

}  // namespace Veltrane::Avm1
