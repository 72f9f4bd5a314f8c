#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1ContextMenu.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1StageBuiltins.h"
#include "avm1/Avm1DisplayBuiltins.h"

#include <cmath>
#include <utility>

#include "avm1/Avm1ButtonBuiltins.h"
#include "avm1/Avm1ColorBuiltins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1MovieClipBuiltins.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Avm1 {

namespace Avm1DisplayBuiltinsDetail {

using Members = Avm1DisplayMembers;

const Avm1Value& Arg(const std::vector<Avm1Value>& arguments, std::size_t index) {
    return Members::Argument(arguments, index);
}

// The SWF version whose gates and conversions apply to the running code.
int32_t RunningVersion(Avm1Context* context) { return context != nullptr ? context->CurrentSwfVersion() : 7; }

Avm1Value WrapOrNull(Avm1Context* context, Display::DisplayObject* object) {
    Avm1Object* wrapped = context->WrapDisplayObject(object);
    return wrapped != nullptr ? Avm1Value::Object(wrapped) : Avm1Value::Null();
}

void Warn(Avm1Context* context, const std::string& message) {
    if (context->warn) context->warn("Avm1", message);
}

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Twips to pixels as the movie's version computes them.
double TwipsToPixels(int32_t twips, int32_t version) {
    return version < 10 ? static_cast<double>(twips) * 0.05 : static_cast<double>(twips) / 20.0;
}

Avm1Value AttachMovie(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Display::MovieClip* clip = Members::ClipOf(self);
    if (clip == nullptr) return Avm1Value();
    const std::u16string linkage = Members::ToText(Arg(arguments, 0), context);
    const std::u16string name = Members::ToText(Arg(arguments, 1), context);
    const int32_t depth = Members::ToInternalDepthArgument(Arg(arguments, 2), context);
    if (!Avm1DisplayBuiltins::IsValidDepth(depth)) return Avm1Value();
    Avm1Object* init = Arg(arguments, 3).IsObject() ? Arg(arguments, 3).AsObject() : nullptr;
    Display::DisplayObject* made = Members::HostOf(context).AttachMovie(clip, linkage, name, depth, init);
    if (made == nullptr) {
        Warn(context, "attachMovie('" + Narrow(linkage) + "') failed: no library symbol is exported under that name.");
        return Avm1Value();
    }
    return WrapOrNull(context, made);
}

Avm1Value CreateEmptyMovieClip(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Display::MovieClip* clip = Members::ClipOf(self);
    if (clip == nullptr) return Avm1Value();
    const std::u16string name = Members::ToText(Arg(arguments, 0), context);
    const int32_t depth = Members::ToInternalDepthArgument(Arg(arguments, 1), context);
    Display::MovieClip* made = Members::HostOf(context).CreateEmptyClip(clip, name, depth);
    if (made == nullptr) return Avm1Value();
    made->InitializeTimeline();
    Avm1Object* wrapped = context->WrapDisplayObject(made);
    if (wrapped == nullptr) return Avm1Value::Null();
    Avm1Value onConstruct;
    if (wrapped->TryGetMember(u"onConstruct", context, onConstruct)) {
        if (auto* function = dynamic_cast<Avm1Function*>(onConstruct.AsObject())) {
            try {
                function->InvokeAsScriptFrame(context, Avm1Value::Object(wrapped), {});
            } catch (const std::exception& error) {
                // Reported, never passed to the caller.
                Warn(context, std::string("onConstruct failed: ") + error.what());
            }
        }
    }
    return Avm1Value::Object(wrapped);
}

Avm1Value DuplicateMovieClip(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Display::DisplayObject* source = Members::DisplayObjectOf(self);
    if (source == nullptr || source->parent == nullptr || arguments.empty()) return Avm1Value();
    const std::u16string name = Members::ToText(Arg(arguments, 0), context);
    const int32_t depth = Members::ToInternalDepthArgument(Arg(arguments, 1), context);
    if (!Avm1DisplayBuiltins::IsValidDepth(depth)) return Avm1Value();
    Avm1Object* init = Arg(arguments, 2).IsObject() ? Arg(arguments, 2).AsObject() : nullptr;
    Display::DisplayObject* made = Members::HostOf(context).DuplicateClip(source, name, depth, init);
    if (made == nullptr || RunningVersion(context) < 6) return Avm1Value();
    return WrapOrNull(context, made);
}

Avm1Value SetMask(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Display::DisplayObject* object = Members::DisplayObjectOf(self);
    if (object == nullptr || arguments.empty()) return Avm1Value();
    const Avm1Value& mask = arguments[0];
    if (mask.IsUndefined() || mask.IsNull()) {
        object->clipDepth = 0;
        object->SetMask(nullptr);
        return Avm1Value::Boolean(true);
    }
    Display::DisplayObject* found = Members::ResolveTarget(context, mask, object);
    if (found == nullptr) return Avm1Value::Boolean(false);
    object->clipDepth = 0;
    object->SetMask(found);
    found->clipDepth = 0;
    return Avm1Value::Boolean(true);
}

Avm1Value GetNextHighestDepth(Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&) {
    Display::MovieClip* clip = Members::ClipOf(self);
    if (clip == nullptr) return Avm1Value();
    if (clip->children.empty()) return Avm1Value::Number(0);
    int64_t highest = INT64_MIN;
    for (Display::DisplayObject* child : clip->children)
        if (child != nullptr) highest = std::max<int64_t>(highest, child->depth);
    const int64_t next = highest - (Avm1DisplayBuiltins::kDepthOffset - 1);
    return Avm1Value::Number(static_cast<double>(next < 0 ? 0 : next));
}

Avm1Value GetInstanceAtDepth(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
    Display::MovieClip* clip = Members::ClipOf(self);
    if (clip == nullptr || arguments.empty() || arguments[0].IsUndefined()) return Avm1Value();
    const int32_t depth = Members::ToInternalDepthArgument(arguments[0], context);
    Display::DisplayObject* const* child = clip->depthMap.Find(depth);
    if (child == nullptr || *child == nullptr) return Avm1Value();
    Avm1Object* object = context->ScriptObjectForChild(*child);
    return object != nullptr ? Avm1Value::Object(object) : Avm1Value::Null();
}

Avm1Value GetSwfVersion(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>&) {
    Display::MovieClip* clip = Members::ClipOf(self);
    if (clip == nullptr) {
        Display::DisplayObject* object = Members::DisplayObjectOf(self);
        if (dynamic_cast<Display::TextFieldObject*>(object) != nullptr && object->parent != nullptr)
            clip = object->parent->AsMovieClip();
    }
    if (clip == nullptr || clip->failedLoadUrl) return Avm1Value::Number(-1);
    if (Members::HostOf(context).IsLoadInProgress(clip)) return Avm1Value::Number(-1);
    const int32_t version = context->SwfVersionOf(clip);
    return Avm1Value::Number(version > 0 ? version : -1);
}

Avm1Value Meth(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
    if (arguments.empty() || arguments[0].IsUndefined() || arguments[0].IsNull()) return Avm1Value();
    const Avm1Value& method = arguments[0];
    Avm1Object* ask = nullptr;
    switch (method.Type) {
    case Avm1ValueType::Object: ask = method.AsObject(); break;
    case Avm1ValueType::Boolean: ask = context->GetBooleanPrototype(); break;
    case Avm1ValueType::Number: ask = context->GetNumberPrototype(); break;
    case Avm1ValueType::String: ask = context->GetStringPrototype(); break;
    default: break;
    }
    if (ask == nullptr) return Avm1Value();
    auto* lower = dynamic_cast<Avm1Function*>(ask->GetMember(u"toLowerCase", context).AsObject());
    if (lower == nullptr) return Avm1Value();
    const std::u16string text = Members::ToText(lower->InvokeAsScriptFrame(context, method, {}), context);
    if (text == u"get") return Avm1Value::Number(1);
    if (text == u"post") return Avm1Value::Number(2);
    return Avm1Value::Number(0);
}

// Pixels to whole twips, the conversion, and back.
Avm1Value ConvertPoint(Avm1Context* context, const Avm1Value& self, const std::vector<Avm1Value>& arguments,
                       bool toGlobal) {
    Display::MovieClip* clip = Members::ClipOf(self);
    Avm1Object* point = Arg(arguments, 0).AsObject();
    double x = 0, y = 0;
    if (clip == nullptr || point == nullptr || !Avm1DisplayBuiltins::ReadNumericPoint(point, context, x, y))
        return Avm1Value();
    auto toTwips = [](double pixels) {
        const double twips = std::nearbyint(pixels * 20.0);
        return static_cast<float>(std::isfinite(twips) ? std::clamp(twips, -2147483648.0, 2147483647.0) : 0.0);
    };
    const Types::Vector2 in{toTwips(x), toTwips(y)};
    const Types::Vector2 out = toGlobal ? clip->LocalToGlobal(in) : clip->GlobalToLocal(in);
    point->PutMember(u"x", context, Avm1Value::Number(std::nearbyint(static_cast<double>(out.x)) / 20.0));
    point->PutMember(u"y", context, Avm1Value::Number(std::nearbyint(static_cast<double>(out.y)) / 20.0));
    return Avm1Value();
}

}  // namespace Avm1DisplayBuiltinsDetail

