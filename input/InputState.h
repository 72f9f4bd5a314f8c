// The input-device layer: host input events become device objects with per-update state
// (keys down, presses this update, pointer, touches, gamepads) and a stream of device
// events for the layers above.
//
// There is always one live state, fed by the host. A second, replay state exists only
// while a recorded session plays back; the "current state" pointer says which one the
// GetCurrent accessors read. Devices and controls never move while their state exists, so
// pointers to controls stay valid; replacing the replay state invalidates pointers into it
// (compare GetReplayGeneration). Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Matrix2D.h"
#include "base/MulticastEvent.h"
#include "input/Key.h"
#include "platform/Event.h"
#include "platform/Host.h"

namespace Veltrane::InputSystem {

using Vector2 = Types::Vector2;

// The host's event kinds, as this layer reads them.
using HostEventType = Platform::EventKind;

class InputState;

struct ButtonControl {
    float value = 0.0f;
    int32_t pressedFrame = 0;   // update count of the last rise to 0.5 or more; 0 when never
    int32_t releasedFrame = 0;  // update count of the last fall below 0.5; 0 when never

    // Both compare with the update count of the state current at the moment of the call.
    bool WasPressedThisFrame() const;
    bool WasReleasedThisFrame() const;
    bool IsPressed() const { return value >= 0.5f; }
    // Stores a new value and records a crossing of 0.5 against |updateCount|.
    void SetValue(float newValue, int32_t updateCount);
};

struct KeyControl : ButtonControl {
    int32_t keyCode = 0;
    std::u16string displayName;
};

class InputDevice {
public:
    virtual ~InputDevice() = default;
    int32_t deviceId = 0;
    std::string name;
};

using IMECompositionString = std::u16string;

class Keyboard : public InputDevice {
public:
    Keyboard();
    static Keyboard* GetCurrent();
    // The key control of values 1 to 123; null for 0 and above 123.
    static KeyControl* GetKey(uint32_t key);
    static void SetIMEEnabled(bool enabled);

    MulticastEvent<char16_t> onTextInput;
    MulticastEvent<const IMECompositionString&> onIMECompositionChange;
    KeyControl keys[kKeyCount];
    std::vector<KeyControl*> allKeys;  // values 1 to 123 without 111
};

class Mouse : public InputDevice {
public:
    Mouse();
    static Mouse* GetCurrent();

    Vector2 position;  // pixels, origin at the bottom left of the window
    Vector2 delta;     // movement in the current update
    Vector2 scroll;    // wheel movement in the current update
    ButtonControl leftButton;
    ButtonControl rightButton;
    ButtonControl middleButton;
    int32_t clickCount = 0;
};

enum class TouchPhase : uint8_t { None = 0, Began = 1, Moved = 2, Ended = 3, Canceled = 4, Stationary = 5 };

struct TouchControl {
    int32_t touchId = 0;  // host pointer id + 1; 0 in a free slot
    ButtonControl press;
    TouchPhase phase = TouchPhase::None;
    Vector2 position;
    Vector2 delta;
    float pressure = 0.0f;
    Vector2 extent;
    int32_t tapCount = 0;
    Vector2 startPosition;
    double startTime = 0.0;
    int32_t endedFrame = 0;
};

constexpr int32_t kTouchSlots = 10;
// The highest gamepad index a recorded frame can carry.
constexpr int32_t kMaxGamepadIndex = 64;

class Touchscreen : public InputDevice {
public:
    Touchscreen();
    // Null unless the current state supports touch.
    static Touchscreen* GetCurrent();

    TouchControl primaryTouch;
    TouchControl touches[kTouchSlots];
    std::vector<TouchControl*> touchList;
    int32_t primaryTouchId = 0;
};

class Gamepad : public InputDevice {
public:
    Gamepad();
    static Gamepad* GetCurrent();
    static const std::vector<Gamepad*>& GetAll();
    // Copies a host state into the controls; true when any control changed.
    static bool ApplyState(Gamepad& gamepad, const Platform::GamepadState& state);

    std::string displayName;
    Vector2 leftStick;  // y positive upwards
    Vector2 rightStick;
    ButtonControl buttonSouth, buttonEast, buttonWest, buttonNorth, leftShoulder, rightShoulder, leftTrigger,
        rightTrigger, select, start, leftStickPress, rightStickPress, dpadUp, dpadDown, dpadLeft, dpadRight;
    int32_t index = -1;

