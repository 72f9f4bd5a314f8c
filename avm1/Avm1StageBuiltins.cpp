#include "avm1/Avm1StageBuiltins.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RuntimeBuiltins.h"
#include "base/SwfCaseMapping.h"
#include "display/Stage.h"

namespace Veltrane::Avm1 {

namespace {

// What the Stage accessors of one builtin set share.
struct StageState {
    bool showMenu = true;
    Avm1Value sourceRect = Avm1Value::Null();
    Avm1Accessor* sourceRectAccessor = nullptr;
    std::optional<std::u16string> pendingDisplayState;
    int32_t fullScreenNesting = 0;
};

std::u16string CurrentDisplayState(Avm1Context* context, StageState& state) {
    const bool full = context->isFullScreen ? context->isFullScreen() : false;
    const std::u16string live = full ? u"fullScreen" : u"normal";
    if (state.pendingDisplayState) {
        const std::u16string pending = *state.pendingDisplayState;
        if (pending == live) state.pendingDisplayState.reset();
        return pending;
    }
    return live;
}

void SetDisplayState(Avm1Context* context, StageState& state, Avm1Object* stage, const Avm1Value& value) {
    const std::u16string lowered = Types::SwfCaseMapping::ToLowerCase(Avm1Value::ToText(value, context));
    std::u16string canonical;
    if (lowered == u"fullscreen") {
        canonical = u"fullScreen";
    } else if (lowered == u"normal") {
        canonical = u"normal";
    } else {
        return;
    }
    if (canonical == CurrentDisplayState(context, state)) return;
    const bool wanted = canonical == u"fullScreen";
    // Full screen covers the desktop: only a click or key press of the user may ask for it.
    if (wanted) {
        const Avm1BuiltinsHost* host = context->builtinsHost.get();
        if (host == nullptr || !host->userGestureActive || !host->userGestureActive()) {
            if (context->warn)
                context->warn("Avm1",
                              "Stage.displayState = \"fullScreen\" was refused: it needs a click or key press.");
            return;
        }
    }
    state.pendingDisplayState = canonical;
    if (context->setFullScreen) {
        const bool full = context->isFullScreen ? context->isFullScreen() : false;
        if (full != wanted) context->setFullScreen(wanted);
    }
    // A listener that writes displayState again nests here; past the cap the
    // state still changes but no further event is sent.
    if (state.fullScreenNesting >= Avm1StageBuiltins::kMaxFullScreenNesting) return;
    ++state.fullScreenNesting;
    try {
        Avm1RuntimeBuiltins::BroadcastMessage(stage, u"onFullScreen", context, {Avm1Value::Boolean(wanted)});
    } catch (...) {
        --state.fullScreenNesting;
        throw;
    }
    --state.fullScreenNesting;
}

}  // namespace

int32_t Avm1StageBuiltins::ParseScaleMode(const std::u16string& text) {
    const std::u16string lowered = Types::SwfCaseMapping::ToLowerCase(text);
    if (lowered == u"noborder") return 1;
    if (lowered == u"exactfit") return 2;
    if (lowered == u"noscale") return 3;
    return 0;
}

const char16_t* Avm1StageBuiltins::ScaleModeName(int32_t code) {
    switch (code) {
    case 1: return u"noBorder";
    case 2: return u"exactFit";
    case 3: return u"noScale";
    default: return u"showAll";
    }
}

void Avm1StageBuiltins::Install(Avm1Context* context) {
    Avm1Object* stage = Avm1Object::Create();
    stage->SetPrototype(context->GetObjectPrototype());
    Avm1RuntimeBuiltins::InitializeBroadcaster(stage, context, false);
    Avm1RuntimeBuiltins::GateBroadcasterMembers(stage, context);
    auto state = std::make_shared<StageState>();
    auto none = [](Avm1Object*, const Avm1Value&) {};

    stage->DefineNativeAccessor(
        u"width",
        [context](Avm1Object*) {
            return Avm1Value::Number(context->stage != nullptr ? context->stage->GetStageWidth() : 0.0);
        },
        none, context);
    stage->DefineNativeAccessor(
        u"height",
        [context](Avm1Object*) {
            return Avm1Value::Number(context->stage != nullptr ? context->stage->GetStageHeight() : 0.0);
        },
        none, context);
    stage->DefineNativeAccessor(
        u"showMenu",
        [context, state](Avm1Object*) {
            return Avm1Value::Boolean(context->stage != nullptr ? context->stage->showMenu != 0 : state->showMenu);
        },
        [context, state](Avm1Object*, const Avm1Value& value) {
            const bool on = Avm1Value::ToBoolean(value, context);
            state->showMenu = on;
            if (context->stage != nullptr) context->stage->showMenu = on ? 1 : 0;
        },
        context);
    stage->DefineNativeAccessor(
        u"displayState",
        [context, state](Avm1Object*) { return Avm1Value::FromString(CurrentDisplayState(context, *state)); },
        [context, state](Avm1Object* self, const Avm1Value& value) { SetDisplayState(context, *state, self, value); },
        context);
    stage->DefineNativeAccessor(
        u"scaleMode",
        [context](Avm1Object*) {
            const int32_t code = context->stage != nullptr ? context->stage->scaleMode : 0;
            return Avm1Value::FromText(ScaleModeName(code));
        },
        [context](Avm1Object*, const Avm1Value& value) {
            if (context->stage == nullptr) return;
            const int32_t code = ParseScaleMode(Avm1Value::ToText(value, context));
            if (context->stage == nullptr) return;
            context->stage->scaleMode = code;
            context->stage->UpdateViewTransform();
        },
        context);
    stage->DefineNativeAccessor(
        u"align",
        [context](Avm1Object*) {
            return context->stage != nullptr ? Avm1Value::FromString(context->stage->GetAlignString())
                                             : Avm1Value::EmptyString();
        },
        [context](Avm1Object*, const Avm1Value& value) {
            if (context->stage == nullptr) return;
            const std::u16string text = Avm1Value::ToText(value, context);
            if (context->stage == nullptr) return;
            context->stage->SetAlignString(text);
            context->stage->UpdateViewTransform();
        },
        context);
    state->sourceRectAccessor = stage->DefineNativeAccessor(
        u"fullScreenSourceRect", [state](Avm1Object*) { return state->sourceRect; },
        [state](Avm1Object*, const Avm1Value& value) {
            state->sourceRect = value.AsObject() != nullptr ? value : Avm1Value::Null();
            if (state->sourceRectAccessor == nullptr) return;
            state->sourceRectAccessor->retained.clear();
            if (Avm1Object* object = value.AsObject()) state->sourceRectAccessor->retained.push_back(object);
        },
        context);
    stage->DefineNativeAccessor(
        u"fullScreenHeight",
        [context](Avm1Object*) {
            const float h = context->windowSize ? context->windowSize().y : 0.0f;
            return Avm1Value::Number(std::max(0.0f, h));
        },
        none, context);
    stage->DefineNativeAccessor(
        u"fullScreenWidth",
        [context](Avm1Object*) {
            const float w = context->windowSize ? context->windowSize().x : 0.0f;
            return Avm1Value::Number(std::max(0.0f, w));
        },
        none, context);
    stage->DefineNativeAccessor(
        u"wmodeGPU", [](Avm1Object*) { return Avm1Value::Boolean(false); }, none, context);

    context->GetGlobal()->SetMember(u"Stage", Avm1Value::Object(stage), context);
    // The set traces its Stage object; the handler lives as long as the set.
    Avm1BuiltinSet* set = context->CurrentBuiltinSet();
    set->stageObject = stage;
    context->SetStageViewChangedHandler(
        [context, set] { Avm1RuntimeBuiltins::BroadcastMessage(set->stageObject, u"onResize", context, {}); });
}

}  // namespace Veltrane::Avm1