// --- Installation ---

void Avm1DisplayBuiltins::Install(Avm1Context* context) {
    if (!context->runDeferredInstallers) {
        context->runDeferredInstallers = [context](Avm1Object* prototype) {
            Avm1DisplayMembers::RunDeferredInstallers(context, prototype);
        };
    }
    InstallClipCreation(context);
    InstallColor(context);
    // Geometry before the display surface, whose getters construct Rectangle and Transform.
    Avm1GeometryBuiltins::Install(context);
    InstallMovieClipDisplaySurface(context);
    Avm1FilterBuiltins::Install(context);
    InstallButtonDisplaySurface(context);
    // BitmapData looks up flash.geom.Rectangle.
    Avm1StageBuiltins::Install(context);
    Avm1ContextMenuBuiltins::Install(context);
    Avm1BitmapDataBuiltins::Install(context);
}

void Avm1DisplayBuiltins::InstallMovieClip(Avm1Context* context) { Avm1MovieClipBuiltins::Install(context); }

void Avm1DisplayBuiltins::InstallButton(Avm1Context* context) { Avm1ButtonBuiltins::Install(context); }

void Avm1DisplayBuiltins::InstallColor(Avm1Context* context) { Avm1ColorBuiltins::Install(context); }

void Avm1DisplayBuiltins::InstallClipCreation(Avm1Context* context) {
    namespace D = Avm1DisplayBuiltinsDetail;
    Avm1Object* prototype = context->GetMovieClipPrototype();
    if (prototype == nullptr) return;
    AddMethod(prototype, u"attachMovie", D::AttachMovie, context, 0);
    AddMethod(prototype, u"createEmptyMovieClip", D::CreateEmptyMovieClip, context, 0);
    AddMethod(prototype, u"duplicateMovieClip", D::DuplicateMovieClip, context, 0);
    AddMethod(prototype, u"setMask", D::SetMask, context, 0);
    AddMethod(prototype, u"getNextHighestDepth", D::GetNextHighestDepth, context, 0);
    AddMethod(prototype, u"getInstanceAtDepth", D::GetInstanceAtDepth, context, 0);
    AddMethod(
        prototype, u"getBounds",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            return GetClipBounds(c, arguments, false, self);
        },
        context, 0);
    AddMethod(
        prototype, u"getRect",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            return GetClipBounds(c, arguments, true, self);
        },
        context, 0);
    prototype->SetMemberMinVersion(u"createEmptyMovieClip", 6, context);
    prototype->SetMemberMinVersion(u"setMask", 6, context);
    prototype->SetMemberMinVersion(u"getNextHighestDepth", 7, context);
    prototype->SetMemberMinVersion(u"getInstanceAtDepth", 7, context);
    prototype->SetMemberMinVersion(u"getRect", 8, context);
    AddMethod(prototype, u"getSWFVersion", D::GetSwfVersion, context, 0);
    AddMethod(prototype, u"meth", D::Meth, context, 0);
    if (auto* meth = dynamic_cast<Avm1Function*>(prototype->GetOwnValue(u"meth", context).AsObject()))
        meth->runsInScriptFrame = 1;
    AddMethod(
        prototype, u"localToGlobal",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            return D::ConvertPoint(c, self, arguments, true);
        },
        context, 0);
    AddMethod(
        prototype, u"globalToLocal",
        [](Avm1Context* c, const Avm1Value& self, const std::vector<Avm1Value>& arguments) {
            return D::ConvertPoint(c, self, arguments, false);
        },
        context, 0);
}

