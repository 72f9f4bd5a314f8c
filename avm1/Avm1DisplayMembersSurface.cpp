// Display-surface members of MovieClip.prototype and Button.prototype: the
// SWF 8 features (bitmap caching, blend modes, scroll and scale-9 rectangles,
// transform), tab order, _lockroot and the drawing extensions.
#include <cmath>
#include <optional>
#include <typeinfo>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1MovieClipDrawing.h"
#include "avm1/Avm1Object.h"
#include "base/GcWeakTable.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"

namespace Veltrane {

namespace Avm1::Avm1DisplaySurfaceDetail {

// A script value kept for a level clip's "tabIndex"; its object or string
// lives as long as the clip.
struct TabIndexValue {
    Avm1Value value;
};

}  // namespace Avm1::Avm1DisplaySurfaceDetail

template <>
struct GcValueTracer<Avm1::Avm1DisplaySurfaceDetail::TabIndexValue> {
    static void Trace(GcTracer& tracer, const Avm1::Avm1DisplaySurfaceDetail::TabIndexValue& entry) {
        tracer.Mark(entry.value._ref);
    }
};

namespace Avm1 {

// Level clips whose "tabIndex" was stored while their stage held no text
// field and no button keep the script value; stages where such an object was
// once found are not scanned again. Entries die with their keys.
struct Avm1TabIndexTables {
    GcWeakTable<Display::MovieClip, Avm1DisplaySurfaceDetail::TabIndexValue> scriptValues;
    GcWeakTable<Display::DisplayObject, bool> interactiveStages;
};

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
    // Read on the prototype itself by code older than the member, the
    // accessor answers with the value the member held before it (or that
    // stores bypassing accessors left there).
    auto holder = std::make_shared<Avm1Accessor*>(nullptr);
    Avm1Accessor::Getter accessorGetter = [getter = std::move(getter), context, prototype, holder,
                                           minVersion](Avm1Object* self) -> Avm1Value {
        if (Display::MovieClip* clip = Members::ClipOf(Avm1Value::Object(self))) return getter(clip, context);
        if (self == prototype && *holder != nullptr && context->CurrentSwfVersion() < minVersion)
            return (*holder)->storedValue;
        return Avm1Value();
    };
    *holder = prototype->DefineNativeAccessor(name, std::move(accessorGetter), std::move(accessorSetter), context);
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

// True when the object or anything below it is exactly a text field or a
// button. The walk keeps its own stack: display trees can be deep.
bool ContainsTextFieldOrButton(Display::DisplayObject* root) {
    std::vector<Display::DisplayObject*> pending;
    if (root != nullptr) pending.push_back(root);
    while (!pending.empty()) {
        Display::DisplayObject* object = pending.back();
        pending.pop_back();
        if (object == nullptr) continue;
        if (typeid(*object) == typeid(Display::TextFieldObject) || typeid(*object) == typeid(Display::ButtonObject))
            return true;
        if (Display::DisplayObjectContainer* container = object->AsContainer())
            for (auto it = container->children.rbegin(); it != container->children.rend(); ++it) pending.push_back(*it);
    }
    return false;
}

Avm1TabIndexTables& TabIndexTables(Avm1Context* context) {
    std::shared_ptr<Avm1TabIndexTables>& tables = Members::StateOf(context).tabIndexTables;
    if (!tables) tables = std::make_shared<Avm1TabIndexTables>();
    return *tables;
}

Avm1Value GetClipTabIndex(Display::MovieClip* clip, Avm1Context* context) {
    if (const std::shared_ptr<Avm1TabIndexTables>& tables = Members::StateOf(context).tabIndexTables)
        if (TabIndexValue* kept = tables->scriptValues.Find(clip)) return kept->value;
    return clip->tabIndex ? Avm1Value::Number(*clip->tabIndex) : Avm1Value();
}

void SetClipTabIndex(Display::MovieClip* clip, const Avm1Value& value, Avm1Context* context) {
    if (const std::shared_ptr<Avm1TabIndexTables>& tables = Members::StateOf(context).tabIndexTables) {
        if (TabIndexValue* kept = tables->scriptValues.Find(clip)) {
            kept->value = value;
            return;
        }
    }
    const bool levelRoot = clip->isMovieRoot != 0 || clip->levelName.has_value();
    if (levelRoot && clip->parent != nullptr && typeid(*clip->parent) == typeid(Display::Stage)) {
        Display::DisplayObject* root = clip;
        while (root->parent != nullptr) root = root->parent;
        Avm1TabIndexTables& tables = TabIndexTables(context);
        if (!tables.interactiveStages.Contains(root)) {
            if (!ContainsTextFieldOrButton(root)) {
                tables.scriptValues.Add(clip, TabIndexValue{value});
                return;
            }
            tables.interactiveStages.Add(root, true);
        }
    }
    if (value.IsUndefined() || value.IsNull())
        clip->tabIndex.reset();
    else if (value.IsNumber() || value.Type == Avm1ValueType::Boolean)
        clip->tabIndex = Avm1Value::ToInt32(value, context);
    else
        clip->tabIndex = INT32_MIN;
}

// Old players make an unparsable number and the special numbers read back as
// undefined; current ones ignore the special numbers except 15.
void SetClipBlendMode(Display::MovieClip* clip, const Avm1Value& value, Avm1Context* context) {
    uint8_t mode = 0;
    bool special = false;
    const int32_t playerVersion = context->playerVersion;
    if (!ParseBlendMode(value, mode, special)) {
        if (value.IsNumber() && playerVersion <= 9) {
            clip->blendMode = 0;
            clip->blendModeReadsUndefined = 1;
        }
        return;
    }
    if (special) {
        if (playerVersion >= 10 && mode != 15) return;
        clip->blendMode = mode;
        clip->blendModeReadsUndefined = playerVersion < 10 ? 1 : 0;
        return;
    }
    clip->blendMode = mode;
    clip->blendModeReadsUndefined = 0;
}

// Assigning a bound Transform copies its object's matrix and colour
// transform, and the timeline stops overwriting them.
void SetClipTransform(Display::MovieClip* clip, const Avm1Value& value) {
    Display::DisplayObject* source = Avm1GeometryBuiltins::TransformTarget(value.AsObject());
    if (source == nullptr) return;
    const Types::Matrix2D matrix = source->matrix;
    const Types::ColorTransform colorTransform = source->colorTransform;
    clip->scriptTransformed = 1;
    clip->SetMatrix(matrix);
    clip->SetColorTransform(colorTransform);
}

// A true value asks for the cache; a false one drops the request and the
// renderer's report at once.
void SetCacheAsBitmap(Display::DisplayObject& object, const Avm1Value& value, Avm1Context* c) {
    if (Members::ToBooleanArgument(value, c)) {
        object.cacheAsBitmap = 1;
    } else {
        object.cacheAsBitmap = 0;
        object.renderFlag = 0;
    }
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
    D::DefineClipProperty(prototype, u"tabIndex", D::GetClipTabIndex, D::SetClipTabIndex, context, 6);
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
        prototype, u"forceSmoothing",
        [](Display::MovieClip* clip, Avm1Context*) {
            return clip->forceSmoothingSet != 0 ? Avm1Value::Boolean(clip->forceSmoothing != 0) : Avm1Value();
        },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) {
            clip->forceSmoothing = D::Members::ToBooleanArgument(value, c) ? 1 : 0;
            clip->forceSmoothingSet = 1;
        },
        context, 8);
    D::DefineClipProperty(
        prototype, u"cacheAsBitmap",
        // Reads whether the renderer drew the clip from a cached image on its last pass.
        [](Display::MovieClip* clip, Avm1Context*) { return Avm1Value::Boolean(clip->renderFlag != 0); },
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context* c) { D::SetCacheAsBitmap(*clip, value, c); },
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
        [](Display::MovieClip* clip, const Avm1Value& value, Avm1Context*) { D::SetClipTransform(clip, value); },
        context, 8);
    D::DefineClipProperty(
        prototype, u"blendMode",
        [](Display::MovieClip* clip, Avm1Context*) {
            if (clip->blendModeReadsUndefined != 0) return Avm1Value();
            return Avm1Value::FromString(D::BlendModeText(clip->blendMode));
        },
        D::SetClipBlendMode, context, 8);
}

void Avm1DisplayBuiltins::InstallButtonDisplaySurface(Avm1Context* context) {
    namespace D = Avm1DisplaySurfaceDetail;
    Avm1Object* prototype = context->GetButtonPrototype();
    if (prototype == nullptr) return;
    D::DefineButtonProperty(
        prototype, u"filters",
        [context](Display::DisplayObject* button) {
            return Avm1FilterObjects::ToScriptArray(context, button->filters);
        },
        [](Display::DisplayObject* button, const Avm1Value& value, Avm1Context* c) {
            button->filters = Avm1FilterObjects::ToDisplayFilters(c, value.IsObject() ? value : Avm1Value::Null());
            button->renderFlag = 0;
        },
        context);
    D::DefineButtonProperty(
        prototype, u"cacheAsBitmap",
        [](Display::DisplayObject* button) { return Avm1Value::Boolean(button->renderFlag != 0); },
        [](Display::DisplayObject* button, const Avm1Value& value, Avm1Context* c) {
            D::SetCacheAsBitmap(*button, value, c);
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

}  // namespace Avm1
}  // namespace Veltrane
