// Display-surface members of MovieClip.prototype and Button.prototype: the
// SWF 8 features (bitmap caching, blend modes, scroll and scale-9 rectangles,
// transform), tab order, _lockroot and the drawing extensions.
#include <cmath>
#include <optional>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1MovieClipDrawing.h"
#include "avm1/Avm1Object.h"
#include "display/DisplayObject.h"
#include "display/MovieClip.h"

namespace Veltrane::Avm1 {

namespace Avm1DisplaySurfaceDetail {

using Members = Avm1DisplayMembers;

struct BlendModeName {
    const char16_t* name;
    uint8_t mode;
};

constexpr BlendModeName kBlendModeNames[] = {
    {u"normal", 0}, {u"layer", 2},      {u"multiply", 3}, {u"screen", 4},     {u"lighten", 5},
    {u"darken", 6}, {u"difference", 7}, {u"add", 8},      {u"subtract", 9},   {u"invert", 10},
    {u"alpha", 11}, {u"erase", 12},     {u"overlay", 13}, {u"hardlight", 14},
};

std::u16string BlendModeText(uint8_t mode) {
    if (mode == 15) return {};
    for (const BlendModeName& entry : kBlendModeNames)
        if (entry.mode == mode && mode >= 2) return entry.name;
    return u"normal";
}

// Success, the mode and whether the value was one of the special numbers.
bool ParseBlendMode(const Avm1Value& value, uint8_t& mode, bool& special) {
    mode = 0;
    special = false;
    if (value.IsUndefined() || value.IsNull()) return true;
    if (value.IsString()) {
        const std::u16string& text = Avm1Value::AsString(value);
        for (const BlendModeName& entry : kBlendModeNames) {
            if (text == entry.name) {
                mode = entry.mode;
                return true;
            }
        }
        return false;
    }
    if (!value.IsNumber()) return false;
    const double x = value._number;
    if (!std::isfinite(x) || x < -9223372036854775808.0 || x >= 9223372036854775808.0) {
        special = true;
        return true;
    }
    const auto b = static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(x))) & 0xFFu);
    if (b > 15) return false;
    special = b == 0 || b == 15;
    mode = b <= 1 ? 0 : b;
    return true;
}

// Members read through the object's member read, prototypes and getters included.
double ReadRectNumber(Avm1Object* object, const char16_t* name, Avm1Context* context) {
    const double number = Members::ToNumber(object->GetMember(name, context), context);
    return std::isfinite(number) ? number : 0.0;
}

Avm1Value MakeRectangle(Avm1Context* context, const std::optional<Types::Rect>& rect) {
    if (!rect) return Avm1Value();
    Avm1Object* flash = nullptr;
    Avm1Value value;
    if (context->GetGlobal()->TryGetOwnValue(u"flash", context, value)) flash = value.AsObject();
    Avm1Object* geom = nullptr;
    if (flash != nullptr && flash->TryGetOwnValue(u"geom", context, value)) geom = value.AsObject();
    Avm1Function* rectangle = nullptr;
    if (geom != nullptr && geom->TryGetOwnValue(u"Rectangle", context, value))
        rectangle = dynamic_cast<Avm1Function*>(value.AsObject());
    if (rectangle == nullptr) return Avm1Value();
    return rectangle->Construct(context, {Avm1Value::Number(rect->x), Avm1Value::Number(rect->y),
                                          Avm1Value::Number(rect->width), Avm1Value::Number(rect->height)});
}

void SetScale9Grid(Display::DisplayObject* object, const Avm1Value& value, Avm1Context* context) {
    Avm1Object* grid = value.AsObject();
    if (grid == nullptr) {
        object->SetScale9Grid(std::nullopt);
        return;
    }
    Avm1Value x, y, w, h;
    if (!grid->TryGetOwnValue(u"x", context, x) || !grid->TryGetOwnValue(u"y", context, y) ||
        !grid->TryGetOwnValue(u"width", context, w) || !grid->TryGetOwnValue(u"height", context, h))
        return;
    auto whole = [context](const Avm1Value& v) { return static_cast<float>(Avm1Value::ToInt32(v, context)); };
    object->SetScale9Grid(Types::Rect{whole(x), whole(y), whole(w), whole(h)});
}

std::optional<Types::Rect> Optional(bool present, const Types::Rect& rect) {
    return present ? std::optional<Types::Rect>(rect) : std::nullopt;
}