// --- Class helpers ---

Avm1Function* Avm1DisplayBuiltins::AddMethod(Avm1Object* holder, const std::u16string& name, Avm1NativeMethod native,
                                             Avm1Context* context, int32_t minVersion) {
    return Avm1DisplayMembers::AddMethod(holder, name, std::move(native), context, minVersion);
}

Avm1Function* Avm1DisplayBuiltins::Constructor(const std::u16string& className, Avm1Object* prototype,
                                               Avm1Context* context, Initializer initializer) {
    auto body = [prototype, initializer = std::move(initializer)](Avm1Context* calling, const Avm1Value& self,
                                                                  const std::vector<Avm1Value>& arguments) {
        Avm1Object* object = self.IsObject() ? self.AsObject() : nullptr;
        if (object == nullptr) object = Avm1Object::Create();
        if (object->prototype == nullptr) object->SetPrototype(prototype);
        if (initializer) initializer(calling, object, arguments);
        return Avm1Value::Object(object);
    };
    Avm1Function* function = Avm1Function::CreateNative(true, std::move(body));
    function->name = className;
    if (context->GetFunctionPrototype() != nullptr) function->SetPrototype(context->GetFunctionPrototype());
    function->nativeReferences.push_back(prototype);
    function->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    prototype->SetMember(u"constructor", Avm1Value::Object(function), context);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, context);
    return function;
}

