// flash.geom.ColorTransform: eight channels in the object's native block,
// reached through accessors on the prototype.
#include <cmath>
#include <cstdint>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using Args = std::vector<Avm1Value>;

Avm1Function* G::InstallColorTransform(Avm1Context* context, Avm1Object*& protoOut) {
    Avm1Object* proto = Avm1Object::Create();
    proto->SetPrototype(context->GetObjectPrototype());
    protoOut = proto;
    Avm1Function* colorTransform =
        Constructor(u"ColorTransform", proto, context, [](Avm1Context* c, Avm1Object* object, const Args& arguments) {
            double values[8] = {1, 1, 1, 1, 0, 0, 0, 0};
            if (arguments.size() >= 8) {
                for (std::size_t i = 0; i < 8; ++i) values[i] = NumberOf(c, arguments[i]);
            }
            double* store = ChannelStore(object, true);
            for (std::size_t i = 0; i < 8; ++i) store[i] = values[i];
        });

    for (const std::u16string& name : ColorChannelNames()) {
        const int32_t index = ColorTransformChannelIndex(name);
        proto->DefineNativeAccessor(
            name,
            [index](Avm1Object* self) {
                const double* store = ChannelStore(self, false);
                return store != nullptr ? Avm1Value::Number(store[index]) : Avm1Value();
            },
            [index, context](Avm1Object* self, const Avm1Value& value) {
                if (!HasChannelStore(self)) return;
                const double number = NumberOf(context, value);
                ChannelStore(self, false)[index] = number;
            },
            context);
    }
    proto->DefineNativeAccessor(
        u"rgb",
        [context](Avm1Object* self) {
            if (!HasChannelStore(self)) return Avm1Value();
            const int32_t r = Avm1Value::ToInt32(DirectRead(context, self, u"redOffset"), context);
            const int32_t g = Avm1Value::ToInt32(DirectRead(context, self, u"greenOffset"), context);
            const int32_t b = Avm1Value::ToInt32(DirectRead(context, self, u"blueOffset"), context);
            const uint32_t packed =
                (static_cast<uint32_t>(r) << 16) + (static_cast<uint32_t>(g) << 8) + static_cast<uint32_t>(b);
            return Avm1Value::Number(static_cast<double>(packed));
        },
        [context](Avm1Object* self, const Avm1Value& value) {
            const int32_t v = Avm1Value::ToInt32(value, context);
            if (self == nullptr) return;
            AssignNumber(self, u"redMultiplier", 0);
            AssignNumber(self, u"greenMultiplier", 0);
            AssignNumber(self, u"blueMultiplier", 0);
            AssignNumber(self, u"redOffset", (v >> 16) & 255);
            AssignNumber(self, u"greenOffset", (v >> 8) & 255);
            AssignNumber(self, u"blueOffset", v & 255);
        },
        context);
    AddEnumerableMethod(
        proto, u"concat",
        [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* me = self.AsObject();
            Avm1Object* second = ArgumentAt(arguments, 0).AsObject();
            // The class test walks a bounded number of links.
            if (me == nullptr || second == nullptr || !InheritsFrom(second, proto, kPrototypeWalkLimit))
                return Avm1Value();
            static const char16_t* const kMultipliers[4] = {u"redMultiplier", u"greenMultiplier", u"blueMultiplier",
                                                            u"alphaMultiplier"};
            static const char16_t* const kOffsets[4] = {u"redOffset", u"greenOffset", u"blueOffset", u"alphaOffset"};
            double multipliers[4];
            for (int i = 0; i < 4; ++i) multipliers[i] = ZeroDefaultNumber(c, DirectRead(c, me, kMultipliers[i]));
            for (int i = 0; i < 4; ++i) {
                const double other = ZeroDefaultNumber(c, DirectRead(c, second, kOffsets[i]));
                const double own = ZeroDefaultNumber(c, DirectRead(c, me, kOffsets[i]));
                AssignNumber(me, kOffsets[i], other * multipliers[i] + own);
            }
            for (int i = 0; i < 4; ++i) {
                const double other = ZeroDefaultNumber(c, DirectRead(c, second, kMultipliers[i]));
                AssignNumber(me, kMultipliers[i], multipliers[i] * other);
            }
            return Avm1Value();
        },
        context);
    RetainForMethod(proto, u"concat", proto, context);
    AddEnumerableMethod(
        proto, u"toString",
        [](Avm1Context* c, const Avm1Value& self, const Args&) {
            static const std::vector<std::u16string> kOrder = {
                u"redMultiplier", u"greenMultiplier", u"blueMultiplier", u"alphaMultiplier",
                u"redOffset",     u"greenOffset",     u"blueOffset",     u"alphaOffset"};
            return Avm1Value::FromString(FormatMembers(self.AsObject(), kOrder, c));
        },
        context);
    MakeMembersEnumerable(proto, context);
    return colorTransform;
}

}  // namespace Veltrane::Avm1
