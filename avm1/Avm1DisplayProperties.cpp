#include "avm1/Avm1DisplayProperties.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "base/SwfCaseMapping.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Avm1 {

namespace Avm1DisplayPropertiesDetail {

const char16_t* const Names[] = {u"_X",           u"_Y",           u"_XSCALE",       u"_YSCALE",       u"_CURRENTFRAME",
                                 u"_TOTALFRAMES", u"_ALPHA",       u"_VISIBLE",      u"_WIDTH",        u"_HEIGHT",
                                 u"_ROTATION",    u"_TARGET",      u"_FRAMESLOADED", u"_NAME",         u"_DROPTARGET",
                                 u"_URL",         u"_HIGHQUALITY", u"_FOCUSRECT",    u"_SOUNDBUFTIME", u"_QUALITY",
                                 u"_XMOUSE",      u"_YMOUSE"};

char16_t Fold(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c == 0x0131) return u'I';
    if (c == 0x017F) return u'S';
    return c;
}

// The property number of a store; false when the store does nothing.
bool PropertyNumber(const Avm1Value& value, Avm1Context* context, double& number) {
    if (value.IsUndefined() || value.IsNull()) {
        if (value.IsUndefined()) return false;
        return false;
    }
    if (value.IsString()) {
        const std::u16string& text = Avm1Value::AsString(value);
        number = Avm1Value::ParseNumber(text.data(), static_cast<int32_t>(text.size()), 7);
    } else if (value.Type == Avm1ValueType::Boolean || value.IsNumber()) {
        number = value._number;
    } else {
        number = Avm1Value::ToNumber(value, context);
    }
    return !std::isnan(number);
}

bool IsStageParent(Display::DisplayObject* object) {
    return object->parent != nullptr && dynamic_cast<Display::Stage*>(object->parent) != nullptr;
}

// Stores a coordinate: out-of-range twips become -107374182.4 pixels, or
// wrap like a 32-bit integer for players up to 9.
double CoordinateForStore(double n, double offsetTwips, const Avm1Context* context) {
    const int32_t player = context != nullptr ? context->playerVersion : 32;
    if (std::isinf(n) && player < 10) n = 0;
    double v = std::isinf(n) ? -INFINITY : n - offsetTwips / 20;
    const double t = std::trunc(v * 20);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) {
        if (player <= 9 && std::isfinite(t)) {
            const uint32_t low = static_cast<uint32_t>(
                static_cast<uint64_t>(static_cast<int64_t>(std::fmod(t, 18446744073709551616.0))));
            v = static_cast<int32_t>(low) / 20.0;
        } else {
            v = -107374182.4;
        }
    }
    return v;
}

// A text field stands where its rectangle's corner lands, not at its
// translation: the corner's offset in twips (0 for other objects).
double TextFieldOffset(Display::DisplayObject* object, bool horizontal) {
    auto* field = dynamic_cast<Display::TextFieldObject*>(object);
    if (field == nullptr) return 0;
    field->ApplyAutoSize();
    return horizontal ? std::rint(field->textBounds.xMin * field->GetScaleX())
                      : std::rint(field->textBounds.yMin * field->GetScaleY());
}

// A translation as scripts read it, in pixels.
double CoordinateForRead(Display::DisplayObject* object, bool horizontal) {
    const double translation = horizontal ? object->matrix.tx : object->matrix.ty;
    if (dynamic_cast<Display::TextFieldObject*>(object) == nullptr) return translation / 20.0;
    return (std::rint(translation) + TextFieldOffset(object, horizontal)) / 20.0;
}

bool RejectsObjectValue(const Avm1Value& value, const Avm1Context* context) {
    return context != nullptr && value.IsObject() && (context->playerVersion == 19 || context->playerVersion == 20);
}

std::u16string QualityText(Avm1Context* context) {
    std::u16string text = context != nullptr && context->getQuality ? context->getQuality() : u"HIGH";
    return Types::SwfCaseMapping::ChangeCase(text.data(), text.size(), true);
}