void Avm1DisplayBuiltins::RetainForMethod(Avm1Object* holder, const std::u16string& name, Avm1Object* keep) {
    Avm1Value value;
    if (holder == nullptr || !holder->TryGetOwnValue(name, nullptr, value)) return;
    if (auto* function = dynamic_cast<Avm1Function*>(value.AsObject())) function->nativeReferences.push_back(keep);
}

Avm1Object* Avm1DisplayBuiltins::GetOrCreatePackage(Avm1Context* context, const std::u16string& name) {
    return GetOrCreateChildObject(context->GetGlobal(), name, context);
}

Avm1Object* Avm1DisplayBuiltins::GetOrCreateChildObject(Avm1Object* parent, const std::u16string& name,
                                                        Avm1Context* context) {
    // Raw slot reads: the flash package is gated to SWF 8, yet a set serving
    // SWF 7 code is built (and later reused by SWF 8 movies) the same way.
    Avm1Value existing;
    if (parent->TryGetSlotValue(name, existing, context) && existing.AsObject() != nullptr) return existing.AsObject();
    Avm1Object* made = Avm1Object::Create();
    made->SetPrototype(context->GetObjectPrototype());
    parent->SetMember(name, Avm1Value::Object(made), context);
    return made;
}

bool Avm1DisplayBuiltins::IsRemovableDepth(Display::DisplayObject* object, int32_t swfVersion) {
    if (object == nullptr || object->parent == nullptr) return false;
    const int32_t limit = swfVersion < 7 ? kRemovableLimitBelow7 : kRemovableLimit7;
    return object->depth >= kDepthOffset && object->depth < limit;
}

// --- Clip creation helpers ---

Display::DisplayObject* Avm1DisplayBuiltins::ResolveColorTarget(const Avm1Value& color, Avm1Context* context) {
    Avm1Object* object = color.AsObject();
    if (object == nullptr) return nullptr;
    const Avm1Value target = object->GetMember(u"target", context);
    if (target.IsUndefined()) return nullptr;
    if (Display::MovieClip* clip = Avm1DisplayMembers::ClipOf(target)) return clip;
    return Avm1DisplayMembers::ResolveTarget(context, target, context->CurrentTargetClip());
}

