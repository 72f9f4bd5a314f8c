// The 22 members of flash.geom.Rectangle.prototype. A rectangle is a plain
// object with "x", "y", "width" and "height"; edge and corner accessors keep
// the opposite edge where it was.
#include <algorithm>
#include <cmath>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using Args = std::vector<Avm1Value>;

namespace {

// Smaller / larger of two numbers, NaN when either is NaN.
double MinOf(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::min(a, b); }
double MaxOf(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b); }

void Inflate(Avm1Context* c, const Avm1Value& self, double dx, double dy) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr) return;
    const double x = G::GeometryNumber(c, G::DirectRead(c, object, u"x"));
    const double y = G::GeometryNumber(c, G::DirectRead(c, object, u"y"));
    const double width = G::GeometryNumber(c, G::DirectRead(c, object, u"width"));
    const double height = G::GeometryNumber(c, G::DirectRead(c, object, u"height"));
    G::SetRectangleFields(object, x - dx, y - dy, width + 2 * dx, height + 2 * dy);
}

void Offset(Avm1Context* c, const Avm1Value& self, double dx, double dy) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr) return;
    G::AssignNumber(object, u"x", G::GeometryNumber(c, G::DirectRead(c, object, u"x")) + dx);
    G::AssignNumber(object, u"y", G::GeometryNumber(c, G::DirectRead(c, object, u"y")) + dy);
}

// Moving the left (or top) edge: the size grows by the distance moved.
void SetLeadingEdge(Avm1Context* c, Avm1Object* self, const Avm1Value& v, const char16_t* position,
                    const char16_t* size) {
    const Avm1Value s = G::MemberOf(c, Avm1Value::Object(self), size);
    const double p = G::NumberOf(c, G::MemberOf(c, Avm1Value::Object(self), position));
    G::Assign(self, size, G::ScriptAdd(c, s, Avm1Value::Number(p - G::NumberOf(c, v))), c);
    G::Assign(self, position, v, c);
}

void SetTrailingEdge(Avm1Context* c, Avm1Object* self, const Avm1Value& v, const char16_t* position,
                     const char16_t* size) {
    const double edge = G::NumberOf(c, v);
    G::Assign(self, size, Avm1Value::Number(edge - G::NumberOf(c, G::DirectRead(c, self, position))), c);
}

}  // namespace

