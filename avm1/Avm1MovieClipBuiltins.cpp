#include "avm1/Avm1MovieClipBuiltins.h"

#include <cmath>
#include <utility>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayBuiltins.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1MovieClipDrawing.h"
#include "avm1/Avm1Object.h"
#include "display/BitmapObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SwfBitmapSurface.h"
#include "display/TextFieldObject.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Avm1 {

namespace Avm1MovieClipBuiltinsDetail {

using Members = Avm1DisplayMembers;
using Args = std::vector<Avm1Value>;

const Avm1Value& Arg(const Args& arguments, std::size_t index) { return Members::Argument(arguments, index); }

// An optional sign and one or more ASCII digits, nothing else.
bool IsIntegerNumeral(const std::u16string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    return true;
}

// Whole-number text to a double without overflow (long numerals saturate to infinity).
double ParseNumeral(const std::u16string& text) {
    double value = 0;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (!text.empty() && (text[0] == u'+' || text[0] == u'-')) ++i;
    for (; i < text.size(); ++i) value = value * 10 + (text[i] - u'0');
    return negative ? -value : value;
}

Display::MovieClip* MovieRootOf(Display::MovieClip* clip, Avm1Context* context) {
    Display::MovieClip* topmost = nullptr;
    for (Display::DisplayObject* walk = clip; walk != nullptr; walk = walk->parent) {
        if (dynamic_cast<Display::Stage*>(walk) != nullptr) break;
        if (Display::MovieClip* c = walk->AsMovieClip()) {
            if (c->loadedMovieRoot != 0 || c->levelName) return c;
            topmost = c;
        }
    }
    return topmost != nullptr ? topmost : context->rootClip;
}

Types::Vector2 MousePosition(Avm1Context* context) {
    return context->mousePosition ? context->mousePosition() : Types::Vector2{};
}

// A drag limit in twips: values outside the 32-bit range and NaN give INT32_MIN.
int32_t DragLimit(double pixels) {
    const float twips = Avm1DisplayMembers::ToFloat(pixels * 20.0);
    if (!(twips > -2147483648.0f && twips < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(twips);
}

// The runtime's count; without one, 1 for a clip that roots a movie and 0 for others.
uint32_t BytesTotal(Display::MovieClip* clip, Avm1Context* context) {
    const uint32_t total = Members::HostOf(context).BytesTotal(clip);
    if (total != 0) return total;
    return clip->loadedMovieRoot != 0 || clip->levelName || clip == context->rootClip ? 1 : 0;
}

// What getDepth reports for a clip rooting content loaded from bytes.
constexpr double kContentRootDepth = -77824;

}  // namespace Avm1MovieClipBuiltinsDetail

void Avm1MovieClipBuiltins::GotoFrame(Display::MovieClip* clip, const Avm1Value& frame, bool stop,
                                      Avm1Context* context) {
    namespace D = Avm1MovieClipBuiltinsDetail;
    Display::MovieClip* target = clip;
    double number = 0;
    if (frame.IsNumber() && std::isfinite(frame._number) && std::trunc(frame._number) == frame._number) {
        number = frame._number;
    } else {
        const std::u16string text = Avm1DisplayMembers::ToText(frame, context);
        std::size_t split = text.rfind(u':');
        if (context->CurrentSwfVersion() >= 5) {
            const std::size_t dot = text.rfind(u'.');
            if (dot != std::u16string::npos && (split == std::u16string::npos || dot > split)) split = dot;
        }
        std::u16string label = text;
        if (split != std::u16string::npos) {
            const std::u16string path = text.substr(0, split);
            Display::DisplayObject* found =
                path.empty() ? nullptr : Avm1DisplayMembers::ResolveTarget(context, Avm1Value::FromString(path), clip);
            if (found != nullptr && found->AsMovieClip() != nullptr) {
                target = found->AsMovieClip();
                label = text.substr(split + 1);
            } else if (path.empty()) {
                return;
            }
        }
        if (D::IsIntegerNumeral(label) && std::isfinite(D::ParseNumeral(label))) {
            number = D::ParseNumeral(label);
        } else {
            if (label.empty() || !target->timeline) return;
            const int32_t index = target->timeline->FindFrameLabel(label);
            if (index < 0) return;
            number = static_cast<double>(index) + 1;
        }
    }
    const int32_t frameNumber = Avm1Value::DoubleToInt32(number);
    if (frameNumber < 1) return;
    const int32_t remainder = frameNumber % 65536;
    if (remainder == 0 || !target->timeline) return;
    target->GotoFrame(remainder - 1, stop);
}

void Avm1MovieClipBuiltins::SwapDepths(Display::MovieClip* clip, const Avm1Value& target, Avm1Context* context) {
    Display::DisplayObjectContainer* parent = clip->parent;
    if (parent == nullptr || target.IsUndefined()) return;
    int32_t depth = 0;
    if (target.IsNumber()) {
        depth = Avm1DisplayMembers::ToInternalDepthArgument(target, context);
    } else {
        Display::DisplayObject* other = Avm1DisplayMembers::ClipOf(target);
        if (other == nullptr) other = Avm1DisplayMembers::ResolveTarget(context, target, clip);
        if (other == nullptr || other->parent != parent) return;
        if (Display::MovieClip* otherClip = other->AsMovieClip(); otherClip != nullptr && otherClip->removedFromList)
            return;
        depth = other->depth;
    }
    if (!Avm1DisplayBuiltins::IsValidDepth(depth) || !Avm1DisplayBuiltins::IsValidDepth(clip->depth)) return;
    if (clip->levelName && dynamic_cast<Display::Stage*>(parent) != nullptr &&
        clip->depth >= Avm1DisplayBuiltins::kDepthOffset)
        return;
    Display::DisplayObject* occupant = nullptr;
    if (Display::DisplayObject* const* slot = parent->depthMap.Find(depth)) occupant = *slot;
    parent->MoveChildToDepth(clip, depth);
    clip->timelineOriginOnSwap = clip->createdByTimeline;
    if (occupant != nullptr) occupant->timelineOriginOnSwap = occupant->createdByTimeline;
}

bool Avm1MovieClipBuiltins::RemoveClip(Display::DisplayObject* object, int32_t swfVersion) {
    if (!Avm1DisplayBuiltins::IsRemovableDepth(object, swfVersion)) return false;
    for (Display::DisplayObject* walk = object->parent; walk != nullptr; walk = walk->parent) {
        if (Display::MovieClip* clip = walk->AsMovieClip();
            clip != nullptr && (clip->removedFromList || clip->removalDeferred))
            return false;
    }
    Display::MovieClip* clip = object->AsMovieClip();
    if (clip != nullptr && clip->TryDeferRemoval(false)) return true;
    if (object->maskOwner != nullptr) object->maskOwner->SetMask(nullptr);
    if (clip != nullptr) {
        clip->OnRemoved();
    } else if (Display::Stage* stage = object->GetStage()) {
        stage->ClearFocusWithin(object);
    }
    Display::DisplayObjectContainer* parent = object->parent;
    if (parent == nullptr) return false;
    return parent->RemoveChild(object);
}

bool Avm1MovieClipBuiltins::HitTest(Display::MovieClip* clip, const std::vector<Avm1Value>& arguments,
                                    Avm1Context* context) {
    namespace D = Avm1MovieClipBuiltinsDetail;
    if (arguments.empty()) return false;
    auto wellFormed = [](const Types::TwipsRect& r) { return r.xMin <= r.xMax && r.yMin <= r.yMax; };
    if (arguments.size() == 1) {
        if (arguments[0].IsString() && Avm1Value::StringLength(arguments[0]) == 0) return false;
        Display::DisplayObject* other = Avm1DisplayMembers::ResolveTarget(context, arguments[0], clip);
        if (other == nullptr) return false;
        const Types::TwipsRect a = clip->GetVisibleBounds(nullptr);
        const Types::TwipsRect b = other->GetVisibleBounds(nullptr);
        if (!wellFormed(a) || !wellFormed(b)) return false;
        return a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax;
    }
    const double x = Avm1DisplayMembers::ToNumber(arguments[0], context);
    const double y = Avm1DisplayMembers::ToNumber(arguments[1], context);
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    Types::Vector2 point{Avm1DisplayMembers::ToFloat(x) * 20.0f, Avm1DisplayMembers::ToFloat(y) * 20.0f};
    if (Display::MovieClip* root = D::MovieRootOf(clip, context)) point = root->LocalToGlobal(point);
    // Rounded to whole twips; values beyond the 32-bit range stay as they are
    // (no integer conversion, so no overflow).
    point.x = std::nearbyint(point.x);
    point.y = std::nearbyint(point.y);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    const bool shapeFlag = D::Members::ToBooleanArgument(D::Arg(arguments, 2), context);
    if (!shapeFlag) {
        const Types::TwipsRect b = clip->GetVisibleBounds(nullptr);
        if (!wellFormed(b)) return false;
        return point.x >= static_cast<float>(b.xMin) && point.x <= static_cast<float>(b.xMax) &&
               point.y >= static_cast<float>(b.yMin) && point.y <= static_cast<float>(b.yMax);
    }
    return clip->HitTestBoundsAt(true, point);
}

void Avm1MovieClipBuiltins::StartDrag(Display::DisplayObject* object, const std::vector<Avm1Value>& arguments,
                                      Avm1Context* context) {
    namespace D = Avm1MovieClipBuiltinsDetail;
    if (object == nullptr || context->stage == nullptr) return;
    const bool lockCenter = !arguments.empty() && D::Members::ToBooleanArgument(arguments[0], context);
    Types::TwipsRect bounds{0, 0, 0, 0};
    const bool constrained = arguments.size() >= 5;
    if (constrained) {
        const int32_t left = D::DragLimit(D::Members::ToNumber(arguments[1], context));
        const int32_t top = D::DragLimit(D::Members::ToNumber(arguments[2], context));
        const int32_t right = D::DragLimit(D::Members::ToNumber(arguments[3], context));
        const int32_t bottom = D::DragLimit(D::Members::ToNumber(arguments[4], context));
        bounds = Types::TwipsRect{std::min(left, right), std::max(left, right), std::min(top, bottom),
                                  std::max(top, bottom)};
    }
    context->stage->StartDrag(object, lockCenter, constrained, bounds, D::MousePosition(context));
}

bool Avm1MovieClipBuiltins::AttachBitmap(Display::MovieClip* clip, const std::vector<Avm1Value>& arguments,
                                         Avm1Context* context) {
    namespace D = Avm1MovieClipBuiltinsDetail;
    // Surfaces come from the BitmapData class; without it nothing is attached.
    const Avm1DisplayState& state = Avm1DisplayMembers::StateOf(context);
    if (arguments.empty() || !state.bitmapSurfaceOf) return false;
    std::shared_ptr<Display::SwfBitmapSurface> surface = state.bitmapSurfaceOf(arguments[0]);
    if (!surface || surface->disposed) return false;
    const int32_t depth = Avm1DisplayMembers::ToInternalDepthArgument(D::Arg(arguments, 1), context);
    if (!Avm1DisplayBuiltins::IsValidDepth(depth)) return false;
    Display::BitmapObject* bitmap = Display::BitmapObject::Create();
    bitmap->surface = std::move(surface);
    bitmap->smoothing = arguments.size() >= 4 && D::Members::ToBooleanArgument(arguments[3], context) ? 1 : 0;
    bitmap->movieId = clip->movieId;
    if (arguments.size() >= 3) {
        const std::u16string snapping = D::Members::ToText(arguments[2], context);
        bitmap->pixelSnapping = snapping == u"always"  ? Display::PixelSnapping::Always
                                : snapping == u"never" ? Display::PixelSnapping::Never
                                                       : Display::PixelSnapping::Auto;
    }
    clip->PlaceChildAtDepth(bitmap, depth);
    return true;
}

void Avm1MovieClipBuiltins::Install(Avm1Context* context) {
    namespace D = Avm1MovieClipBuiltinsDetail;
    using Members = Avm1DisplayMembers;
    using Drawing = Avm1MovieClipDrawing;
    Avm1Object* prototype = context->GetMovieClipPrototype();
    if (prototype == nullptr) return;
    auto clipMethod = [&](const char16_t* name, Members::ClipMethod method) {
        Members::AddClipMethod(prototype, name, std::move(method), context, 0);
    };
    Members::InstallCommonDisplayProperties(prototype, context);
    clipMethod(u"play", [](Display::MovieClip* clip, Avm1Context*, const D::Args&) {
        // A locked timeline (an ActionScript 3 Sprite class) never plays.
        if (!clip->heldStopped) clip->playing = true;
        return Avm1Value();
    });
    clipMethod(u"stop", [](Display::MovieClip* clip, Avm1Context*, const D::Args&) {
        clip->Stop();
        return Avm1Value();
    });
    clipMethod(u"nextFrame", [](Display::MovieClip* clip, Avm1Context*, const D::Args&) {
        if (clip->timeline) clip->NextFrame();
        return Avm1Value();
    });
    clipMethod(u"prevFrame", [](Display::MovieClip* clip, Avm1Context*, const D::Args&) {
        if (clip->timeline) clip->PrevFrame();
        return Avm1Value();
    });
    clipMethod(u"gotoAndPlay", [](Display::MovieClip* clip, Avm1Context* c, const D::Args& arguments) {
        GotoFrame(clip, D::Arg(arguments, 0), false, c);
        return Avm1Value();
    });
    clipMethod(u"gotoAndStop", [](Display::MovieClip* clip, Avm1Context* c, const D::Args& arguments) {
        GotoFrame(clip, D::Arg(arguments, 0), true, c);
        return Avm1Value();
    });
    Members::AddMethod(
        prototype, u"getDepth",
        [](Avm1Context*, const Avm1Value& self, const D::Args&) -> Avm1Value {
            Display::DisplayObject* object = Members::DisplayObjectOf(self);
            if (object == nullptr) return Avm1Value();
            if (Display::MovieClip* clip = object->AsMovieClip(); clip != nullptr && clip->contentRoot != 0)
                return Avm1Value::Number(D::kContentRootDepth);
            return Avm1Value::Number(Avm1DisplayBuiltins::ToScriptDepth(object->depth));
        },
        context, 0);
    clipMethod(u"swapDepths", [](Display::MovieClip* clip, Avm1Context* c, const D::Args& arguments) {
        SwapDepths(clip, D::Arg(arguments, 0), c);
        return Avm1Value();
    });
    Members::AddMethod(
        prototype, u"removeMovieClip",
        [](Avm1Context* c, const Avm1Value& self, const D::Args&) {
            RemoveClip(Members::DisplayObjectOf(self), c->CurrentSwfVersion());
            return Avm1Value();
        },
        context, 0);
    clipMethod(u"hitTest", [](Display::MovieClip* clip, Avm1Context* c, const D::Args& arguments) {
        return Avm1Value::Boolean(HitTest(clip, arguments, c));
    });
    clipMethod(u"attachBitmap", [](Display::MovieClip* clip, Avm1Context* c, const D::Args& arguments) {
        AttachBitmap(clip, arguments, c);
        return Avm1Value();
    });
    Members::AddMethod(
        prototype, u"startDrag",
        [](Avm1Context* c, const Avm1Value& self, const D::Args& arguments) {
            Display::DisplayObject* object = Members::ClipOf(self);
            if (object == nullptr) {
                object = Members::DisplayObjectOf(self);
                if (dynamic_cast<Display::TextFieldObject*>(object) == nullptr) object = nullptr;
            }
            StartDrag(object, arguments, c);
            return Avm1Value();
        },
        context, 0);
    clipMethod(u"stopDrag", [](Display::MovieClip*, Avm1Context* c, const D::Args&) {
        if (c->stage != nullptr) {
            c->stage->UpdateDrag(D::MousePosition(c));
            c->stage->StopDrag();
        }
        return Avm1Value();
    });
    clipMethod(u"getBytesTotal", [](Display::MovieClip* clip, Avm1Context* c, const D::Args&) {
        if (clip->failedLoadUrl) return Avm1Value::Number(-1);
        if (clip->contentUnloaded) return Avm1Value::Number(0);
        return Avm1Value::Number(D::BytesTotal(clip, c));
    });
    clipMethod(u"getBytesLoaded", [](Display::MovieClip* clip, Avm1Context* c, const D::Args&) {
        if (clip->failedLoadUrl || clip->contentUnloaded) return Avm1Value::Number(0);
        const uint32_t total = D::BytesTotal(clip, c);
        const uint32_t loaded = Members::HostOf(c).BytesLoaded(clip);
        return Avm1Value::Number(loaded == 0 ? total : std::min(loaded, total));
    });
    clipMethod(u"clear", Drawing::Clear);
    clipMethod(u"lineStyle", Drawing::LineStyle);
    clipMethod(u"beginFill", Drawing::BeginFill);
    clipMethod(u"beginGradientFill", Drawing::BeginGradientFill);
    clipMethod(u"endFill", Drawing::EndFill);
    clipMethod(u"moveTo", Drawing::MoveTo);
    clipMethod(u"lineTo", Drawing::LineTo);
    clipMethod(u"curveTo", Drawing::CurveTo);
    for (const char16_t* name : {u"getDepth", u"clear", u"lineStyle", u"beginFill", u"beginGradientFill", u"endFill",
                                 u"moveTo", u"lineTo", u"curveTo"})
        prototype->SetMemberMinVersion(name, 6, context);
    clipMethod(u"beginMeshFill", [](Display::MovieClip*, Avm1Context*, const D::Args&) { return Avm1Value(); });
    prototype->SetMemberMinVersion(u"attachBitmap", 8, context);
    prototype->SetMemberMinVersion(u"beginMeshFill", 8, context);

    Avm1Function* constructor =
        Avm1Function::CreateNative(true, [](Avm1Context* c, const Avm1Value& self, const D::Args&) -> Avm1Value {
            Avm1Object* object = self.IsObject() ? self.AsObject() : nullptr;
            const bool made = object == nullptr;
            if (made) object = Avm1Object::Create();
            if (object->prototype == nullptr) object->SetPrototype(c->GetMovieClipPrototype());
            return made ? Avm1Value::Object(object) : Avm1Value();
        });
    constructor->name = u"MovieClip";
    if (context->GetFunctionPrototype() != nullptr) constructor->SetPrototype(context->GetFunctionPrototype());
    constructor->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    prototype->SetMember(u"constructor", Avm1Value::Object(constructor), context);
    prototype->SetMemberFlags(u"constructor", DontEnum, 0, context);
    context->GetGlobal()->SetMember(u"MovieClip", Avm1Value::Object(constructor), context);
}

}  // namespace Veltrane::Avm1
