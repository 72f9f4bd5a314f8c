#include "input/InputState.h"

#include <cmath>

#include "base/Exception.h"
#include "base/TextEncoding.h"

namespace Veltrane::InputSystem {

namespace {

struct Statics {
    InputState live;
    InputState* current = &live;
    std::unique_ptr<InputState> replay;
    std::function<void(const RecordedFrame&)> recorder;
    int32_t replayGeneration = 0;
    std::function<int32_t()> windowHeight;
    MulticastEvent<const InputEventPtr&, InputDevice*> onEvent;
    MulticastEvent<> onBeforeUpdate;
};

Statics& S() {
    static Statics statics;
    return statics;
}

Vector2 Sub(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
Vector2 Add(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }

std::u16string ToUtf16(const std::string& text) { return TextEncoding::Utf8ToUtf16(text.data(), text.size()); }

}  // namespace

// --- controls and devices ---

bool ButtonControl::WasPressedThisFrame() const {
    return pressedFrame != 0 && pressedFrame == InputState::Current().updateCount;
}

bool ButtonControl::WasReleasedThisFrame() const {
    return releasedFrame != 0 && releasedFrame == InputState::Current().updateCount;
}

void ButtonControl::SetValue(float newValue, int32_t updateCount) {
    const bool wasDown = value >= 0.5f;
    const bool isDown = newValue >= 0.5f;
    value = newValue;
    if (!wasDown && isDown) pressedFrame = updateCount;
    if (wasDown && !isDown) releasedFrame = updateCount;
}

Keyboard::Keyboard() {
    deviceId = 1;
    name = "Keyboard";
    for (uint32_t i = 0; i < kKeyCount; ++i) {
        keys[i].keyCode = static_cast<int32_t>(i);
        keys[i].displayName = std::u16string(DefaultKeyDisplayName(static_cast<Key>(i)));
        if (i != 0 && i != 111) allKeys.push_back(&keys[i]);
    }
}

Keyboard* Keyboard::GetCurrent() { return &InputState::Current().keyboard; }

KeyControl* Keyboard::GetKey(uint32_t key) {
    if (key == 0 || key >= kKeyCount) return nullptr;
    return &InputState::Current().keyboard.keys[key];
}

void Keyboard::SetIMEEnabled(bool enabled) {
    auto& handler = InputState::Current().imeHandler;
    if (handler) handler(enabled);
}

Mouse::Mouse() {
    deviceId = 2;
    name = "Mouse";
}

Mouse* Mouse::GetCurrent() { return &InputState::Current().mouse; }

Touchscreen::Touchscreen() {
    deviceId = 3;
    name = "Touchscreen";
    for (auto& touch : touches) touchList.push_back(&touch);
}

Touchscreen* Touchscreen::GetCurrent() {
    InputState& state = InputState::Current();
    return state.touchSupported ? &state.touchscreen : nullptr;
}

const TouchState& InputEventPtr::ReadTouchState() const {
    if (!touchState) throw InvalidOperationException("Event is not a TouchState event.");
    return *touchState;
}

namespace InputControl {

template <typename T>
static bool Read(const std::vector<std::pair<const void*, T>>& values, const void* control, T& out) {
    for (const auto& [key, value] : values) {
        if (key == control) {
            out = value;
            return true;
        }
    }
    return false;
}

bool ReadValueFromEvent(const void* control, const InputEventPtr& event, float& out) {
    return Read(event.floatValues, control, out);
}
bool ReadValueFromEvent(const void* control, const InputEventPtr& event, int32_t& out) {
    return Read(event.intValues, control, out);
}
bool ReadValueFromEvent(const void* control, const InputEventPtr& event, Vector2& out) {
    return Read(event.vector2Values, control, out);
}

}  // namespace InputControl

// --- the state and its update ---

InputState::InputState() = default;

InputState& InputState::GetLive() { return S().live; }

InputState& InputState::Current() { return *S().current; }

Vector2 InputState::Flip(float x, float y) const {
    const int32_t height = heightOverride >= 0 ? heightOverride : CurrentWindowHeight();
    return {x, static_cast<float>(height) - y};
}

void InputState::Update(double time) {
    Statics& s = S();
    std::optional<RecordedFrame> frame;
    if (!isReplay && s.recorder) {
        frame.emplace();
        frame->time = time;
        frame->height = CurrentWindowHeight();
        frame->touchSupported = touchSupported;
        frame->events.assign(eventQueue.begin(), eventQueue.end());
        recordingFrame = &*frame;
    }
    ++updateCount;
    mouse.delta = {};
    mouse.scroll = {};
    BeginTouchUpdate();
    RefreshPrimaryTouch();
    if (!isReplay) s.onBeforeUpdate();
    // Only the events present now are processed: a subscriber that queues an event for every
    // event it sees would otherwise keep the update from ending. Later ones wait for the next
    // update (and the recording holds exactly what this update processed).
    std::deque<QueuedEvent> events;
    events.swap(eventQueue);
    while (!events.empty()) {
        QueuedEvent queued = std::move(events.front());
        events.pop_front();
        ProcessEvent(queued);
    }
    PollGamepads();
    recordingFrame = nullptr;
    if (frame) {
        // The recorder installed now, which a subscriber may have changed.
        auto recorder = s.recorder;
        if (recorder) recorder(*frame);
    }
}

void InputState::ProcessEvent(const QueuedEvent& queued) {
    const Platform::Event& event = queued.event;
    switch (event.type) {
    case HostEventType::KeyDown: ProcessKey(event, true); break;
    case HostEventType::KeyUp: ProcessKey(event, false); break;
    case HostEventType::TextInput: ProcessText(event.charCode); break;
    case HostEventType::PointerMoved:
    case HostEventType::PointerDown:
    case HostEventType::PointerUp:
    case HostEventType::PointerCancel:
        if (event.pointerKind == 0) {
            if (std::isfinite(event.x) && std::isfinite(event.y)) {
                ProcessMouse(event, queued.time);
            } else if (event.type != HostEventType::PointerMoved) {
                // A button change without a usable position happens where the mouse already is.
                Platform::Event at = event;
                const int32_t height = heightOverride >= 0 ? heightOverride : CurrentWindowHeight();
                at.x = mouse.position.x;
                at.y = static_cast<float>(height) - mouse.position.y;
                ProcessMouse(at, queued.time);
            }
        } else if (event.pointerId != -1) {
            // Pointer id -1 would become touch id 0, which marks a free slot.
            if (std::isfinite(event.x) && std::isfinite(event.y)) {
                ProcessTouch(event, queued.time);
            } else if (event.type != HostEventType::PointerMoved) {
                // An end without a usable position ends where the touch was; a begin is dropped.
                const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(event.pointerId) + 1u);
                if (TouchControl* slot = FindTouch(id)) {
                    Platform::Event at = event;
                    const int32_t height = heightOverride >= 0 ? heightOverride : CurrentWindowHeight();
                    at.x = slot->position.x;
                    at.y = static_cast<float>(height) - slot->position.y;
                    ProcessTouch(at, queued.time);
                }
            }
        }
        break;
    case HostEventType::PointerLeft:
        if (event.pointerKind == 0) ProcessMouse(event, queued.time);
        break;
    case HostEventType::Wheel: ProcessWheel(event); break;
    case HostEventType::Composition: ProcessComposition(event); break;
    default: break;
    }
}

void InputState::ProcessKey(const Platform::Event& event, bool down) {
    const auto key = KeyFromCodeName(event.code);
    if (!key || *key == Key::None) return;
    KeyControl& control = keyboard.keys[static_cast<uint32_t>(*key)];
    if (!event.keyText.empty()) control.displayName = ToUtf16(event.keyText);
    InputEventPtr record;
    record.device = &keyboard;
    record.carriesState = true;
    record.floatValues.emplace_back(&control, down ? 1.0f : 0.0f);
    S().onEvent(record, static_cast<InputDevice*>(&keyboard));
    control.SetValue(down ? 1.0f : 0.0f, Current().updateCount);
}

void InputState::ProcessText(int32_t codePoint) {
    const auto cp = static_cast<uint32_t>(codePoint);
    if (cp > 0x10FFFF) return;
    if (cp >= 0x10000) {
        keyboard.onTextInput(static_cast<char16_t>(((cp - 0x10000) >> 10) | 0xD800));
        keyboard.onTextInput(static_cast<char16_t>((cp & 0x3FF) | 0xDC00));
        return;
    }
    keyboard.onTextInput(static_cast<char16_t>(cp));
}

void InputState::ProcessWheel(const Platform::Event& event) {
    if (!std::isfinite(event.deltaX) || !std::isfinite(event.deltaY)) return;
    InputEventPtr record;
    record.device = &mouse;
    record.carriesState = false;
    record.vector2Values.emplace_back(&mouse.scroll, Vector2{event.deltaX, event.deltaY});
    S().onEvent(record, static_cast<InputDevice*>(&mouse));
    mouse.scroll = Add(mouse.scroll, Vector2{event.deltaX, event.deltaY});
}

void InputState::ProcessComposition(const Platform::Event& event) {
    const IMECompositionString text = ToUtf16(event.text);
    keyboard.onIMECompositionChange(text);
}

// --- mouse and touch ---

void InputState::ProcessMouse(const Platform::Event& event, double time) {
    const auto type = event.type;
    const Vector2 p = Flip(event.x, event.y);
    ButtonControl* affected = nullptr;
    float newValue = 0.0f;
    if (type == HostEventType::PointerDown || type == HostEventType::PointerUp) {
        affected = event.button == 1 ? &mouse.rightButton : event.button == 2 ? &mouse.middleButton : &mouse.leftButton;
        newValue = type == HostEventType::PointerDown ? 1.0f : 0.0f;
    }
    if (type == HostEventType::PointerDown) {
        const float dx = p.x - lastClickPosition.x;
        const float dy = p.y - lastClickPosition.y;
        if (event.button == lastClickButton && time - lastClickTime <= 0.5 && dx * dx + dy * dy <= 16.0f) {
            ++clickCounter;
        } else {
            clickCounter = 1;
        }
        lastClickButton = event.button;
        lastClickTime = time;
        lastClickPosition = p;
    }
    const Vector2 newDelta = Add(Sub(p, mouse.position), mouse.delta);
    InputEventPtr record;
    record.device = &mouse;
    record.carriesState = true;
    record.vector2Values.emplace_back(&mouse.position, p);
    record.vector2Values.emplace_back(&mouse.delta, newDelta);
    for (ButtonControl* button : {&mouse.leftButton, &mouse.rightButton, &mouse.middleButton})
        record.floatValues.emplace_back(button, button == affected ? newValue : button->value);
    record.intValues.emplace_back(&mouse.clickCount, clickCounter);
    S().onEvent(record, static_cast<InputDevice*>(&mouse));
    mouse.position = p;
    mouse.delta = newDelta;
    mouse.clickCount = clickCounter;
    if (affected) affected->SetValue(newValue, Current().updateCount);
}

void InputState::BeginTouchUpdate() {
    for (auto& slot : touchscreen.touches) {
        slot.delta = {};
        if ((slot.phase == TouchPhase::Ended || slot.phase == TouchPhase::Canceled) && slot.endedFrame != updateCount) {
            slot.phase = TouchPhase::None;
            slot.touchId = 0;
        } else if (slot.phase == TouchPhase::Began || slot.phase == TouchPhase::Moved) {
            slot.phase = TouchPhase::Stationary;
        }
    }
}

TouchControl* InputState::FindTouch(int32_t id) {
    for (auto& slot : touchscreen.touches)
        if (slot.touchId == id && slot.phase != TouchPhase::None) return &slot;
    return nullptr;
}

TouchControl* InputState::AllocateTouch() {
    for (auto& slot : touchscreen.touches)
        if (slot.phase == TouchPhase::None) return &slot;
    for (auto& slot : touchscreen.touches)
        if (slot.phase == TouchPhase::Ended || slot.phase == TouchPhase::Canceled) return &slot;
    return &touchscreen.touches[0];
}

void InputState::RefreshPrimaryTouch() {
    TouchControl& primary = touchscreen.primaryTouch;
    const int32_t count = Current().updateCount;
    TouchControl* slot = touchscreen.primaryTouchId != 0 ? FindTouch(touchscreen.primaryTouchId) : nullptr;
    if (slot) {
        primary.touchId = slot->touchId;
        primary.phase = slot->phase;
        primary.position = slot->position;
        primary.delta = slot->delta;
        primary.pressure = slot->pressure;
        primary.extent = slot->extent;
        primary.tapCount = slot->tapCount;
        if (slot->press.value != primary.press.value) primary.press.SetValue(slot->press.value, count);
        return;
    }
    if (primary.press.value >= 0.5f) {
        primary.press.value = 0.0f;
        primary.press.releasedFrame = count;
    }
    if (primary.phase != TouchPhase::Ended && primary.phase != TouchPhase::Canceled) primary.phase = TouchPhase::None;
}

void InputState::ProcessTouch(const Platform::Event& event, double time) {
    const auto type = event.type;
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(event.pointerId) + 1u);
    const Vector2 p = Flip(event.x, event.y);
    TouchControl* slot = FindTouch(id);
    TouchPhase phase;
    Vector2 delta{};
    int32_t tapCount = 0;
    switch (type) {
    case HostEventType::PointerMoved:
        if (!slot) return;
        phase = TouchPhase::Moved;
        delta = Sub(p, slot->position);
        tapCount = slot->tapCount;
        break;
    case HostEventType::PointerDown: {
        const float dx = p.x - lastTapPosition.x;
        const float dy = p.y - lastTapPosition.y;
        tapCount = time - lastTapTime <= 0.5 && dx * dx + dy * dy <= 400.0f ? lastTapCount + 1 : 1;
        lastTapCount = tapCount;
        lastTapTime = time;
        lastTapPosition = p;
        phase = TouchPhase::Began;
        break;
    }
    default:
        if (!slot) return;
        phase = type == HostEventType::PointerUp ? TouchPhase::Ended : TouchPhase::Canceled;
        delta = Sub(p, slot->position);
        tapCount = slot->tapCount;
        break;
    }
    TouchControl& primary = touchscreen.primaryTouch;
    InputEventPtr record;
    record.device = &touchscreen;
    record.carriesState = true;
    record.floatValues.emplace_back(&primary.press,
                                    phase == TouchPhase::Began || phase == TouchPhase::Moved ? 1.0f : 0.0f);
    record.intValues.emplace_back(&primary.touchId, id);
    record.vector2Values.emplace_back(&primary.position, p);
    record.touchState = TouchState{id, phase, p, delta, event.pressure, tapCount};
    S().onEvent(record, static_cast<InputDevice*>(&touchscreen));

