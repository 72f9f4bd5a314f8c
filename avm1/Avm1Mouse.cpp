#include "avm1/Avm1Mouse.h"

#include <cmath>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Key.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RuntimeBuiltins.h"

namespace Veltrane::Avm1 {

void Avm1RuntimeBuiltins::InstallMouse(Avm1Context* context, Avm1KeyInput* input) {
    if (context == nullptr || input == nullptr) return;
    Avm1Object* mouse = Avm1Object::Create();
    if (context->GetObjectPrototype() != nullptr) mouse->SetPrototype(context->GetObjectPrototype());
    // Both answer whether the pointer was visible before the call; players 10
    // and later answer the opposite.
    auto visibility = [input](bool visible) -> Avm1NativeMethod {
        return [input, visible](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>&) {
            const bool was = input->IsMouseVisible();
            input->SetMouseVisible(visible);
            const bool player10 = context != nullptr && context->playerVersion >= 10;
            return Avm1Value::Number(was != player10 ? 1 : 0);
        };
    };
    AddNativeMethod(mouse, u"hide", visibility(false), context);
    AddNativeMethod(mouse, u"show", visibility(true), context);
    if (context->playerVersion >= 10) {
        for (const char16_t* name : {u"setTrailer", u"setTrailerPosition", u"setTrailerMode"}) {
            AddNativeMethod(
                mouse, name, [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value(); },
                context);
        }
    }
    InitializeBroadcaster(mouse, context, false);
    GateBroadcasterMembers(mouse, context);
    mouse->SetMemberFlags(u"__proto__", ReadOnly, 0, context);
    context->GetGlobal()->SetMember(u"Mouse", Avm1Value::Object(mouse), context);
}

double Avm1RuntimeBuiltins::WheelBroadcastDelta(double delta) {
    const double rounded = std::nearbyint(delta);
    if (rounded == 0 && delta != 0 && !std::isnan(delta)) return delta < 0 ? -1 : 1;
    return rounded;
}

}  // namespace Veltrane::Avm1
