// flash.geom.Transform: a script object bound to one display object, whose
// properties read and write that object's matrix and colour transform.
#include <cmath>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1MovieClipObject.h"
#include "avm1/Avm1Object.h"
#include "display/DisplayObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using Args = std::vector<Avm1Value>;

namespace {

// A removed clip's object binds to the clip its remembered path names now,
// or to nothing: never to the clip that left the display list.
Display::DisplayObject* ResolveTarget(const Avm1Value& value) {
    Avm1Object* object = value.AsObject();
    if (Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(object))
        return clipObject->IsStale() ? clipObject->ReResolveByPath() : clipObject->ResolveTarget();
    return object != nullptr ? Avm1DisplayObjectWrapper::DisplayObjectOf(object) : nullptr;
}

Display::DisplayObject* BoundObject(Avm1Object* self) {
    return self != nullptr ? dynamic_cast<Display::DisplayObject*>(self->nativeObject) : nullptr;
}

void Bind(Avm1Object* object, Display::DisplayObject* target) {
    object->hasPrimitiveValue = 1;
    object->SetNativeObject(target);
}

double Round65536(float value) { return std::nearbyint(static_cast<double>(value) * 65536.0) * (1.0 / 65536.0); }

double TwipsToPixels(float twips) { return static_cast<double>(std::nearbyintf(twips)) / 20.0; }

Avm1Value MatrixObject(Avm1Context* context, const Types::Matrix2D& m, bool raw) {
    Avm1Object* proto = G::FindFlashPrototype(context, u"geom", u"Matrix");
    if (proto == nullptr) return Avm1Value();
    Avm1Object* made = Avm1Object::Create();
    made->SetPrototype(proto);
    auto linear = [raw](float v) { return raw ? static_cast<double>(v) : Round65536(v); };
    G::SetMatrixFields(made, linear(m.a), linear(m.b), linear(m.c), linear(m.d), TwipsToPixels(m.tx),
                       TwipsToPixels(m.ty));
    return Avm1Value::Object(made);
}

Avm1Value ColorObject(Avm1Context* context, const Types::ColorTransform& record) {
    Avm1Object* proto = G::FindFlashPrototype(context, u"geom", u"ColorTransform");
    if (proto == nullptr) return Avm1Value();
    return Avm1Value::Object(G::CreateColorTransformObject(proto, record));
}

float MatrixMember(Avm1Context* context, Avm1Object* object, const char16_t* name, float fallback) {
    const Avm1Value value = G::DirectRead(context, object, name);
    if (value.IsUndefined()) return fallback;
    return static_cast<float>(G::NumberOf(context, value));
}

float Twips(float pixels) {
    const float twips = pixels * 20.0f;
    return std::isfinite(twips) ? twips : 0.0f;
}

}  // namespace

Display::DisplayObject* G::TransformTarget(Avm1Object* object) {
    return object != nullptr && object->hasPrimitiveValue != 0 ? BoundObject(object) : nullptr;
}

