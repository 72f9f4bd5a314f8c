#include "avm1/Avm1TextSnapshotObject.h"

#include <cmath>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1TextSnapshot.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

namespace Avm1TextSnapshotObjectDetail {

using V = Avm1Value;
using Args = std::vector<V>;

Display::DisplayObjectContainer* ClipOf(Avm1Object* object) {
    if (object == nullptr || !object->IsMovieClip()) return nullptr;
    if (Avm1TextSnapshotBuiltins::resolveClip != nullptr) return Avm1TextSnapshotBuiltins::resolveClip(object);
    Display::DisplayObject* clip = Avm1DisplayObjectWrapper::DisplayObjectOf(object);
    return clip != nullptr ? clip->AsMovieClip() : nullptr;
}

Avm1TextSnapshot* SnapshotOf(const V& self) {
    Avm1Object* object = self.AsObject();
    if (object == nullptr || typeid(*object) != typeid(Avm1TextSnapshotObject)) return nullptr;
    return static_cast<Avm1TextSnapshotObject*>(object)->snapshot;
}

bool Bool(const V& value, Avm1Context* context) { return V::ToBoolean(value, context); }

float Float(const V& value, Avm1Context* context) {
    const double number =
        value.Type == Avm1ValueType::Boolean || value.IsNumber() ? value._number : V::ToNumber(value, context);
    return static_cast<float>(number);
}

Avm1Function* NewNativeFunction(const std::u16string& name, Avm1NativeMethod native, Avm1Context* context) {
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(native));
    function->name = name;
    context->InitializeFunctionObject(function);
    return function;
}

// A method: the receiver must be a snapshot object and the argument count one of `counts`.
void DefineMethod(Avm1Object* prototype, const std::u16string& name, int32_t fewest, int32_t most,
                  std::function<V(Avm1TextSnapshot&, Avm1Context*, const Args&)> body, Avm1Context* context) {
    Avm1Function* function = NewNativeFunction(
        name,
        [fewest, most, body = std::move(body)](Avm1Context* c, const V& self, const Args& args) -> V {
            Avm1TextSnapshot* snapshot = SnapshotOf(self);
            const auto count = static_cast<int32_t>(args.size());
            if (snapshot == nullptr || count < fewest || count > most) return V();
            return body(*snapshot, c, args);
        },
        context);
    prototype->SetMember(name, V::Object(function), context);
    prototype->SetMemberMinVersion(name, 6, context);
}

V TextValue(const std::u16string& text) { return text.empty() ? V::EmptyString() : V::FromString(text); }

V RunInfoArray(Avm1TextSnapshot& snapshot, Avm1Context* context, int32_t begin, int32_t end) {
    Avm1Array* array = Avm1Array::Create(0);
    array->SetPrototype(context->GetArrayPrototype());
    Avm1TextSnapshot::UnitConverter converter;
    if (context->playerVersion >= 10) {
        converter = [](double v) { return v / 20.0; };
    } else {
        converter = [](double v) { return v * 0.05; };
    }
    for (const Avm1TextSnapshot::TextRunInfo& info : snapshot.GetTextRunInfo(begin, end, converter)) {
        Avm1Object* inner = Avm1Object::Create();
        inner->SetPrototype(context->GetObjectPrototype());
        inner->SetMember(u"indexInRun", V::Number(info.indexInRun), context);
        inner->HideMember(u"indexInRun", context);
        Avm1Object* run = Avm1Object::Create();
        run->SetPrototype(inner);
        run->SetMember(u"selected", V::Boolean(info.selected), context);
        run->SetMember(u"font", V::FromString(info.font), context);
        run->SetMember(u"color", V::Number(info.color & 0xFFFFFF), context);
        run->SetMember(u"height", V::Number(info.height), context);
        run->SetMember(u"matrix_a", V::Number(info.matrix_a), context);
        run->SetMember(u"matrix_b", V::Number(info.matrix_b), context);
        run->SetMember(u"matrix_c", V::Number(info.matrix_c), context);
        run->SetMember(u"matrix_d", V::Number(info.matrix_d), context);
        run->SetMember(u"matrix_tx", V::Number(info.matrix_tx), context);
        run->SetMember(u"matrix_ty", V::Number(info.matrix_ty), context);
        const double corners[8] = {info.corner0x, info.corner0y, info.corner1x, info.corner1y,
                                   info.corner2x, info.corner2y, info.corner3x, info.corner3y};
        for (int i = 0; i < 8; ++i) {
            const std::u16string name = u"corner" + Avm1Value::IntegerToString(i / 2) + (i % 2 == 0 ? u"x" : u"y");
            run->SetMember(name, V::Number(corners[i]), context);
        }
        array->Push(V::Object(run));
    }
    return V::Object(array);
}

}  // namespace Avm1TextSnapshotObjectDetail

Avm1TextSnapshotObject* Avm1TextSnapshotObject::Create(Avm1TextSnapshot* snapshot) {
    auto* object = GcNew<Avm1TextSnapshotObject>();
    object->snapshot = snapshot;
    return object;
}

void Avm1TextSnapshotObject::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(snapshot);
}

