#include "avm1/Avm1ColorBuiltins.h"

#include <cmath>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1Object.h"
#include "display/DisplayObject.h"

namespace Veltrane::Avm1 {

namespace Avm1ColorBuiltinsDetail {

using Args = std::vector<Avm1Value>;

// The integer part wrapped into a signed 16-bit value, as the player stores
// transform components.
double WrapToInt16(double number) {
    const auto whole = static_cast<int64_t>(std::trunc(number));
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xFFFFu));
}

// Finite numbers only: larger magnitudes than int64 wrap through fmod first.
double Component(double number) {
    if (!std::isfinite(number)) return 0;
    return WrapToInt16(std::fmod(std::trunc(number), 65536.0));
}

double ChannelValue(float offset) {
    const double x = static_cast<double>(offset) * 255.0;
    const double e = std::max(std::fabs(x) * 2e-7, 0.001);
    return x >= 0 ? std::trunc(x + e) : std::trunc(x - e);
}

int32_t ChannelInt(float offset) {
    const double value = ChannelValue(offset);
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

double MultiplierPercent(float multiplier) {
    const double m = static_cast<double>(multiplier) * 256.0;
    return (multiplier >= 0 ? std::trunc(m + 0.001) : std::trunc(m - 0.001)) / 256.0 * 100.0;
}

Avm1Value SetRgb(Avm1Context* context, const Avm1Value& self, const Args& arguments) {
    Display::DisplayObject* target = Avm1DisplayBuiltins::ResolveColorTarget(self, context);
    if (target == nullptr) return Avm1Value();
    const auto c = static_cast<uint32_t>(Avm1Value::ToInt32(Avm1DisplayMembers::Argument(arguments, 0), context));
    Types::ColorTransform ct = target->colorTransform;
    ct.redMultiplier = 0;
    ct.greenMultiplier = 0;
    ct.blueMultiplier = 0;
    ct.redOffset = static_cast<float>((c >> 16) & 255u) / 255.0f;
    ct.greenOffset = static_cast<float>((c >> 8) & 255u) / 255.0f;
    ct.blueOffset = static_cast<float>(c & 255u) / 255.0f;
    target->scriptTransformed = 1;
    target->SetColorTransform(ct);
    return Avm1Value();
}

Avm1Value GetRgb(Avm1Context* context, const Avm1Value& self, const Args&) {
    Display::DisplayObject* target = Avm1DisplayBuiltins::ResolveColorTarget(self, context);
    if (target == nullptr) return Avm1Value();
    const Types::ColorTransform& ct = target->colorTransform;
    // Signed 32-bit arithmetic of the player, done without overflow: offsets
    // beyond a byte spill into the neighbouring channels.
    const auto r = static_cast<uint32_t>(ChannelInt(ct.redOffset));
    const auto g = static_cast<uint32_t>(ChannelInt(ct.greenOffset));
    const auto b = static_cast<uint32_t>(ChannelInt(ct.blueOffset));
    return Avm1Value::Number(static_cast<int32_t>((r << 16) | (g << 8) | b));
}

Avm1Value SetTransform(Avm1Context* context, const Avm1Value& self, const Args& arguments) {
    Display::DisplayObject* target = Avm1DisplayBuiltins::ResolveColorTarget(self, context);
    Avm1Object* values = Avm1DisplayMembers::Argument(arguments, 0).AsObject();
    if (target == nullptr || values == nullptr) return Avm1Value();
    Types::ColorTransform ct = target->colorTransform;
    target->scriptTransformed = 1;
    struct Key {
        const char16_t* name;
        float Types::ColorTransform::*field;
        bool multiplier;
    };
    static const Key keys[] = {
        {u"ra", &Types::ColorTransform::redMultiplier, true},  {u"ga", &Types::ColorTransform::greenMultiplier, true},
        {u"ba", &Types::ColorTransform::blueMultiplier, true}, {u"aa", &Types::ColorTransform::alphaMultiplier, true},
        {u"rb", &Types::ColorTransform::redOffset, false},     {u"gb", &Types::ColorTransform::greenOffset, false},
        {u"bb", &Types::ColorTransform::blueOffset, false},    {u"ab", &Types::ColorTransform::alphaOffset, false},
    };
    for (const Key& key : keys) {
        if (!values->HasOwnMember(key.name, context)) continue;
        const double number = Avm1DisplayMembers::ToNumber(values->GetMember(key.name, context), context);
        if (key.multiplier) {
            ct.*key.field = static_cast<float>(Component(number * 256.0 / 100.0) / 256.0);
        } else {
            ct.*key.field = static_cast<float>(Component(number) / 255.0);
        }
    }
    target->SetColorTransform(ct);
    return Avm1Value();
}

Avm1Value GetTransform(Avm1Context* context, const Avm1Value& self, const Args&) {
    Display::DisplayObject* target = Avm1DisplayBuiltins::ResolveColorTarget(self, context);
    if (target == nullptr) return Avm1Value();
    const Types::ColorTransform& ct = target->colorTransform;
    Avm1Object* result = Avm1Object::Create();
    result->SetPrototype(context->GetObjectPrototype());
    result->SetMember(u"ra", Avm1Value::Number(MultiplierPercent(ct.redMultiplier)), context);
    result->SetMember(u"ga", Avm1Value::Number(MultiplierPercent(ct.greenMultiplier)), context);
    result->SetMember(u"ba", Avm1Value::Number(MultiplierPercent(ct.blueMultiplier)), context);
    result->SetMember(u"aa", Avm1Value::Number(MultiplierPercent(ct.alphaMultiplier)), context);
    result->SetMember(u"rb", Avm1Value::Number(ChannelValue(ct.redOffset)), context);
    result->SetMember(u"gb", Avm1Value::Number(ChannelValue(ct.greenOffset)), context);
    result->SetMember(u"bb", Avm1Value::Number(ChannelValue(ct.blueOffset)), context);
    result->SetMember(u"ab", Avm1Value::Number(ChannelValue(ct.alphaOffset)), context);
    return Avm1Value::Object(result);
}

}  // namespace Avm1ColorBuiltinsDetail

double Avm1ColorBuiltins::OffsetToChannel(float offset) { return Avm1ColorBuiltinsDetail::ChannelValue(offset); }

void Avm1ColorBuiltins::Install(Avm1Context* context) {
    namespace D = Avm1ColorBuiltinsDetail;
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context->GetObjectPrototype());
    Avm1DisplayBuiltins::AddMethod(prototype, u"setRGB", D::SetRgb, context, 0);
    Avm1DisplayBuiltins::AddMethod(prototype, u"getRGB", D::GetRgb, context, 0);
    Avm1DisplayBuiltins::AddMethod(prototype, u"setTransform", D::SetTransform, context, 0);
    Avm1DisplayBuiltins::AddMethod(prototype, u"getTransform", D::GetTransform, context, 0);
    Avm1Function* constructor = Avm1DisplayBuiltins::Constructor(
        u"Color", prototype, context, [](Avm1Context* c, Avm1Object* object, const D::Args& arguments) {
            object->SetMember(u"target", Avm1DisplayMembers::Argument(arguments, 0), c);
            object->SetMemberFlags(u"target", DontEnum | DontDelete | ReadOnly, 0, c);
            object->SetMemberFlags(u"__proto__", ReadOnly, 0, c);
            object->SetMemberFlags(u"__constructor__", DontDelete | ReadOnly, 0, c);
        });
    context->GetGlobal()->SetMember(u"Color", Avm1Value::Object(constructor), context);
}

}  // namespace Veltrane::Avm1