Avm1Function* G::InstallTransform(Avm1Context* context, Avm1Object* colorTransformPrototype) {
    Avm1Object* proto = Avm1Object::Create();
    proto->SetPrototype(context->GetObjectPrototype());

    Avm1Accessor* matrix = proto->DefineNativeAccessor(
        u"matrix",
        [context](Avm1Object* self) {
            Display::DisplayObject* object = BoundObject(self);
            if (object == nullptr) return Avm1Value();
            return MatrixObject(context, object->matrix, object->rawMatrix != 0);
        },
        [context](Avm1Object* self, const Avm1Value& value) {
            Display::DisplayObject* object = BoundObject(self);
            Avm1Object* source = value.AsObject();
            if (object == nullptr || source == nullptr) return;
            for (const std::u16string& name : MatrixNames()) {
                if (!source->HasOwnMember(name, context)) return;
            }
            object->scriptTransformed = 1;
            Types::Matrix2D m;
            m.a = MatrixMember(context, source, u"a", 1);
            m.b = MatrixMember(context, source, u"b", 0);
            m.c = MatrixMember(context, source, u"c", 0);
            m.d = MatrixMember(context, source, u"d", 1);
            m.tx = Twips(MatrixMember(context, source, u"tx", 0));
            m.ty = Twips(MatrixMember(context, source, u"ty", 0));
            object->SetMatrix(m);
            object->rawMatrix = 1;
        },
        context);
    proto->DefineNativeAccessor(
        u"concatenatedMatrix",
        [context](Avm1Object* self) {
            Display::DisplayObject* object = BoundObject(self);
            if (object == nullptr) return Avm1Value();
            return MatrixObject(context, object->GetConcatenatedMatrix(), false);
        },
        nullptr, context);
    Avm1Accessor* colorTransform = proto->DefineNativeAccessor(
        u"colorTransform",
        [context](Avm1Object* self) {
            Display::DisplayObject* object = BoundObject(self);
            if (object == nullptr) return Avm1Value();
            return ColorObject(context, object->colorTransform);
        },
        [context, colorTransformPrototype](Avm1Object* self, const Avm1Value& value) {
            Display::DisplayObject* object = BoundObject(self);
            Avm1Object* source = value.AsObject();
            if (object == nullptr || source == nullptr ||
                !InheritsFrom(source, colorTransformPrototype, kPrototypeWalkLimit)) {
                return;
            }
            object->scriptTransformed = 1;
            Types::ColorTransform record;
            record.redMultiplier = ReadMultiplierMember(source, context, u"redMultiplier");
            record.greenMultiplier = ReadMultiplierMember(source, context, u"greenMultiplier");
            record.blueMultiplier = ReadMultiplierMember(source, context, u"blueMultiplier");
            record.alphaMultiplier = ReadMultiplierMember(source, context, u"alphaMultiplier");
            record.redOffset = ReadOffsetMember(source, context, u"redOffset");
            record.greenOffset = ReadOffsetMember(source, context, u"greenOffset");
            record.blueOffset = ReadOffsetMember(source, context, u"blueOffset");
            record.alphaOffset = ReadOffsetMember(source, context, u"alphaOffset");
            object->SetColorTransform(record);
        },
        context);
    if (colorTransform != nullptr) colorTransform->retained.push_back(colorTransformPrototype);
    proto->DefineNativeAccessor(
        u"concatenatedColorTransform",
        [context](Avm1Object* self) {
            Display::DisplayObject* object = BoundObject(self);
            if (object == nullptr) return Avm1Value();
            std::vector<Types::ColorTransform> chain;
            // Bounded by the display list's own depth; parents never loop.
            for (Display::DisplayObject* walk = object; walk != nullptr; walk = walk->parent) {
                if (dynamic_cast<Display::Stage*>(walk) != nullptr) break;
                chain.push_back(walk->colorTransform);
            }
            return ColorObject(context, Types::ConcatenateColorTransforms(chain));
        },
        nullptr, context);
    proto->DefineNativeAccessor(
        u"pixelBounds",
        [context](Avm1Object* self) {
            Display::DisplayObject* object = BoundObject(self);
            if (object == nullptr) return Avm1Value();
            Avm1Object* rectanglePrototype = FindFlashPrototype(context, u"geom", u"Rectangle");
            if (rectanglePrototype == nullptr) return Avm1Value();
            const Types::TwipsRect bounds =
                object->hasScrollRect ? Types::TwipsRect::FromPixelSize(object->scrollRect) : object->GetLocalBounds();
            double x = 0, y = 0, w = 0, h = 0;
            if (!bounds.IsEmpty()) {
                const float k = 0.05f;
                x = static_cast<float>(bounds.xMin) * k;
                y = static_cast<float>(bounds.yMin) * k;
                w = static_cast<float>(static_cast<int64_t>(bounds.xMax) - bounds.xMin) * k;
                h = static_cast<float>(static_cast<int64_t>(bounds.yMax) - bounds.yMin) * k;
            }
            return Avm1Value::Object(CreateRectangle(rectanglePrototype, x, y, w, h));
        },
        nullptr, context);
    (void)matrix;
    for (const char16_t* name :
         {u"matrix", u"concatenatedMatrix", u"colorTransform", u"concatenatedColorTransform", u"pixelBounds"}) {
        proto->SetMemberMinVersion(name, 8, context);
    }
    MakeMembersEnumerable(proto, context);

    Avm1Function* transform =
        Avm1Function::CreateNative(true, [](Avm1Context*, const Avm1Value&, const Args&) { return Avm1Value(); });
    transform->name = u"Transform";
    if (context->GetFunctionPrototype() != nullptr) transform->SetPrototype(context->GetFunctionPrototype());
    transform->nativeReferences.push_back(proto);
    transform->builtinPrototype = proto;
    transform->nativeConstructor = [proto](Avm1Context*, const Avm1Value& self, const Args& arguments) {
        Display::DisplayObject* target = ResolveTarget(ArgumentAt(arguments, 0));
        if (target == nullptr) return Avm1Value();
        Avm1Object* object = self.AsObject();
        if (object == nullptr) {
            object = Avm1Object::Create();
            object->SetPrototype(proto);
        }
        Bind(object, target);
        return Avm1Value::Object(object);
    };
    transform->superCallNative = [](Avm1Context*, const Avm1Value& self, const Args& arguments) {
        Avm1Object* object = self.AsObject();
        Display::DisplayObject* target = ResolveTarget(ArgumentAt(arguments, 0));
        if (object != nullptr && target != nullptr) Bind(object, target);
        return self;
    };
    transform->SetMember(u"prototype", Avm1Value::Object(proto), context);
    proto->SetMember(u"constructor", Avm1Value::Object(transform), context);
    proto->SetMemberFlags(u"constructor", DontEnum, 0, context);
    return transform;
}

}  // namespace Veltrane::Avm1