    const int32_t count = Current().updateCount;
    if (phase == TouchPhase::Began) {
        if (!slot) slot = AllocateTouch();
        slot->touchId = id;
        slot->phase = TouchPhase::Began;
        slot->position = p;
        slot->delta = {};
        slot->pressure = event.pressure;
        slot->extent = {};
        slot->tapCount = tapCount;
        slot->startPosition = p;
        slot->startTime = time;
        slot->press.SetValue(1.0f, count);
        bool otherDown = false;
        for (auto& other : touchscreen.touches)
            if (&other != slot && other.press.value >= 0.5f) otherDown = true;
        if (!otherDown || touchscreen.primaryTouchId == 0) touchscreen.primaryTouchId = id;
    } else {
        slot->delta = Add(Sub(p, slot->position), slot->delta);
        slot->position = p;
        slot->pressure = event.pressure;
        if (phase == TouchPhase::Moved) {
            if (slot->phase != TouchPhase::Began) slot->phase = TouchPhase::Moved;
        } else {
            slot->phase = phase;
            slot->endedFrame = updateCount;
            slot->press.SetValue(0.0f, count);
        }
    }
    RefreshPrimaryTouch();
    if ((phase == TouchPhase::Ended || phase == TouchPhase::Canceled) && id == touchscreen.primaryTouchId)
        touchscreen.primaryTouchId = 0;
}