void Avm1TextSnapshotBuiltins::Install(Avm1Context* context) {
    using namespace Avm1TextSnapshotObjectDetail;
    if (context == nullptr) return;
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context->GetObjectPrototype());
    using S = Avm1TextSnapshot;
    DefineMethod(
        prototype, u"getCount", 0, 0, [](S& s, Avm1Context*, const Args&) { return V::Number(s.Count()); }, context);
    DefineMethod(
        prototype, u"setSelected", 3, 3,
        [](S& s, Avm1Context* c, const Args& a) {
            s.SetSelected(V::ToInt32(a[0], c), V::ToInt32(a[1], c), Bool(a[2], c));
            return V();
        },
        context);
    DefineMethod(
        prototype, u"getSelected", 2, 2,
        [](S& s, Avm1Context* c, const Args& a) {
            return V::Boolean(s.GetSelected(V::ToInt32(a[0], c), V::ToInt32(a[1], c)));
        },
        context);
    DefineMethod(
        prototype, u"getText", 2, 3,
        [](S& s, Avm1Context* c, const Args& a) {
            const bool lines = a.size() > 2 && Bool(a[2], c);
            return TextValue(s.GetText(V::ToInt32(a[0], c), V::ToInt32(a[1], c), lines));
        },
        context);
    DefineMethod(
        prototype, u"getSelectedText", 0, 1,
        [](S& s, Avm1Context* c, const Args& a) { return TextValue(s.GetSelectedText(!a.empty() && Bool(a[0], c))); },
        context);
    DefineMethod(
        prototype, u"hitTestTextNearPos", 2, 3,
        [](S& s, Avm1Context* c, const Args& a) {
            const float distance = a.size() > 2 ? Float(a[2], c) : 0.0f;
            return V::Number(s.HitTestTextNearPos(Float(a[0], c), Float(a[1], c), distance));
        },
        context);
    DefineMethod(
        prototype, u"findText", 3, 3,
        [](S& s, Avm1Context* c, const Args& a) {
            const std::u16string text = a[1].IsString() ? V::AsString(a[1]) : V::ToString(a[1], c);
            return V::Number(s.FindText(V::ToInt32(a[0], c), text, Bool(a[2], c)));
        },
        context);
    DefineMethod(
        prototype, u"setSelectColor", 0, INT32_MAX,
        [](S& s, Avm1Context* c, const Args& a) {
            s.SetSelectColor(a.empty() ? 0xFFFF00u : static_cast<uint32_t>(V::ToInt32(a[0], c)) & 0xFFFFFFu);
            return V();
        },
        context);
    DefineMethod(
        prototype, u"getTextRunInfo", 2, 2,
        [](S& s, Avm1Context* c, const Args& a) {
            return RunInfoArray(s, c, V::ToInt32(a[0], c), V::ToInt32(a[1], c));
        },
        context);

    Avm1Function* constructor = NewNativeFunction(
        u"TextSnapshot", [](Avm1Context*, const V&, const Args&) { return V(); }, context);
    constructor->nativeReferences.push_back(prototype);
    constructor->nativeConstructor = [prototype](Avm1Context*, const V&, const Args& args) -> V {
        Avm1Object* made = nullptr;
        Display::DisplayObjectContainer* clip = args.size() == 1 ? ClipOf(args[0].AsObject()) : nullptr;
        if (clip != nullptr) {
            made = Avm1TextSnapshotObject::Create(Avm1TextSnapshot::Create(clip, {}));
        } else {
            made = Avm1Object::Create();
        }
        made->SetPrototype(prototype);
        return V::Object(made);
    };
    constructor->builtinPrototype = prototype;
    constructor->SetMember(u"prototype", V::Object(prototype), context);
    prototype->SetMember(u"constructor", V::Object(constructor), context);
    prototype->HideMember(u"constructor", context);
    Avm1Object* global = context->GetGlobal();
    global->SetMember(u"TextSnapshot", V::Object(constructor), context);
    global->HideMember(u"TextSnapshot", context);

    Avm1Object* clipPrototype = context->GetMovieClipPrototype();
    if (clipPrototype == nullptr) return;
    Avm1Function* getTextSnapshot = NewNativeFunction(
        u"getTextSnapshot",
        [](Avm1Context* c, const V& self, const Args&) -> V {
            Avm1Object* object = self.AsObject();
            if (ClipOf(object) == nullptr) return V();
            V found;
            if (!object->TryGetOwnValue(u"TextSnapshot", c, found))
                found = c->GetGlobal()->GetMember(u"TextSnapshot", c);
            Avm1Object* function = found.AsObject();
            if (function == nullptr || typeid(*function) != typeid(Avm1Function)) return V();
            return static_cast<Avm1Function*>(function)->Construct(c, {self});
        },
        context);
    clipPrototype->SetMember(u"getTextSnapshot", V::Object(getTextSnapshot), context);
    clipPrototype->HideMember(u"getTextSnapshot", context);
    clipPrototype->SetMemberFlags(u"getTextSnapshot", DontDelete, 0, context);
}

}  // namespace Veltrane::Avm1
