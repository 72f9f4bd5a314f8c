// Touch contacts and gestures from the input manager. Only ActionScript 3
// has events for them, chosen by the Multitouch input mode; an ActionScript
// 1/2 movie sees touch only as the pointer the input manager emulates.
#include <cmath>

#include "core/SwfRuntime.h"
#include "input/SwfGestureRecognizer.h"
#include "input/SwfInputManager.h"

namespace Veltrane::Core {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kOffsetScale = 0.05f;
constexpr std::int32_t kSwipe = 6;
constexpr std::int32_t kPressAndTap = 5;

}  // namespace

std::u16string SwfRuntime::MultitouchInputMode() const {
    if (scriptMachines) {
        if (std::optional<std::u16string> mode = scriptMachines->ScriptMultitouchInputMode()) return *mode;
    }
    return touchInputAvailable && touchInputAvailable() ? u"touchPoint" : u"none";
}

std::optional<SwfTouchDelivery> SwfRuntime::MakeTouchDelivery(const Input::SwfTouchContactData& data) {
    static const char16_t* const kTypes[] = {u"touchBegin", u"touchMove",     u"touchEnd",     u"touchOver",
                                             u"touchOut",   u"touchRollOver", u"touchRollOut", u"tap"};
    if (data.phase < 0 || data.phase > 7) return std::nullopt;
    SwfTouchDelivery delivery;
    delivery.target = data.target;
    delivery.type = kTypes[data.phase];
    delivery.touchPointId = data.touchId;
    delivery.primary = data.isPrimary;
    delivery.related = data.relatedTarget;
    delivery.stageX = data.stagePosition.x;
    delivery.stageY = data.stagePosition.y;
    delivery.pressure = data.pressure;
    delivery.sizeX = data.extent.x;
    delivery.sizeY = data.extent.y;
    delivery.bubbles = data.phase != Input::kTouchRollOver && data.phase != Input::kTouchRollOut;
    return delivery;
}

std::optional<SwfGestureDelivery> SwfRuntime::MakeGestureDelivery(const Input::SwfGestureEventData& data) {
    struct Kind {
        const char16_t* type;
        const char16_t* className;
    };
    static const Kind kKinds[] = {
        {u"gestureTwoFingerTap", u"flash.events::GestureEvent"},
        {u"gesturePan", u"flash.events::TransformGestureEvent"},
        {u"gestureZoom", u"flash.events::TransformGestureEvent"},
        {u"gestureRotate", u"flash.events::TransformGestureEvent"},
        {u"gesturePressAndTap", u"flash.events::PressAndTapGestureEvent"},
        {u"gestureSwipe", u"flash.events::TransformGestureEvent"},
    };
    static const char16_t* const kPhases[] = {u"begin", u"update", u"end", u"all"};
    if (data.kind < 1 || data.kind > 6) return std::nullopt;
    SwfGestureDelivery delivery;
    delivery.type = kKinds[data.kind - 1].type;
    delivery.className = kKinds[data.kind - 1].className;
    delivery.phase = data.phase >= 0 && data.phase <= 3 ? kPhases[data.phase] : u"update";
    delivery.stageX = data.position.x;
    delivery.stageY = data.position.y;
    delivery.scaleX = data.scale;
    delivery.scaleY = data.scale;
    delivery.rotation = data.rotation * kDegreesToRadians;
    if (data.kind == kSwipe) {
        // A swipe names a direction on its stronger axis only.
        const bool alongX = std::fabs(data.offset.x) >= std::fabs(data.offset.y);
        const float value = alongX ? data.offset.x : data.offset.y;
        const float step = value >= 0.0f ? 1.0f : -1.0f;
        delivery.offsetX = alongX ? step : 0.0f;
        delivery.offsetY = alongX ? 0.0f : step;
    } else {
        delivery.offsetX = data.offset.x * kOffsetScale;
        delivery.offsetY = data.offset.y * kOffsetScale;
    }
    if (data.kind == kPressAndTap) {
        delivery.hasTapPosition = true;
        delivery.tapX = data.tapPosition.x;
        delivery.tapY = data.tapPosition.y;
    }
    return delivery;
}

void SwfRuntime::OnTouchContact(const Input::SwfTouchContactData& data) {
    if (!scriptMachines || !scriptMachines->HasAvm2() || MultitouchInputMode() != u"touchPoint") return;
    std::optional<SwfTouchDelivery> delivery = MakeTouchDelivery(data);
    if (!delivery) return;
    NotifyUserInput();
    scriptMachines->DispatchTouchEvent(*delivery);
}

void SwfRuntime::OnGestureEvent(const Input::SwfGestureEventData& data) {
    if (!scriptMachines || !scriptMachines->HasAvm2() || MultitouchInputMode() != u"gesture") return;
    std::optional<SwfGestureDelivery> delivery = MakeGestureDelivery(data);
    if (!delivery) return;
    delivery->target = ResolvePointerTargetAtPoint(data.position);
    NotifyUserInput();
    scriptMachines->DispatchGestureEvent(*delivery);
}

}  // namespace Veltrane::Core