    // The sixteen buttons in their fixed order.
    ButtonControl* Button(int32_t i);
};

// Field-by-field equality of host gamepad states, floats compared by their bits.
bool GamepadStatesEqual(const Platform::GamepadState& a, const Platform::GamepadState& b);

struct TouchState {
    int32_t touchId = 0;
    TouchPhase phase = TouchPhase::None;
    Vector2 position;
    Vector2 delta;
    float pressure = 0.0f;
    int32_t tapCount = 0;
};

// One device event as subscribers see it; it lives for one notification.
struct InputEventPtr {
    InputDevice* device = nullptr;
    bool carriesState = false;
    std::vector<std::pair<const void*, float>> floatValues;
    std::vector<std::pair<const void*, Vector2>> vector2Values;
    std::vector<std::pair<const void*, int32_t>> intValues;
    std::optional<TouchState> touchState;

    // Throws InvalidOperationException "Event is not a TouchState event." without one.
    const TouchState& ReadTouchState() const;
};

namespace InputControl {
// The first value the event holds for the control; false when it holds none.
bool ReadValueFromEvent(const void* control, const InputEventPtr& event, float& out);
bool ReadValueFromEvent(const void* control, const InputEventPtr& event, int32_t& out);
bool ReadValueFromEvent(const void* control, const InputEventPtr& event, Vector2& out);
}  // namespace InputControl

struct QueuedEvent {
    Platform::Event event;
    double time = 0.0;
};

struct RecordedGamepadState {
    int32_t index = 0;
    Platform::GamepadState state;
};

// Everything one update of the live state consumed.
struct RecordedFrame {
    double time = 0.0;
    int32_t height = 0;
    bool touchSupported = false;
    int32_t gamepadCount = 0;
    std::vector<QueuedEvent> events;
    std::vector<RecordedGamepadState> gamepads;
};

class InputState {
public:
    InputState();
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;

    static InputState& GetLive();
    // The state the accessors read: the live one, or the replay state during playback.
    static InputState& Current();

    Keyboard keyboard;
    Mouse mouse;
    Touchscreen touchscreen;
    bool touchSupported = false;
    std::deque<QueuedEvent> eventQueue;
    bool isReplay = false;
    int32_t heightOverride = -1;
    int32_t replayGamepadCount = 0;
    std::vector<Platform::GamepadState> replayGamepadStates;
    std::vector<Platform::GamepadState> lastRecordedGamepadStates;
    RecordedFrame* recordingFrame = nullptr;
    int32_t updateCount = 0;
    std::function<void(bool)> imeHandler;
    int32_t lastClickButton = -1;
    double lastClickTime = -1e9;
    Vector2 lastClickPosition;
    int32_t clickCounter = 0;
    double lastTapTime = -1e9;
    Vector2 lastTapPosition;
    int32_t lastTapCount = 0;
    std::vector<std::unique_ptr<Gamepad>> gamepadSlots;
    std::vector<Gamepad*> connectedGamepads;
    Gamepad* currentGamepad = nullptr;
    std::function<int32_t()> gamepadCountProvider;
    std::function<bool(int32_t, Platform::GamepadState&)> gamepadStateProvider;
    int32_t nextDeviceId = 4;

    // One update of this state at |time| seconds.
    void Update(double time);

private:
    void ProcessEvent(const QueuedEvent& queued);
    void ProcessKey(const Platform::Event& event, bool down);
    void ProcessText(int32_t codePoint);
    void ProcessWheel(const Platform::Event& event);
    void ProcessComposition(const Platform::Event& event);
    void ProcessMouse(const Platform::Event& event, double time);
    void ProcessTouch(const Platform::Event& event, double time);
    void BeginTouchUpdate();
    void RefreshPrimaryTouch();
    void PollGamepads();
    void Disconnect(Gamepad* gamepad);
    Vector2 Flip(float x, float y) const;
    TouchControl* FindTouch(int32_t id);
    TouchControl* AllocateTouch();
};

// Process-wide operations on the live state.
void QueueHostEvent(const Platform::Event& event, double time);
void Update(double time);
void SetTouchSupported(bool supported);
void SetImeHandler(std::function<void(bool)> handler);
void SetGamepadProviders(std::function<int32_t()> count, std::function<bool(int32_t, Platform::GamepadState&)> state);
// The window height in pixels that flips y when no override is set; installed by the
// application (0 until then).
void SetWindowHeightProvider(std::function<int32_t()> provider);
int32_t CurrentWindowHeight();
MulticastEvent<const InputEventPtr&, InputDevice*>& OnEvent();
MulticastEvent<>& OnBeforeUpdate();

// Recording and replay.
void SetRecorder(std::function<void(const RecordedFrame&)> recorder);
void ResetReplay();
void ApplyRecordedFrame(const RecordedFrame& frame);
void EnterReplay(bool& wasReplaying);
void ExitReplay(bool wasReplaying);
bool IsReplaying();
int32_t GetReplayGeneration();

}  // namespace Veltrane::InputSystem
