// flash.geom.Matrix: six ordinary members a, b, c, d, tx, ty worked through
// the object model at call time, so any object carrying them serves.
#include <cmath>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using Args = std::vector<Avm1Value>;

namespace {

bool HasMethod(Avm1Context* c, const Avm1Value& self, const char16_t* name) {
    return dynamic_cast<Avm1Function*>(G::MemberOf(c, self, name).AsObject()) != nullptr;
}

// The number of a value, or `fallback` for a missing or undefined argument.
double ArgumentNumber(Avm1Context* c, const Args& arguments, std::size_t index, double fallback) {
    const Avm1Value value = G::ArgumentAt(arguments, index);
    return value.IsUndefined() ? fallback : G::NumberOf(c, value);
}

struct Six {
    double a, b, c, d, tx, ty;
};

Six ReadSix(Avm1Context* c, Avm1Object* object, double (*convert)(Avm1Context*, const Avm1Value&)) {
    if (object == nullptr) {
        const double n = std::nan("");
        return {n, n, n, n, n, n};
    }
    Six m{};
    m.a = convert(c, G::DirectRead(c, object, u"a"));
    m.b = convert(c, G::DirectRead(c, object, u"b"));
    m.c = convert(c, G::DirectRead(c, object, u"c"));
    m.d = convert(c, G::DirectRead(c, object, u"d"));
    m.tx = convert(c, G::DirectRead(c, object, u"tx"));
    m.ty = convert(c, G::DirectRead(c, object, u"ty"));
    return m;
}

Avm1Value TransformPoint(Avm1Context* c, const Avm1Value& self, const Args& arguments, Avm1Object* pointPrototype,
                         bool translate) {
    double x = std::nan(""), y = std::nan("");
    if (Avm1Object* point = G::ArgumentAt(arguments, 0).AsObject()) {
        x = G::GeometryNumber(c, G::DirectRead(c, point, u"x"));
        y = G::GeometryNumber(c, G::DirectRead(c, point, u"y"));
    }
    double a = std::nan(""), cc = a, tx = a, b = a, d = a, ty = a;
    if (Avm1Object* m = self.AsObject()) {
        a = G::GeometryNumber(c, G::DirectRead(c, m, u"a"));
        cc = G::GeometryNumber(c, G::DirectRead(c, m, u"c"));
        if (translate) tx = G::GeometryNumber(c, G::DirectRead(c, m, u"tx"));
        b = G::GeometryNumber(c, G::DirectRead(c, m, u"b"));
        d = G::GeometryNumber(c, G::DirectRead(c, m, u"d"));
        if (translate) ty = G::GeometryNumber(c, G::DirectRead(c, m, u"ty"));
    }
    double px = cc * y + a * x, py = d * y + b * x;
    if (translate) {
        px += tx;
        py += ty;
    }
    return Avm1Value::Object(G::CreatePointFromNumbers(pointPrototype, px, py));
}

void SetBox(Avm1Object* object, double sx, double sy, double cosine, double sine, bool zeroRotation) {
    G::AssignNumber(object, u"a", sx * cosine);
    G::AssignNumber(object, u"b", zeroRotation ? 0.0 : sy * sine);
    G::AssignNumber(object, u"c", zeroRotation ? 0.0 : sx * -sine);
    G::AssignNumber(object, u"d", sy * cosine);
}

}  // namespace

