// flash.geom.Point: a plain object with "x" and "y"; the natives read and
// write those members at call time and never check that `this` is a Point.
#include <cmath>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using Args = std::vector<Avm1Value>;

Avm1Function* G::InstallPoint(Avm1Context* context, Avm1Object* proto) {
    Avm1Function* point =
        Constructor(u"Point", proto, context, [](Avm1Context* callContext, Avm1Object* object, const Args& arguments) {
            if (arguments.empty()) {
                object->SetMember(u"y", Avm1Value::Number(0), callContext);
                object->SetMember(u"x", Avm1Value::Number(0), callContext);
                return;
            }
            object->SetMember(u"x", arguments[0], callContext);
            object->SetMember(u"y", ArgumentAt(arguments, 1), callContext);
        });

    AddMethod(
        proto, u"clone",
        [proto](Avm1Context* c, const Avm1Value& self, const Args&) {
            const Avm1Value x = MemberOf(c, self, u"x");
            const Avm1Value y = MemberOf(c, self, u"y");
            return Avm1Value::Object(CreatePoint(proto, x, y));
        },
        context);
    AddMethod(
        proto, u"offset",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* object = self.AsObject();
            if (object == nullptr) return Avm1Value();
            Assign(object, u"x", ScriptAdd(c, MemberOf(c, self, u"x"), ArgumentAt(arguments, 0)), c);
            Assign(object, u"y", ScriptAdd(c, MemberOf(c, self, u"y"), ArgumentAt(arguments, 1)), c);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"add",
        [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            const Avm1Value v = ArgumentAt(arguments, 0);
            const Avm1Value tx = MemberOf(c, self, u"x");
            const Avm1Value vx = MemberOf(c, v, u"x");
            const Avm1Value x = ScriptAdd(c, tx, vx);
            const Avm1Value ty = MemberOf(c, self, u"y");
            const Avm1Value vy = MemberOf(c, v, u"y");
            const Avm1Value y = ScriptAdd(c, ty, vy);
            return Avm1Value::Object(CreatePoint(proto, x, y));
        },
        context);
    AddMethod(
        proto, u"subtract",
        [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            const Avm1Value v = ArgumentAt(arguments, 0);
            const double tx = NumberOf(c, MemberOf(c, self, u"x"));
            const double vx = NumberOf(c, MemberOf(c, v, u"x"));
            const double ty = NumberOf(c, MemberOf(c, self, u"y"));
            const double vy = NumberOf(c, MemberOf(c, v, u"y"));
            return Avm1Value::Object(CreatePoint(proto, Avm1Value::Number(tx - vx), Avm1Value::Number(ty - vy)));
        },
        context);
    AddMethod(
        proto, u"equals",
        [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            const Avm1Value v = ArgumentAt(arguments, 0);
            Avm1Object* other = v.AsObject();
            if (other == nullptr || !InheritsFrom(other, proto, kPrototypeWalkLimit)) return Avm1Value::Boolean(false);
            if (!Avm1Value::LooseEquals(MemberOf(c, self, u"x"), MemberOf(c, v, u"x"), c))
                return Avm1Value::Boolean(false);
            return Avm1Value::Boolean(Avm1Value::LooseEquals(MemberOf(c, self, u"y"), MemberOf(c, v, u"y"), c));
        },
        context);
    proto->DefineNativeAccessor(
        u"length",
        [context](Avm1Object* self) {
            if (self == nullptr) return Avm1Value::Number(std::nan(""));
            const double x = GeometryNumber(context, DirectRead(context, self, u"x"));
            const double y = GeometryNumber(context, DirectRead(context, self, u"y"));
            return Avm1Value::Number(std::sqrt(x * x + y * y));
        },
        nullptr, context);
    proto->SetMemberFlags(u"length", DontEnum, 0, context);
    AddMethod(
        proto, u"normalize",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            const double length = NumberOf(c, MemberOf(c, self, u"length"));
            if (!(length > 0)) return Avm1Value();
            const double s = NumberOf(c, ArgumentAt(arguments, 0));
            Avm1Object* object = self.AsObject();
            if (object == nullptr) return Avm1Value();
            const double f = s / length;
            Assign(object, u"x", Avm1Value::Number(NumberOf(c, MemberOf(c, self, u"x")) * f), c);
            Assign(object, u"y", Avm1Value::Number(NumberOf(c, MemberOf(c, self, u"y")) * f), c);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"toString",
        [](Avm1Context* c, const Avm1Value& self, const Args&) {
            return Avm1Value::FromString(FormatMembers(self.AsObject(), PointNames(), c));
        },
        context);

    AddMethod(
        point, u"distance",
        [](Avm1Context* c, const Avm1Value&, const Args& arguments) {
            Avm1Object* first = ArgumentAt(arguments, 0).AsObject();
            if (first == nullptr) return Avm1Value();
            auto* subtract = dynamic_cast<Avm1Function*>(DirectRead(c, first, u"subtract").AsObject());
            if (subtract == nullptr) return Avm1Value();
            const Avm1Value r =
                subtract->InvokeAsScriptFrame(c, Avm1Value::Object(first), {ArgumentAt(arguments, 1)}, 1);
            if (Avm1Object* result = r.AsObject()) return DirectRead(c, result, u"length");
            return Avm1Value();
        },
        context);
    AddMethod(
        point, u"polar",
        [proto](Avm1Context* c, const Avm1Value&, const Args& arguments) {
            const double length = NumberOf(c, ArgumentAt(arguments, 0));
            const double angle = NumberOf(c, ArgumentAt(arguments, 1));
            return Avm1Value::Object(CreatePointFromNumbers(proto, length * std::cos(angle), length * std::sin(angle)));
        },
        context);
    AddMethod(
        point, u"interpolate",
        [proto](Avm1Context* c, const Avm1Value&, const Args& arguments) {
            const Avm1Value a = ArgumentAt(arguments, 0), b = ArgumentAt(arguments, 1), f = ArgumentAt(arguments, 2);
            const Avm1Value x = InterpolateMember(c, a, b, f, u"x");
            const Avm1Value y = InterpolateMember(c, a, b, f, u"y");
            return Avm1Value::Object(CreatePoint(proto, x, y));
        },
        context);
    for (const char16_t* name : {u"clone", u"add", u"subtract", u"equals"})
        RetainForMethod(proto, name, proto, context);
    for (const char16_t* name : {u"polar", u"interpolate"}) RetainForMethod(point, name, proto, context);
    return point;
}

}  // namespace Veltrane::Avm1