// --- process-wide operations ---

void QueueHostEvent(const Platform::Event& event, double time) {
    InputState& live = S().live;
    const auto type = event.type;
    if (event.pointerKind != 0 && (type == HostEventType::PointerMoved || type == HostEventType::PointerDown))
        live.touchSupported = true;
    live.eventQueue.push_back(QueuedEvent{event, time});
}

void Update(double time) { S().live.Update(time); }

void SetTouchSupported(bool supported) { S().live.touchSupported = supported; }

void SetImeHandler(std::function<void(bool)> handler) { S().live.imeHandler = std::move(handler); }

void SetWindowHeightProvider(std::function<int32_t()> provider) { S().windowHeight = std::move(provider); }

int32_t CurrentWindowHeight() {
    const auto& provider = S().windowHeight;
    return provider ? provider() : 0;
}

MulticastEvent<const InputEventPtr&, InputDevice*>& OnEvent() { return S().onEvent; }

MulticastEvent<>& OnBeforeUpdate() { return S().onBeforeUpdate; }

// --- recording and replay ---

void SetRecorder(std::function<void(const RecordedFrame&)> recorder) {
    S().recorder = std::move(recorder);
    S().live.lastRecordedGamepadStates.clear();
}

void ResetReplay() {
    Statics& s = S();
    ++s.replayGeneration;
    if (s.replay && s.current == s.replay.get()) s.current = &s.live;
    auto fresh = std::make_unique<InputState>();
    fresh->isReplay = true;
    InputState* state = fresh.get();
    fresh->gamepadCountProvider = [state] { return state->replayGamepadCount; };
    fresh->gamepadStateProvider = [state](int32_t index, Platform::GamepadState& out) {
        if (index < 0 || static_cast<size_t>(index) >= state->replayGamepadStates.size()) return false;
        out = state->replayGamepadStates[static_cast<size_t>(index)];
        return true;
    };
    s.replay = std::move(fresh);
}

