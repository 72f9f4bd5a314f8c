// The ActionScript 1/2 Selection object: the keyboard focus of the stage
// and the text selection of the focused field. Its installer also
// subscribes the builtin set to the stage's focus changes, so that every
// change (by script or by the user) raises onKillFocus/onSetFocus and the
// listeners' onSetFocus.
#pragma once

#include <vector>

#include "avm1/Avm1Value.h"

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Avm1 {

class Avm1Context;

class Avm1SelectionBuiltins {
public:
    // The root installer's Selection step, after TextField.
    static void InstallSelection(Avm1Context* context);

    static Avm1Value GetFocus(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments);
    static Avm1Value SetFocus(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments);
    static Avm1Value SetSelection(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments);
    static Avm1Value GetBeginIndex(Avm1Context* context, const Avm1Value& self,
                                   const std::vector<Avm1Value>& arguments);
    static Avm1Value GetEndIndex(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments);
    static Avm1Value GetCaretIndex(Avm1Context* context, const Avm1Value& self,
                                   const std::vector<Avm1Value>& arguments);

    // A focus target: a clip or display-object script object, or a target
    // path relative to the running frame's clip (else the root).
    static Display::DisplayObject* ResolveFocusTarget(Avm1Context* context, const Avm1Value& target);
};

}  // namespace Veltrane::Avm1