void G::InstallRectangleMembers(Avm1Context* context, Avm1Object* proto, Avm1Object* pointPrototype) {
    AddMethod(
        proto, u"clone",
        [proto](Avm1Context* c, const Avm1Value& self, const Args&) {
            Avm1Object* made = Avm1Object::Create();
            made->SetPrototype(proto);
            made->ReserveSlots(4);
            for (const std::u16string& name : RectangleNames()) Assign(made, name, MemberOf(c, self, name), c);
            return Avm1Value::Object(made);
        },
        context);
    AddMethod(
        proto, u"setEmpty",
        [](Avm1Context*, const Avm1Value& self, const Args&) {
            SetRectangleFields(self.AsObject(), 0, 0, 0, 0);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"isEmpty",
        [](Avm1Context* c, const Avm1Value& self, const Args&) {
            const Avm1Value w = ScriptLess(c, Avm1Value::Number(0), MemberOf(c, self, u"width"));
            if (!Truth(c, w)) return Avm1Value::Boolean(true);
            const Avm1Value h = ScriptLess(c, Avm1Value::Number(0), MemberOf(c, self, u"height"));
            return Avm1Value::Boolean(!Truth(c, h));
        },
        context);

    auto sumGetter = [context](const char16_t* position, const char16_t* size) {
        return [context, position, size](Avm1Object* self) {
            return ScriptAdd(context, DirectRead(context, self, position), DirectRead(context, self, size));
        };
    };
    auto plainGetter = [context](const char16_t* name) {
        return [context, name](Avm1Object* self) { return DirectRead(context, self, name); };
    };
    DefineHiddenAccessor(
        proto, u"left", plainGetter(u"x"),
        [context](Avm1Object* self, const Avm1Value& v) { SetLeadingEdge(context, self, v, u"x", u"width"); }, context);
    DefineHiddenAccessor(
        proto, u"right", sumGetter(u"x", u"width"),
        [context](Avm1Object* self, const Avm1Value& v) { SetTrailingEdge(context, self, v, u"x", u"width"); },
        context);
    DefineHiddenAccessor(
        proto, u"top", plainGetter(u"y"),
        [context](Avm1Object* self, const Avm1Value& v) { SetLeadingEdge(context, self, v, u"y", u"height"); },
        context);
    DefineHiddenAccessor(
        proto, u"bottom", sumGetter(u"y", u"height"),
        [context](Avm1Object* self, const Avm1Value& v) { SetTrailingEdge(context, self, v, u"y", u"height"); },
        context);

    Avm1Accessor* topLeft = proto->DefineNativeAccessor(
        u"topLeft",
        [context, pointPrototype](Avm1Object* self) {
            return Avm1Value::Object(
                CreatePoint(pointPrototype, DirectRead(context, self, u"x"), DirectRead(context, self, u"y")));
        },
        [context](Avm1Object* self, const Avm1Value& p) {
            const Avm1Value me = Avm1Value::Object(self);
            const Avm1Value px = MemberOf(context, p, u"x");
            const Avm1Value py = MemberOf(context, p, u"y");
            const Avm1Value w = MemberOf(context, me, u"width");
            const Avm1Value x = MemberOf(context, me, u"x");
            Assign(self, u"width",
                   ScriptAdd(context, w, Avm1Value::Number(NumberOf(context, x) - NumberOf(context, px))), context);
            const Avm1Value h = MemberOf(context, me, u"height");
            const Avm1Value y = MemberOf(context, me, u"y");
            Assign(self, u"height",
                   ScriptAdd(context, h, Avm1Value::Number(NumberOf(context, y) - NumberOf(context, py))), context);
            Assign(self, u"x", px, context);
            Assign(self, u"y", py, context);
        },
        context);
    proto->SetMemberFlags(u"topLeft", DontEnum, 0, context);
    Avm1Accessor* bottomRight = proto->DefineNativeAccessor(
        u"bottomRight",
        [context, pointPrototype](Avm1Object* self) {
            const Avm1Value x =
                ScriptAdd(context, DirectRead(context, self, u"x"), DirectRead(context, self, u"width"));
            const Avm1Value y =
                ScriptAdd(context, DirectRead(context, self, u"y"), DirectRead(context, self, u"height"));
            return Avm1Value::Object(CreatePoint(pointPrototype, x, y));
        },
        [context](Avm1Object* self, const Avm1Value& p) {
            const double px = NumberOf(context, MemberOf(context, p, u"x"));
            Assign(self, u"width", Avm1Value::Number(px - NumberOf(context, DirectRead(context, self, u"x"))), context);
            const double py = NumberOf(context, MemberOf(context, p, u"y"));
            Assign(self, u"height", Avm1Value::Number(py - NumberOf(context, DirectRead(context, self, u"y"))),
                   context);
        },
        context);
    proto->SetMemberFlags(u"bottomRight", DontEnum, 0, context);
    Avm1Accessor* size = proto->DefineNativeAccessor(
        u"size",
        [context, pointPrototype](Avm1Object* self) {
            return Avm1Value::Object(
                CreatePoint(pointPrototype, DirectRead(context, self, u"width"), DirectRead(context, self, u"height")));
        },
        [context](Avm1Object* self, const Avm1Value& p) {
            Avm1Object* point = p.AsObject();
            Assign(self, u"width", point != nullptr ? DirectRead(context, point, u"x") : Avm1Value(), context);
            Assign(self, u"height", point != nullptr ? DirectRead(context, point, u"y") : Avm1Value(), context);
        },
        context);
    proto->SetMemberFlags(u"size", DontEnum, 0, context);
    for (Avm1Accessor* accessor : {topLeft, bottomRight, size}) {
        if (accessor != nullptr) accessor->retained.push_back(pointPrototype);
    }

    AddMethod(
        proto, u"inflate",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            const double dx = NumberOf(c, ArgumentAt(arguments, 0));
            const double dy = NumberOf(c, ArgumentAt(arguments, 1));
            Inflate(c, self, dx, dy);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"inflatePoint",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            double dx = 0, dy = 0;
            ReadPointCoordinates(ArgumentAt(arguments, 0).AsObject(), c, dx, dy);
            Inflate(c, self, dx, dy);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"offset",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            const double dx = NumberOf(c, ArgumentAt(arguments, 0));
            const double dy = NumberOf(c, ArgumentAt(arguments, 1));
            Offset(c, self, dx, dy);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"offsetPoint",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            double dx = 0, dy = 0;
            ReadPointCoordinates(ArgumentAt(arguments, 0).AsObject(), c, dx, dy);
            Offset(c, self, dx, dy);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"contains",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            const Avm1Value x = ArgumentAt(arguments, 0), y = ArgumentAt(arguments, 1);
            return RectangleContains(
                c, [x] { return x; }, [y] { return y; }, self);
        },
        context);
    AddMethod(
        proto, u"containsPoint",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            const Avm1Value p = ArgumentAt(arguments, 0);
            return RectangleContains(
                c, [c, p] { return MemberOf(c, p, u"x"); }, [c, p] { return MemberOf(c, p, u"y"); }, self);
        },
        context);
    AddMethod(
        proto, u"containsRectangle",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* r = ArgumentAt(arguments, 0).AsObject();
            if (r == nullptr) return Avm1Value();
            double l0, t0, r0, b0, l1, t1, r1, b1;
            ReadRectangleEdges(self.AsObject(), c, l0, t0, r0, b0);
            ReadRectangleEdges(r, c, l1, t1, r1, b1);
            if (std::isnan(l1) || std::isnan(t1) || std::isnan(r1) || std::isnan(b1)) return Avm1Value();
            return Avm1Value::Boolean(l1 >= l0 && t1 >= t0 && r1 <= r0 && b1 <= b0);
        },
        context);
    AddMethod(
        proto, u"intersects",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* r = ArgumentAt(arguments, 0).AsObject();
            if (r == nullptr) return Avm1Value::Boolean(false);
            double l0, t0, r0, b0, l1, t1, r1, b1;
            ReadRectangleEdges(self.AsObject(), c, l0, t0, r0, b0);
            ReadRectangleEdges(r, c, l1, t1, r1, b1);
            return Avm1Value::Boolean(r1 > l0 && r0 > l1 && b1 > t0 && b0 > t1);
        },
        context);
    AddMethod(
        proto, u"intersection",
        [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* r = ArgumentAt(arguments, 0).AsObject();
            double l0, t0, r0, b0, l1, t1, r1, b1;
            ReadRectangleEdges(self.AsObject(), c, l0, t0, r0, b0);
            ReadRectangleEdges(r, c, l1, t1, r1, b1);
            const double left = MaxOf(l0, l1), top = MaxOf(t0, t1), right = MinOf(r0, r1), bottom = MinOf(b0, b1);
            if (r == nullptr || std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom) ||
                top >= bottom || left >= right) {
                return Avm1Value::Object(CreateRectangle(proto, 0, 0, 0, 0));
            }
            return Avm1Value::Object(CreateRectangle(proto, left, top, right - left, bottom - top));
        },
        context);
    AddMethod(
        proto, u"union",
        [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            double l0, t0, r0, b0, l1, t1, r1, b1;
            ReadRectangleEdges(self.AsObject(), c, l0, t0, r0, b0);
            ReadRectangleEdges(ArgumentAt(arguments, 0).AsObject(), c, l1, t1, r1, b1);
            const double left = MinOf(l0, l1), top = MinOf(t0, t1), right = MaxOf(r0, r1), bottom = MaxOf(b0, b1);
            return Avm1Value::Object(CreateRectangle(proto, left, top, right - left, bottom - top));
        },
        context);
    AddMethod(
        proto, u"equals",
        [proto](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* r = ArgumentAt(arguments, 0).AsObject();
            // The walk is bounded: a chain closed through native links cannot spin.
            if (r == nullptr || !InheritsFrom(r, proto, Avm1Object::PrototypeWalkBudget))
                return Avm1Value::Boolean(false);
            Avm1Object* me = self.AsObject();
            if (me == nullptr) return Avm1Value::Boolean(false);
            for (const std::u16string& name : RectangleNames()) {
                if (!Avm1Value::StrictEquals(DirectRead(c, me, name), DirectRead(c, r, name)))
                    return Avm1Value::Boolean(false);
            }
            return Avm1Value::Boolean(true);
        },
        context);
    AddMethod(
        proto, u"toString",
        [](Avm1Context* c, const Avm1Value& self, const Args&) {
            return Avm1Value::FromString(FormatMembers(self.AsObject(), RectangleNames(), c, &RectangleLabels()));
        },
        context);
    for (const char16_t* name : {u"clone", u"intersection", u"union", u"equals"})
        RetainForMethod(proto, name, proto, context);
}

}  // namespace Veltrane::Avm1