// Accessors of a clip behind `this`; only movie-clip objects qualify.
void DefineClipProperty(Avm1Object* prototype, const std::u16string& name,
                        std::function<Avm1Value(Display::MovieClip*, Avm1Context*)> getter,
                        std::function<void(Display::MovieClip*, const Avm1Value&, Avm1Context*)> setter,
                        Avm1Context* context, int32_t minVersion) {
    Avm1Accessor::Setter accessorSetter = [setter = std::move(setter), context](Avm1Object* self,
                                                                                const Avm1Value& value) {
        if (Display::MovieClip* clip = Members::ClipOf(Avm1Value::Object(self))) setter(clip, value, context);
    };
    Avm1Accessor::Getter accessorGetter = [getter = std::move(getter), context](Avm1Object* self) -> Avm1Value {
        Display::MovieClip* clip = Members::ClipOf(Avm1Value::Object(self));
        return clip != nullptr ? getter(clip, context) : Avm1Value();
    };
    prototype->DefineNativeAccessor(name, std::move(accessorGetter), std::move(accessorSetter), context);
    if (minVersion > 5) prototype->SetMemberMinVersion(name, minVersion, context);
    prototype->SetMemberFlags(name, DontEnum, 0, context);
}

// Accessors of a button behind `this`: read-only on the prototype itself,
// enumerable and deletable.
void DefineButtonProperty(Avm1Object* prototype, const std::u16string& name,
                          std::function<Avm1Value(Display::DisplayObject*)> getter,
                          std::function<void(Display::DisplayObject*, const Avm1Value&, Avm1Context*)> setter,
                          Avm1Context* context) {
    auto buttonOf = [](Avm1Object* self) -> Display::DisplayObject* {
        Display::DisplayObject* object = Members::DisplayObjectOf(Avm1Value::Object(self));
        return object != nullptr && object->AsButton() != nullptr ? object : nullptr;
    };
    prototype->DefineNativeAccessor(
        name,
        [getter = std::move(getter), buttonOf](Avm1Object* self) -> Avm1Value {
            Display::DisplayObject* button = buttonOf(self);
            return button != nullptr ? getter(button) : Avm1Value();
        },
        [setter = std::move(setter), buttonOf, context](Avm1Object* self, const Avm1Value& value) {
            if (Display::DisplayObject* button = buttonOf(self)) setter(button, value, context);
        },
        context);
    prototype->SetMemberFlags(name, ReadOnly, DontEnum | DontDelete, context);
}

}  // namespace Avm1DisplaySurfaceDetail