bool Avm1DisplayBuiltins::ReadNumericPoint(Avm1Object* point, Avm1Context* context, double& x, double& y) {
    x = 0;
    y = 0;
    Avm1Value vx, vy;
    if (point == nullptr || !point->TryGetOwnValue(u"x", context, vx) || !point->TryGetOwnValue(u"y", context, vy))
        return false;
    if (!vx.IsNumber() || !vy.IsNumber()) return false;
    x = vx._number;
    y = vy._number;
    return true;
}

Avm1Value Avm1DisplayBuiltins::GetClipBounds(Avm1Context* context, const std::vector<Avm1Value>& arguments,
                                             bool withoutStrokes, const Avm1Value& self) {
    Display::DisplayObject* source = Avm1DisplayMembers::DisplayObjectOf(self);
    if (source == nullptr) return Avm1Value();
    Display::DisplayObject* target = source;
    if (!arguments.empty()) {
        Display::DisplayObject* base = source->AsMovieClip() != nullptr ? source : source->parent;
        target = Avm1DisplayMembers::ResolveTarget(context, arguments[0], base);
        if (target == nullptr) return Avm1Value();
    }
    const int32_t version = context->SwfVersionOf(context->rootClip);
    if (version > 7 || context->CurrentSwfVersion() > 7) context->boundsSwf8Seen = true;
    const Types::TwipsRect local = withoutStrokes ? source->GetEdgeRect() : source->GetBoundsRect();
    Types::TwipsRect bounds = target == source ? local : source->MapRectToSpace(local, target);
    if (bounds.IsEmpty()) {
        const int32_t e = target == source || !context->boundsSwf8Seen ? 134217727 : 134217728;
        bounds = Types::TwipsRect{e, e, e, e};
    }
    const int32_t movieVersion =
        context->SwfVersionOf(source->AsMovieClip() != nullptr ? source->AsMovieClip() : context->rootClip);
    namespace D = Avm1DisplayBuiltinsDetail;
    Avm1Object* result = Avm1Object::Create();
    result->SetPrototype(context->GetObjectPrototype());
    result->SetMember(u"xMin", Avm1Value::Number(D::TwipsToPixels(bounds.xMin, movieVersion)), context);
    result->SetMember(u"xMax", Avm1Value::Number(D::TwipsToPixels(bounds.xMax, movieVersion)), context);
    result->SetMember(u"yMin", Avm1Value::Number(D::TwipsToPixels(bounds.yMin, movieVersion)), context);
    result->SetMember(u"yMax", Avm1Value::Number(D::TwipsToPixels(bounds.yMax, movieVersion)), context);
    return Avm1Value::Object(result);
}

// --- Member-name lists ---

const std::vector<std::u16string>& Avm1DisplayBuiltins::PointMembers() {
    static const std::vector<std::u16string> names = {u"x", u"y"};
    return names;
}

const std::vector<std::u16string>& Avm1DisplayBuiltins::RectangleMembers() {
    static const std::vector<std::u16string> names = {u"x", u"y", u"width", u"height"};
    return names;
}

const std::vector<std::u16string>& Avm1DisplayBuiltins::MatrixMembers() {
    static const std::vector<std::u16string> names = {u"a", u"b", u"c", u"d", u"tx", u"ty"};
    return names;
}

const std::vector<std::u16string>& Avm1DisplayBuiltins::RectangleLabels() {
    static const std::vector<std::u16string> names = {u"x", u"y", u"w", u"h"};
    return names;
}

const std::vector<std::u16string>& Avm1DisplayBuiltins::ColorTransformMembers() {
    static const std::vector<std::u16string> names = {u"alphaMultiplier", u"redMultiplier", u"greenMultiplier",
                                                      u"blueMultiplier",  u"alphaOffset",   u"redOffset",
                                                      u"greenOffset",     u"blueOffset"};
    return names;
}

const std::vector<std::u16string>& Avm1DisplayBuiltins::ContextMenuBuiltInItems() {
    static const std::vector<std::u16string> names = {u"print", u"forward_back", u"rewind", u"loop",
                                                      u"play",  u"quality",      u"zoom",   u"save"};
    return names;
}

}  // namespace Veltrane::Avm1