double TotalFrames(Display::MovieClip* clip) {
    const Tags::SwfTimeline* timeline = clip->timeline.get();
    if (timeline == nullptr) return 1;
    if (timeline->DeclaredFrameCount >= 0) return timeline->DeclaredFrameCount;
    return std::max<double>(1, static_cast<double>(timeline->Frames.size()));
}

// The clip under the dragged one while it is dragged, else the one under it
// when its last drag ended.
std::u16string DropTargetPath(Display::MovieClip* clip) {
    if (clip == nullptr) return std::u16string();
    Display::Stage* stage = clip->GetStage();
    if (stage != nullptr && stage->dragState != nullptr && stage->dragState->target == clip) {
        Display::MovieClip* under = stage->GetDropTarget();
        return under != nullptr ? Avm1DisplayProperties::GetSlashTargetPath(under) : std::u16string();
    }
    return clip->dropTarget != nullptr ? Avm1DisplayProperties::GetSlashTargetPath(clip->dropTarget) : std::u16string();
}

std::u16string MovieUrl(Display::DisplayObject* object, Avm1Context* context) {
    Display::MovieClip* clip = nullptr;
    for (Display::DisplayObject* walk = object; walk != nullptr && clip == nullptr; walk = walk->parent) {
        clip = walk->AsMovieClip();
    }
    if (clip == nullptr || context == nullptr) return std::u16string();
    std::optional<std::u16string> url;
    if (context->clipUrlOverride) url = context->clipUrlOverride(clip);
    if (!url && context->clipUrl) url = context->clipUrl(clip);
    return url ? *url : std::u16string();
}

}  // namespace Avm1DisplayPropertiesDetail