void ApplyRecordedFrame(const RecordedFrame& frame) {
    Statics& s = S();
    if (!s.replay) ResetReplay();
    InputState& replay = *s.replay;
    replay.heightOverride = frame.height;
    replay.touchSupported = frame.touchSupported;
    replay.replayGamepadCount = frame.gamepadCount;
    for (const auto& entry : frame.gamepads) {
        if (static_cast<uint32_t>(entry.index) > static_cast<uint32_t>(kMaxGamepadIndex)) continue;
        const auto index = static_cast<size_t>(entry.index);
        if (replay.replayGamepadStates.size() <= index) replay.replayGamepadStates.resize(index + 1);
        replay.replayGamepadStates[index] = entry.state;
    }
    for (const auto& queued : frame.events) replay.eventQueue.push_back(queued);
    bool wasReplaying = false;
    EnterReplay(wasReplaying);
    try {
        replay.Update(frame.time);
    } catch (...) {
        ExitReplay(wasReplaying);
        throw;
    }
    ExitReplay(wasReplaying);
}

void EnterReplay(bool& wasReplaying) {
    wasReplaying = false;
    Statics& s = S();
    if (!s.replay) ResetReplay();
    wasReplaying = IsReplaying();
    s.current = s.replay.get();
}

void ExitReplay(bool wasReplaying) {
    if (!wasReplaying) S().current = &S().live;
}

bool IsReplaying() {
    const Statics& s = S();
    return s.replay && s.current == s.replay.get();
}

int32_t GetReplayGeneration() { return S().replayGeneration; }

}  // namespace Veltrane::InputSystem