Avm1Function* G::InstallMatrix(Avm1Context* context, Avm1Object* pointPrototype) {
    Avm1Object* proto = Avm1Object::Create();
    proto->SetPrototype(context->GetObjectPrototype());
    Avm1Function* matrix =
        Constructor(u"Matrix", proto, context, [](Avm1Context* c, Avm1Object* object, const Args& arguments) {
            if (arguments.empty()) {
                if (CallScriptOverride(c, object, u"identity")) return;
                const std::pair<const char16_t*, double> order[] = {{u"d", 1}, {u"a", 1},  {u"c", 0},
                                                                    {u"b", 0}, {u"ty", 0}, {u"tx", 0}};
                for (const auto& [name, value] : order) object->SetMember(name, Avm1Value::Number(value), c);
                return;
            }
            const auto& names = MatrixNames();
            for (std::size_t i = 0; i < names.size(); ++i) object->SetMember(names[i], ArgumentAt(arguments, i), c);
        });

    AddMethod(
        proto, u"toString",
        [](Avm1Context* c, const Avm1Value& self, const Args&) {
            return Avm1Value::FromString(FormatMembers(self.AsObject(), MatrixNames(), c));
        },
        context);
    AddMethod(
        proto, u"identity",
        [](Avm1Context*, const Avm1Value& self, const Args&) {
            SetMatrixFields(self.AsObject(), 1, 0, 0, 1, 0, 0);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"clone",
        [proto](Avm1Context* c, const Avm1Value& self, const Args&) {
            return Avm1Value::Object(CloneMatrixObject(self.AsObject(), proto, c));
        },
        context);
    AddMethod(
        proto, u"translate",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* object = self.AsObject();
            const char16_t* names[2] = {u"tx", u"ty"};
            for (std::size_t i = 0; i < 2; ++i) {
                const double old = object != nullptr ? ZeroDefaultNumber(c, DirectRead(c, object, names[i])) : 0;
                const double delta = ZeroDefaultNumber(c, ArgumentAt(arguments, i));
                if (object != nullptr) AssignNumber(object, names[i], old + delta);
            }
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"scale",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (!HasMethod(c, self, u"concat")) return Avm1Value();
            const double sx = ArgumentNumber(c, arguments, 0, 1);
            const double sy = ArgumentNumber(c, arguments, 1, 1);
            Avm1Object* object = self.AsObject();
            if (object == nullptr) return Avm1Value();
            const std::pair<const char16_t*, double> order[] = {{u"a", sx}, {u"c", sx}, {u"tx", sx},
                                                                {u"b", sy}, {u"d", sy}, {u"ty", sy}};
            for (const auto& [name, factor] : order)
                AssignNumber(object, name, ZeroDefaultNumber(c, DirectRead(c, object, name)) * factor);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"rotate",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (!HasMethod(c, self, u"concat")) return Avm1Value();
            const double angle = ArgumentNumber(c, arguments, 0, 0);
            const double sine = std::sin(angle), cosine = std::cos(angle);
            Avm1Object* object = self.AsObject();
            if (object == nullptr) return Avm1Value();
            const Six m = ReadSix(c, object, &ZeroDefaultNumber);
            SetMatrixFields(object, cosine * m.a - sine * m.b, cosine * m.b + sine * m.a, cosine * m.c - sine * m.d,
                            cosine * m.d + sine * m.c, cosine * m.tx - sine * m.ty, cosine * m.ty + sine * m.tx);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"concat",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* object = self.AsObject();
            if (object == nullptr) return Avm1Value();
            const Six m = ReadSix(c, object, &GeometryNumber);
            const Six n = ReadSix(c, ArgumentAt(arguments, 0).AsObject(), &GeometryNumber);
            SetMatrixFields(object, m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
                            m.c * n.b + m.d * n.d, (m.tx * n.a + m.ty * n.c) + n.tx, (m.tx * n.b + m.ty * n.d) + n.ty);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"invert",
        [](Avm1Context* c, const Avm1Value& self, const Args&) {
            Avm1Object* object = self.AsObject();
            const Six m = ReadSix(c, object, &GeometryNumber);
            const double det = m.a * m.d - m.b * m.c;
            if (det == 0) {
                SetMatrixFields(object, 1, 0, 0, 1, 0, 0);
                return Avm1Value();
            }
            const bool hasDelta = HasMethod(c, self, u"deltaTransformPoint");
            const double inv = 1 / det;
            double tx = -Avm1Value::ToNumber(Avm1Value(), c), ty = tx;
            if (hasDelta) {
                tx = (m.c * m.ty - m.d * m.tx) * inv;
                ty = (m.b * m.tx - m.a * m.ty) * inv;
            }
            SetMatrixFields(object, m.d * inv, -m.b * inv, -m.c * inv, m.a * inv, tx, ty);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"createBox",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            Avm1Object* object = self.AsObject();
            if (HasMethod(c, self, u"identity") && HasMethod(c, self, u"rotate") && HasMethod(c, self, u"scale")) {
                const double sx = NumberOf(c, ArgumentAt(arguments, 0));
                const double sy = NumberOf(c, ArgumentAt(arguments, 1));
                const double r = NumberOf(c, ArgumentAt(arguments, 2));
                if (object != nullptr) SetBox(object, sx, sy, std::cos(r), std::sin(r), r == 0);
            }
            if (object != nullptr) {
                Assign(object, u"tx", arguments.size() > 3 ? arguments[3] : Avm1Value::Number(0), c);
                Assign(object, u"ty", arguments.size() > 4 ? arguments[4] : Avm1Value::Number(0), c);
            }
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"createGradientBox",
        [](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            if (!HasMethod(c, self, u"createBox")) return Avm1Value();
            const double width = NumberOf(c, ArgumentAt(arguments, 0));
            const double height = NumberOf(c, ArgumentAt(arguments, 1));
            const double r = arguments.size() > 2 ? NumberOf(c, arguments[2]) : 0;
            const Avm1Value txv = arguments.size() > 3 ? arguments[3] : Avm1Value::Number(0);
            const Avm1Value tyv = arguments.size() > 4 ? arguments[4] : Avm1Value::Number(0);
            Avm1Object* object = self.AsObject();
            if (object == nullptr) return Avm1Value();
            SetBox(object, width / 1638.4, height / 1638.4, std::cos(r), std::sin(r), false);
            Assign(object, u"tx", ScriptAdd(c, txv, Avm1Value::Number(width * 0.5)), c);
            Assign(object, u"ty", ScriptAdd(c, tyv, Avm1Value::Number(height * 0.5)), c);
            return Avm1Value();
        },
        context);
    AddMethod(
        proto, u"transformPoint",
        [pointPrototype](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            return TransformPoint(c, self, arguments, pointPrototype, true);
        },
        context);
    AddMethod(
        proto, u"deltaTransformPoint",
        [pointPrototype](Avm1Context* c, const Avm1Value& self, const Args& arguments) {
            return TransformPoint(c, self, arguments, pointPrototype, false);
        },
        context);
    RetainForMethod(proto, u"clone", proto, context);
    RetainForMethod(proto, u"transformPoint", pointPrototype, context);
    RetainForMethod(proto, u"deltaTransformPoint", pointPrototype, context);
    return matrix;
}

}  // namespace Veltrane::Avm1