namespace Avm1DisplayProperties {

bool FindIndex(const std::u16string& name, int32_t& index) {
    index = -1;
    if (name.empty() || name[0] != u'_') return false;
    for (int32_t i = 0; i < PropertyCount; ++i) {
        const char16_t* candidate = Avm1DisplayPropertiesDetail::Names[i];
        std::size_t k = 0;
        while (k < name.size() && candidate[k] != 0 && Avm1DisplayPropertiesDetail::Fold(name[k]) == candidate[k]) ++k;
        if (k == name.size() && candidate[k] == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

bool IsTarget(Display::DisplayObject* object) {
    if (object == nullptr) return false;
    return object->AsMovieClip() != nullptr || object->AsButton() != nullptr ||
           dynamic_cast<Display::TextFieldObject*>(object) != nullptr;
}

bool IsReadOnly(int32_t index) { return index >= 0 && index < 32 && ((0x30D830u >> index) & 1u) != 0; }

int16_t ToInt16ByPlayerVersion(const Avm1Context* context, double value) {
    if (std::isnan(value)) return 0;
    const int32_t player = context != nullptr ? context->playerVersion : 32;
    int64_t truncated = 0;
    if (player < 10) {
        if (std::fabs(value) < 9.2e18) truncated = static_cast<int64_t>(value);
    } else if (value > -2147483649.0 && value < 2147483648.0) {
        truncated = static_cast<int64_t>(value);
    }
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(truncated) & 0xFFFFu));
}

std::u16string GetSlashTargetPath(Display::DisplayObject* object) {
    if (object == nullptr) return std::u16string();
    std::vector<std::u16string> names;
    for (Display::DisplayObject* walk = object;
         walk != nullptr && walk->parent != nullptr && !Avm1DisplayPropertiesDetail::IsStageParent(walk);
         walk = walk->parent) {
        if (walk->name && !walk->name->empty()) names.push_back(*walk->name);
    }
    if (names.empty()) return u"/";
    std::u16string path;
    for (std::size_t i = names.size(); i-- > 0;) path += u"/" + names[i];
    return path;
}

Avm1Value Get(Display::DisplayObject* object, int32_t index, Avm1Context* context) {
    if (object == nullptr || index < 0 || index >= PropertyCount) return Avm1Value();
    Display::MovieClip* clip = object->AsMovieClip();
    switch (index) {
    case 0: return Avm1Value::Number(Avm1DisplayPropertiesDetail::CoordinateForRead(object, true));
    case 1: return Avm1Value::Number(Avm1DisplayPropertiesDetail::CoordinateForRead(object, false));
    case 2: return Avm1Value::Number(object->GetScaleXPercent());
    case 3: return Avm1Value::Number(object->GetScaleYPercent());
    case 4: {
        if (clip == nullptr) return Avm1Value();
        if (clip->unloadedForLoad || (clip->loadedInPlace && !clip->firstFrameEntered)) return Avm1Value::Number(0);
        if (context != nullptr && context->isClipLoadPending && context->isClipLoadPending(clip)) {
            return Avm1Value::Number(1);
        }
        const Tags::SwfTimeline* timeline = clip->timeline.get();
        if (timeline == nullptr || timeline->DeclaredFrameCount == 0 || timeline->Frames.empty() ||
            timeline->CurrentFrameReadsZero) {
            return Avm1Value::Number(0);
        }
        return Avm1Value::Number(static_cast<double>(clip->ReportedFrame()) + 1);
    }
    case 5:
    case 12:
        // Frames still loading count as parsed so far (at least one) until
        // the movie declares its count. A queued load reads -1 loaded
        // frames; one that started and dropped the content reads 0.
        if (clip == nullptr) return Avm1Value();
        if (index == 12 && clip->pendingLoadUrl) return Avm1Value::Number(-1);
        if (clip->pendingLoadUrl || clip->unloadedForLoad) return Avm1Value::Number(0);
        if (index == 12 && clip->loadedMovieRoot != 0 && clip->timeline != nullptr && clip->timeline->IncompleteData) {
            // A loaded movie cut short has only the frames that arrived.
            const Tags::SwfTimeline& timeline = *clip->timeline;
            const double total = std::max<double>(1, static_cast<double>(timeline.Frames.size()));
            if (timeline.DeclaredFrameCount < 0) return Avm1Value::Number(total);
            return Avm1Value::Number(std::min<double>(timeline.DeclaredFrameCount, total));
        }
        return Avm1Value::Number(Avm1DisplayPropertiesDetail::TotalFrames(clip));
    case 6: return Avm1Value::Number(static_cast<double>(object->colorTransform.alphaMultiplier) * 100.0);
    case 7: return Avm1Value::Boolean(object->visible != 0);
    case 8: return Avm1Value::Number(object->GetWidth());
    case 9: return Avm1Value::Number(object->GetHeight());
    case 10: return Avm1Value::Number(object->GetRotation());
    case 11: return Avm1Value::FromString(GetSlashTargetPath(object));
    case 13: return object->name ? Avm1Value::FromString(*object->name) : Avm1Value::EmptyString();
    case 14: return Avm1Value::FromString(Avm1DisplayPropertiesDetail::DropTargetPath(clip));
    case 15: return Avm1Value::FromString(Avm1DisplayPropertiesDetail::MovieUrl(object, context));
    case 16: {
        const std::u16string quality = Avm1DisplayPropertiesDetail::QualityText(context);
        return Avm1Value::Number(quality == u"BEST" ? 2 : (quality == u"HIGH" ? 1 : 0));
    }
    case 17:
        if (context != nullptr && SwfVersionOf(context) < 6) return Avm1Value::Number(context->focusRect ? 1 : 0);
        if (Avm1DisplayPropertiesDetail::IsStageParent(object)) {
            return Avm1Value::Boolean(context == nullptr || context->focusRect);
        }
        if (IsTarget(object)) return object->focusRect ? Avm1Value::Boolean(*object->focusRect) : Avm1Value::Null();
        return Avm1Value();
    case 18: return Avm1Value::Number(context != nullptr ? context->soundBufferTime : 5.0);
    case 19: return Avm1Value::FromString(Avm1DisplayPropertiesDetail::QualityText(context));
    default: {
        // The mouse in stage twips, the origin without an input source.
        const Types::Vector2 stagePoint =
            context != nullptr && context->mousePosition ? context->mousePosition() : Types::Vector2{};
        const Types::Vector2 local = object->GlobalToLocal(stagePoint);
        return Avm1Value::Number(static_cast<double>(index == 20 ? local.x : local.y) / 20.0);
    }
    }
}

bool GetByName(Display::DisplayObject* object, const std::u16string& name, Avm1Context* context, Avm1Value& value) {
    int32_t index = 0;
    value = Avm1Value();
    if (!IsTarget(object) || !FindIndex(name, index)) return false;
    value = Get(object, index, context);
    return true;
}

void Set(Display::DisplayObject* object, int32_t index, const Avm1Value& value, Avm1Context* context) {
    // Negative indexes come from bytecode too; they name nothing.
    if (object == nullptr || index < 0 || index > 19 || IsReadOnly(index)) return;
    const int32_t player = context != nullptr ? context->playerVersion : 32;
    double n = 0;
    switch (index) {
    case 0:
    case 1:
        if (!Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) return;
        if (index == 0) {
            const double offset = Avm1DisplayPropertiesDetail::TextFieldOffset(object, true);
            object->SetX(Avm1DisplayPropertiesDetail::CoordinateForStore(n, offset, context));
        } else {
            const double offset = Avm1DisplayPropertiesDetail::TextFieldOffset(object, false);
            object->SetY(Avm1DisplayPropertiesDetail::CoordinateForStore(n, offset, context));
        }
        return;
    case 2:
    case 3:
        if (!Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) return;
        if (index == 2) {
            object->SetScaleXPercent(n);
        } else {
            object->SetScaleYPercent(n);
        }
        // Old players keep matrices in 16.16 fixed point: huge scales wrap.
        if (player <= 9) object->WrapMatrixToFixedPoint();
        return;
    case 6: {
        if (Avm1DisplayPropertiesDetail::RejectsObjectValue(value, context)) return;
        if (!Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) return;
        const double w = std::isinf(n) ? 0 : n / 100 * 256;
        object->SetAlpha(static_cast<float>(ToInt16ByPlayerVersion(context, w) / 256.0));
        return;
    }
    case 7:
        if (!Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) return;
        object->SetVisible(n != 0);
        return;
    case 8:
    case 9:
        if (!Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) return;
        if (index == 8) {
            object->SetWidth(n);
        } else {
            object->SetHeight(n);
        }
        return;
    case 10: {
        if (!Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) return;
        double r = std::fmod(n, 360.0);
        if (r < -180) r += 360;
        if (r > 180) r -= 360;
        object->SetRotation(r);
        if (player <= 9) object->WrapMatrixToFixedPoint();
        return;
    }
    case 13: {
        Avm1Value named = value;
        if (named.IsNumber() && std::isnan(named._number) && SwfVersionOf(context) >= 7) named = Avm1Value::Number(0);
        object->SetNameString(named.IsString() ? Avm1Value::AsString(named) : Avm1Value::ToString(named, context));
        return;
    }
    case 16:
        if (context == nullptr || !context->setQuality) return;
        if (!Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) return;
        context->setQuality(n > 1.5 ? u"BEST" : (n == 0 ? u"LOW" : u"HIGH"));
        return;
    case 17: {
        const int version = SwfVersionOf(context);
        if (version >= 6 && !Avm1DisplayPropertiesDetail::IsStageParent(object)) {
            if (!IsTarget(object)) return;
            if (value.IsUndefined() || value.IsNull()) {
                object->focusRect.reset();
            } else if (value.Type == Avm1ValueType::Boolean || value.IsNumber()) {
                object->focusRect = value._number != 0 && !std::isnan(value._number);
            } else if (value.IsObject()) {
                object->focusRect = true;
            } else if (value.IsString()) {
                object->focusRect = Avm1Value::StringToBoolean(value, version);
            }
            return;
        }
        if (context == nullptr || value.IsUndefined() || value.IsNull()) return;
        if (value.IsObject()) {
            context->focusRect = false;
        } else if (Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) {
            context->focusRect = n != 0;
        }
        return;
    }
    case 18:
        if (Avm1DisplayPropertiesDetail::RejectsObjectValue(value, context)) return;
        if (context == nullptr || !Avm1DisplayPropertiesDetail::PropertyNumber(value, context, n)) return;
        context->soundBufferTime = n >= -2147483648.0 && n <= 2147483647.0 ? std::trunc(n) : -2147483648.0;
        return;
    case 19:
        if (context == nullptr || !context->setQuality) return;
        context->setQuality(value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToString(value, context));
        return;
    default: (void)player; return;
    }
}

bool SetByName(Display::DisplayObject* object, const std::u16string& name, const Avm1Value& value,
               Avm1Context* context) {
    int32_t index = 0;
    if (!IsTarget(object) || !FindIndex(name, index)) return false;
    Set(object, index, value, context);
    return true;
}

void ConvertValue(int32_t index, const Avm1Value& value, Avm1Context* context) {
    switch (index) {
    case 11:
    case 14:
    case 15:
    case 17: return;
    case 16:
    case 18:
    case 20:
    case 21:
        if (value.Type != Avm1ValueType::Boolean && !value.IsNumber()) Avm1Value::ToNumber(value, context);
        return;
    case 13:
    case 19:
        if (!value.IsString()) Avm1Value::ToString(value, context);
        return;
    default:
        if (value.IsString() || value.IsObject()) Avm1Value::ToNumber(value, context);
        return;
    }
}

bool NamesEqual(const std::u16string& a, const std::u16string& b, bool caseInsensitive) {
    if (!caseInsensitive) return a == b;
    return Types::SwfCaseMapping::EqualsIgnoreCase(a.data(), a.size(), b.data(), b.size());
}

bool IgnoresCase(const Avm1Context* context) { return context != nullptr && SwfVersionOf(context) < 7; }

bool ResolveSpecialName(Display::DisplayObject* object, const std::u16string& name, Avm1Context* context,
                        Avm1Value& value) {
    value = Avm1Value();
    if (object == nullptr || context == nullptr || name.empty() || name[0] != u'_') return false;
    const int version = SwfVersionOf(context);
    if (version < 5) return false;
    const bool ignoreCase = version < 7;
    auto objectOrNull = [](Avm1Object* scriptObject) {
        return scriptObject != nullptr ? Avm1Value::Object(scriptObject) : Avm1Value::Null();
    };
    if (NamesEqual(name, u"_root", ignoreCase)) {
        value = objectOrNull(context->WrapDisplayObject(context->RootOf(object)));
        return true;
    }
    if (NamesEqual(name, u"_parent", ignoreCase)) {
        Display::DisplayObject* parent = object->parent;
        if (parent == nullptr || Avm1DisplayPropertiesDetail::IsStageParent(object)) return true;
        value = objectOrNull(context->ScriptObjectForChild(parent));
        return true;
    }
    if (version >= 6 && NamesEqual(name, u"_global", ignoreCase)) {
        value = objectOrNull(context->GetGlobal());
        return true;
    }
    int32_t level = 0;
    if (ParseLevelName(name, ignoreCase, level)) {
        Display::MovieClip* clip = context->FindLevel(level);
        if (clip != nullptr) value = objectOrNull(context->WrapDisplayObject(clip));
        return true;
    }
    return false;
}

bool ParseLevelName(const std::u16string& name, bool caseInsensitive, int32_t& level) {
    level = 0;
    if (name.size() < 6) return false;
    const std::u16string prefix = name.substr(0, 6);
    if (!NamesEqual(prefix, u"_level", caseInsensitive) && !NamesEqual(prefix, u"_flash", caseInsensitive))
        return false;
    std::size_t i = 6;
    bool negative = false;
    if (name.size() > 6 && name[6] == u'-') {
        negative = true;
        i = 7;
    }
    uint32_t value = 0;
    for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) value = value * 10u + (name[i] - u'0');
    level = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

}  // namespace Avm1DisplayProperties

}  // namespace Veltrane::Avm1