void Avm1DisplayBuiltins::InstallMovieClipDisplaySurface(Avm1Context* context) {
    namespace D = Avm1DisplaySurfaceDetail;
    Avm1Object* prototype = context->GetMovieClipPrototype();
    if (prototype == nullptr) return;
    prototype->StoreMember(u"useHandCursor", context, Avm1Value::Boolean(true));
    prototype->SetMemberFlags(u"useHandCursor", DontEnum, 0, context);
    prototype->StoreMember(u"enabled", context, Avm1Value::Boolean(true));
    prototype->SetMemberFlags(u"enabled", DontEnum, 0, context);
    D::DefineClipProperty(
        prototype, u"tabIndex",
        [](Display::MovieClip* clip, Avm1Context*) {
            return clip->tabIndex ? Avm1Value::Number(*clip->tabIndex) : Avm1Value();
        },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) {
            if (value.IsUndefined() || value.IsNull())
                clip->tabIndex.reset();
            else if (value.IsNumber() || value.Type == Avm1ValueType::Boolean)
                clip->tabIndex = Avm1Value::ToInt32(value, c);
            else
                clip->tabIndex = INT32_MIN;
        },
        context, 6);
    D::DefineClipProperty(
        prototype, u"_lockroot",
        [](Display::MovieClip* clip, Avm1Context*) { return Avm1Value::Boolean(clip->lockRoot != 0); },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) {
            clip->lockRoot = D::Members::ToBooleanArgument(value, c) ? 1 : 0;
        },
        context, 0);
    Avm1MovieClipDrawing::InstallMovieClipDrawingExtensions(prototype, context);
    prototype->SetMemberMinVersion(u"beginBitmapFill", 8, context);
    prototype->SetMemberMinVersion(u"lineGradientStyle", 8, context);
    D::DefineClipProperty(
        prototype, u"cacheAsBitmap",
        [](Display::MovieClip* clip, Avm1Context*) { return Avm1Value::Boolean(clip->cacheAsBitmap != 0); },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) {
            clip->cacheAsBitmap = D::Members::ToBooleanArgument(value, c) ? 1 : 0;
        },
        context, 8);
    // Copies both ways: a script's later changes to its filter objects reach
    // the clip only when it assigns the list again.
    D::DefineClipProperty(
        prototype, u"filters",
        [](Display::MovieClip* clip, Avm1Context* c) { return Avm1FilterObjects::ToScriptArray(c, clip->filters); },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) {
            clip->filters = Avm1FilterObjects::ToDisplayFilters(c, value);
        },
        context, 8);
    prototype->SetMemberFlags(u"filters", DontEnum, 0, context);
    D::DefineClipProperty(
        prototype, u"scrollRect",
        [](Display::MovieClip* clip, Avm1Context* c) {
            return D::MakeRectangle(c, D::Optional(clip->hasScrollRect != 0, clip->scrollRect));
        },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) {
            Avm1Object* rect = value.AsObject();
            if (rect == nullptr) {
                clip->SetScrollRect(std::nullopt);
                return;
            }
            const double x = D::ReadRectNumber(rect, u"x", c);
            const double y = D::ReadRectNumber(rect, u"y", c);
            const double w = D::ReadRectNumber(rect, u"width", c);
            const double h = D::ReadRectNumber(rect, u"height", c);
            clip->SetScrollRect(Types::Rect{D::Members::ToFloat(x), D::Members::ToFloat(y), D::Members::ToFloat(w),
                                            D::Members::ToFloat(h)});
        },
        context, 8);
    D::DefineClipProperty(
        prototype, u"scale9Grid",
        [](Display::MovieClip* clip, Avm1Context* c) {
            return D::MakeRectangle(c, D::Optional(clip->hasScale9Grid != 0, clip->scale9Grid));
        },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) { D::SetScale9Grid(clip, value, c); },
        context, 8);
    prototype->SetMemberFlags(u"scale9Grid", DontEnum | DontDelete, 0, context);

    if (Avm1Object* button = context->GetButtonPrototype()) {
        button->DefineNativeAccessor(
            u"scale9Grid",
            [context](Avm1Object* self) -> Avm1Value {
                Display::DisplayObject* object = D::Members::DisplayObjectOf(Avm1Value::Object(self));
                if (object == nullptr || object->AsButton() == nullptr) return Avm1Value();
                return D::MakeRectangle(context, D::Optional(object->hasScale9Grid != 0, object->scale9Grid));
            },
            [context](Avm1Object* self, const Avm1Value& value) {
                Display::DisplayObject* object = D::Members::DisplayObjectOf(Avm1Value::Object(self));
                if (object != nullptr && object->AsButton() != nullptr) D::SetScale9Grid(object, value, context);
            },
            context);
        button->SetMemberMinVersion(u"scale9Grid", 8, context);
        button->SetMemberFlags(u"scale9Grid", ReadOnly, DontEnum | DontDelete, context);
    }

    D::DefineClipProperty(
        prototype, u"transform",
        [](Display::MovieClip* clip, Avm1Context* c) -> Avm1Value {
            Avm1Value value;
            Avm1Object* flash = nullptr;
            if (c->GetGlobal()->TryGetOwnValue(u"flash", c, value)) flash = value.AsObject();
            Avm1Object* geom = nullptr;
            if (flash != nullptr && flash->TryGetOwnValue(u"geom", c, value)) geom = value.AsObject();
            Avm1Function* transform = nullptr;
            if (geom != nullptr && geom->TryGetOwnValue(u"Transform", c, value))
                transform = dynamic_cast<Avm1Function*>(value.AsObject());
            if (transform == nullptr) return Avm1Value();
            Avm1Object* wrapped = c->WrapDisplayObject(clip);
            return transform->Construct(c, {wrapped != nullptr ? Avm1Value::Object(wrapped) : Avm1Value::Null()});
        },
        [](Display::MovieClip*, const Avm1Value&, Avm1Context*) {
            // Assigning a Transform is served by the geometry classes' native state.
        },
        context, 8);
    D::DefineClipProperty(
        prototype, u"blendMode",
        [](Display::MovieClip* clip, Avm1Context*) { return Avm1Value::FromString(D::BlendModeText(clip->blendMode)); },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) {
            uint8_t mode = 0;
            bool special = false;
            if (!D::ParseBlendMode(value, mode, special)) {
                if (value.IsNumber() && c->playerVersion <= 9) clip->blendMode = 0;
                return;
            }
            // The special numbers change nothing for current players, except 15.
            if (special && c->playerVersion >= 10 && mode != 15) return;
            clip->blendMode = mode;
        },
        context, 8);
}

void Avm1DisplayBuiltins::InstallButtonDisplaySurface(Avm1Context* context) {
    namespace D = Avm1DisplaySurfaceDetail;
    Avm1Object* prototype = context->GetButtonPrototype();
    if (prototype == nullptr) return;
    D::DefineButtonProperty(
        prototype, u"cacheAsBitmap",
        [](Display::DisplayObject* button) { return Avm1Value::Boolean(button->cacheAsBitmap != 0); },
        [](Display::DisplayObject* button, const Avm1Value& value, Avm1Context* c) {
            button->cacheAsBitmap = D::Members::ToBooleanArgument(value, c) ? 1 : 0;
        },
        context);
    D::DefineButtonProperty(
        prototype, u"blendMode",
        [](Display::DisplayObject* button) { return Avm1Value::FromString(D::BlendModeText(button->blendMode)); },
        [](Display::DisplayObject* button, const Avm1Value& value, Avm1Context*) {
            uint8_t mode = 0;
            bool special = false;
            if (!D::ParseBlendMode(value, mode, special) || (special && mode != 15)) return;
            button->blendMode = mode;
        },
        context);
    prototype->ApplyMemberOrder(
        {u"useHandCursor", u"enabled", u"getDepth", u"scale9Grid", u"filters", u"cacheAsBitmap", u"blendMode"});
}

}  // namespace Veltrane::Avm1
