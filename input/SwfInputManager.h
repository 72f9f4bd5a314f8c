// The movie-side input manager: one per loaded movie, bound to its stage. It reads the device
// layer and the host's calls and turns them into movie input: a pointer in stage twips with
// held buttons, clicks, wheel and a pointer target; key and text events; keyboard focus
// traversal. Everything leaves through the events below; what it needs of the runtime comes
// through the hooks. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/GcObject.h"
#include "base/Matrix2D.h"
#include "base/MulticastEvent.h"
#include "base/TwipsRect.h"
#include "input/InputRecorder.h"
#include "input/SwfGestureRecognizer.h"
#include "input/Key.h"

namespace Veltrane::Display {
class DisplayObject;
class Stage;
}  // namespace Veltrane::Display

namespace Veltrane::InputSystem {
class Keyboard;
class Mouse;
class Touchscreen;
struct KeyControl;
struct InputEventPtr;
class InputDevice;
}  // namespace Veltrane::InputSystem

namespace Veltrane::Input {

using Display::DisplayObject;
using Types::TwipsRect;
using Types::Vector2;

// The SWF format's clip-event bits the manager raises.
enum SwfClipEventFlags : uint32_t {
    kClipKeyDown = 0x40,
    kClipKeyUp = 0x80,
    kClipMouseMove = 0x8,
    kClipMouseDown = 0x10,
    kClipMouseUp = 0x20,
    kClipPress = 0x400,
    kClipRelease = 0x800,
    kClipReleaseOutside = 0x1000,
    kClipRollOver = 0x2000,
    kClipRollOut = 0x4000,
    kClipDragOver = 0x8000,
    kClipDragOut = 0x10000,
};

struct SwfKeyEventData {
    int32_t keyCode = 0;
    int32_t charCode = 0;
    bool down = false;
    bool repeat = false;
    int32_t physicalKey = 0;
    bool fromKeyboard = false;
};

struct SwfMouseButtonEventData {
    int32_t button = 0;  // 1 left, 2 right, 4 middle
    bool down = false;
    int32_t source = 0;  // 1 mouse, 2 touch, 3 external, 4 virtual
    int32_t clickCount = 0;
};

struct SwfKeyBinding {
    int32_t key = 0;      // InputSystem::Key value of the physical key
    int32_t keyCode = 0;  // Flash key code it produces
    int32_t charCode = -1;
    int32_t shiftedCharCode = -1;
};

struct SwfInputConfiguration {
    bool keyboardEnabled = true;
    bool mouseEnabled = true;
    bool touchEnabled = true;
    bool longPressRightClick = true;
    float longPressSeconds = 0.5f;
    float touchSlop = 12.0f;
    bool pinchZoomEnabled = true;
    bool releaseInputOnFocusLoss = true;
    bool keyRepeatEnabled = true;
    float keyRepeatDelay = 0.5f;
    float keyRepeatInterval = 1.0f / 30.0f;
    int32_t maxRepeatsPerUpdate = 8;
    bool mouseLockAllowed = true;
    bool restoreCursorOnReset = true;
    Vector2 mouseLockSensitivity{1.0f, 1.0f};
    float wheelScale = 1.0f;
    float wheelLineHeight = 0.0f;
    uint8_t boundKeysOnly = 0;
    std::vector<std::shared_ptr<SwfKeyBinding>> keyBindings;
};

// Recorded forms of the configuration and the key-binding list.
std::string SerializeInputConfiguration(const SwfInputConfiguration& configuration);
// Null for an empty string, another version than 1, or a record that runs past its end.
std::shared_ptr<SwfInputConfiguration> ParseInputConfiguration(const std::string& bytes);
void WriteKeyBindings(PayloadWriter& writer, const std::vector<std::shared_ptr<SwfKeyBinding>>& bindings);
std::vector<std::shared_ptr<SwfKeyBinding>> ReadKeyBindings(PayloadReader& reader);

// One live touch contact.
struct SwfTouchContactState {
    Vector2 position;
    Vector2 viewPosition;
    Vector2 stagePosition;
    uint8_t devicePhase = 0;
    float pressure = 1.0f;
    Vector2 extent;
    bool isPrimary = false;
    bool moved = false;
    DisplayObject* startTarget = nullptr;
};

enum SwfTouchPhase : int32_t {
    kTouchBegin = 0,
    kTouchMove = 1,
    kTouchEnd = 2,
    kTouchOver = 3,
    kTouchOut = 4,
    kTouchRollOver = 5,
    kTouchRollOut = 6,
    kTouchTap = 7,
};

struct SwfTouchContactData {
    int32_t touchId = 0;
    bool isPrimary = false;
    int32_t phase = 0;
    Vector2 stagePosition;
    Vector2 viewPosition;
    uint8_t devicePhase = 0;
    float pressure = 1.0f;
    Vector2 extent;
    bool cancelled = false;
    DisplayObject* target = nullptr;
    DisplayObject* relatedTarget = nullptr;
};

// The system cursor as the manager reaches it.
class ISwfCursorBackend {
public:
    virtual ~ISwfCursorBackend() = default;
    // 0 none, 1 locked; other values pass through unchanged.
    virtual int32_t GetLockState() = 0;
    virtual void SetLockState(int32_t state) = 0;
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
};

// A touch begin, end or cancel for the player's own on-screen controls.
struct TouchEventRecord {
    int32_t touchId = 0;
    int32_t deviceId = 0;
    Vector2 position;
    uint8_t phase = 0;
};

// Values per owner token, kept in the order the owners first came. Replay hands owners other
// addresses, so nothing may follow their address order.
template <typename V>
class OwnerTable {
public:
    using Entry = std::pair<const void*, V>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    iterator find(const void* owner) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == owner) return it;
        }
        return entries_.end();
    }
    V& operator[](const void* owner) {
        auto it = find(owner);
        if (it != entries_.end()) return it->second;
        entries_.emplace_back(owner, V{});
        return entries_.back().second;
    }
    void erase(iterator it) { entries_.erase(it); }
    void erase(const void* owner) {
        auto it = find(owner);
        if (it != entries_.end()) entries_.erase(it);
    }
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

// A focus-traversal candidate.
struct TabCandidate {
    DisplayObject* object = nullptr;
    int32_t tabIndex = -1;
    bool hasTabIndex = false;
    int32_t order = 0;
};

class SwfInputManager : public GcObject {
public:
    // The device layer's cursor.
    class UnityCursorBackend : public ISwfCursorBackend {
    public:
        int32_t GetLockState() override;
        void SetLockState(int32_t state) override;
        bool IsVisible() override;
        void SetVisible(bool visible) override;
    };

    explicit SwfInputManager(Display::Stage* stage);
    ~SwfInputManager() override;
    void Trace(GcTracer& tracer) override;

    // --- Hooks ---
    std::function<Vector2(Vector2)> pointerPositionMapper;
    std::function<DisplayObject*(Vector2)> pointerTargetResolver;
    std::function<GcObject*(DisplayObject*)> avm1TargetIdentityOf;
    std::function<bool(GcObject*, DisplayObject*)> avm1IdentityMatches;
    std::function<DisplayObject*(GcObject*)> avm1ObjectForIdentity;
    std::function<double()> clock;
    std::function<std::optional<bool>(InputSystem::Key)> lockKeyStateResolver;
    std::function<bool(DisplayObject*, DisplayObject*, bool)> focusTraversalHook;
    std::function<void(DisplayObject*)> keyboardFocusChanged;
    std::function<std::optional<bool>(DisplayObject*, const std::u16string&)> scriptFlagQuery;
    // The window's focus flag as the host reports it; empty: focused.
    std::function<bool()> hostWindowFocused;
    // Script game-input devices and sensors, polled once per focused update; empty: none.
    std::function<void()> auxiliaryInputPoll;
    // The recorder of the session record; null runs every call unrecorded.
    std::shared_ptr<IInputCallRecorder> recorder;

    // --- Events ---
    MulticastEvent<DisplayObject*, uint32_t> ClipEventRaised;
    MulticastEvent<uint32_t> BroadcastClipEvent;
    MulticastEvent<const SwfKeyEventData&> KeyEventRaised;
    MulticastEvent<const SwfMouseButtonEventData&> MouseButtonChanged;
    MulticastEvent<float> MouseWheel;
    MulticastEvent<int32_t> CharacterTyped;
    MulticastEvent<const std::u16string&, int32_t, int32_t> ImeCompositionChanged;
    MulticastEvent<const SwfTouchContactData&> TouchContact;
    MulticastEvent<> StageViewChanged;
    MulticastEvent<const SwfGestureEventData&> Gesture;
    MulticastEvent<> InputBatchBegan;
    MulticastEvent<> InputBatchEnded;
    MulticastEvent<> ButtonVisualStateChanged;
    MulticastEvent<bool, bool> MouseLockChanged;
    MulticastEvent<const std::u16string&> TextInput;
    MulticastEvent<bool> WindowFocusChanged;
    MulticastEvent<> InputReleased;

    // --- Core ---
    void Update();
    void BeginInputBatch();
    void EndInputBatch();
    void SetInputSettings(std::shared_ptr<SwfInputConfiguration> configuration);
    void SetKeyBindings(const std::vector<std::shared_ptr<SwfKeyBinding>>& bindings);
    void ResetFrameState();
    void PollAuxiliaryInputs();
    const SwfInputConfiguration& Settings() const { return *settings; }
    // Replays one recorded input call (its call-number byte first).
    void ReplayInputCall(PayloadReader& reader);

    // --- Pointer ---
    void UpdateMouse(bool drivePointer);
    void MovePointer(bool useGivenDelta, Vector2 viewPosition, Vector2 viewDelta);
    uint32_t ApplyPointerButtons(uint32_t buttonsDown, uint32_t pressed, uint32_t released, int32_t source,
                                 int32_t clickCount);
    void SetSourceButtons(int32_t source, uint32_t buttons);
    void ScrollWheel(float delta);
    void SetExternalPointer(bool down, Vector2 viewPosition);
    void SetExternalPointerState(uint32_t buttons, int32_t clickCount, bool forceUpdate, Vector2 viewPosition);
    bool RefreshPointerTarget();
    void ResetPointerMotion();
    DisplayObject* SetPointerTarget(DisplayObject* target);
    void UpdatePointerTarget();
    void OnObjectRemoved(DisplayObject* object);
    Vector2 MapDeltaToView(Vector2 position, Vector2 delta);
    void SetButtonVisualState(DisplayObject* object, int32_t state, bool pointerInside);
    bool IsMenuButton(DisplayObject* object);
    void ResetEventHookState();

    // --- Focus traversal ---
    bool TabFocus(bool shift);
    bool ArrowFocus(int32_t keyCode);
    void CollectTabCandidates(DisplayObject* object, int32_t& order, bool& anyTabIndex, bool include);
    void SortTabCandidatesByPosition();

    // --- Cursor ---
    void SetMouseVisible(bool visible);
    bool SetMouseLockRequested(bool requested);
    void ApplyCursorState();
    bool ApplyOverlayCursor();
    void CenterPointer();
    void ReplaceCursorBackend(std::shared_ptr<ISwfCursorBackend> backend);
    // F12 stays with the player when the environment asks for it (read once per process).
    static bool IsF12Reserved();
    // The rule for the environment value: "1", or "true" in any letter case; null is false.
    static bool ParseF12Reservation(const char* value);

    // --- Gates ---
    void SetFocused(bool focused);
    void Reset();
    void SetOverlayCursor(bool on);
    void SetBlocked(bool blocked);
    void SetMouseSuspended(bool suspended);
    void SetKeyboardSuspended(bool suspended);
    void SetReservedKey(int32_t keyCode, bool reserved);
    void ReleaseHeldInput(bool raiseEvents);
    void Shutdown();
    bool IsMouseIgnored();
    bool IsKeyWithheld(const InputSystem::KeyControl& control);
    // Process-wide: the window counts as focused whatever the host says (conformance runs).
    static void SetAlwaysFocused(bool on);

    // --- Text and input method ---
    void UpdateKeyboardSubscription();
    void ClearKeyboardSubscription();
    void HandleTextInputUnit(char16_t unit);
    void HandleImeComposition(const std::u16string& composition);
    void FlushTypedCharacters();
    void SetImeEnabled(bool enabled);
    void SetImeComposition(const std::u16string& text, int32_t first, int32_t second);
    bool InsertCharacter(uint32_t codePoint);
    bool InsertText(const std::u16string& text);

    // --- Physical keyboard ---
    void PollPhysicalKeyboard();
    void DispatchKeyEvents();
    bool SetLockKeyState(int32_t keyCode, bool on);
    void InjectKey(int32_t keyCode, int32_t charCode, bool down, int32_t physicalKey);
    void ReleaseAllPhysicalKeys(bool raiseEvents);
    void RestartKeyRepeats();
    void AddKeyHold(int32_t keyCode);
    void RemoveKeyHold(int32_t keyCode);
    void ToggleKeyState(int32_t keyCode);
    double GetInputTime();
    double GetKeyRepeatDelay() const;
    double GetKeyRepeatInterval() const;
    static bool IsRepeatableKeyCode(int32_t keyCode);
    static bool IsCharacterKey(InputSystem::Key key);
    static int32_t KeyCodeForKey(InputSystem::Key key);
    bool IsKeyDown(int32_t keyCode) const;
    bool IsKeyToggled(int32_t keyCode) const;

    // --- Touch ---
    bool UpdateTouchPointer();
    bool UpdatePinch(InputSystem::Touchscreen* touchscreen);
    void CancelTouchPointer();
    void UpdateTouches();
    void EndTouchById(int32_t id, bool cancelled, bool notify);
    void EndAllTouches();
    void ClearTouchState();
    DisplayObject* TouchHitTarget(Vector2 stagePosition);
    bool IsTouchClaimed(int32_t touchId) const;

    // --- Virtual input of the player's controls (owners are opaque non-null tokens) ---
    struct VirtualKeyRepeatState {
        double nextRepeatTime = 0.0;
        int32_t charCode = 0;
    };
    void SetOwnerKeyState(const void* owner, int32_t keyCode, bool down, int32_t charCode);
    void SetOwnerPointerButtons(const void* owner, int32_t buttons);
    void SetVirtualPointerPosition(Vector2 fraction);
    void MoveVirtualPointer(Vector2 delta);
    void NudgeVirtualPointer(Vector2 offset, float reach);
    void SetOwnerStick(const void* owner, int32_t stick, Vector2 value);
    void ReleaseOwner(const void* owner, bool immediate);
    void SetTouchClaimed(int32_t touchId, bool claimed);
    bool GetStrongestStick(int32_t stick, Vector2& out) const;
    void ReleaseAllVirtualInput();
    void ResetVirtualInput();
    void ProcessPendingVirtualReleases();
    void UpdateVirtualKeyRepeat();
    void EndFrameTouchClaims();
    void NoteMovieFramesRun(int32_t framesRun);
    bool DrainTouchEvents(std::vector<TouchEventRecord>& out);
    void ClearTouchEvents();
    void GetMouseButtonsBetweenFrames(uint32_t& pressed, uint32_t& released) const;

    // The Flash key code of a character: letters (either case) 65 to 90, digits 48 to 57,
    // US punctuation 186 to 192 and 219 to 222; 0 for other ASCII; other characters unchanged.
    static int32_t CharCodeToKeyCode(char16_t character);
    // The character of a key on a US layout with or without Shift; 0 for keys without one.
    static int32_t KeyToCharCode(InputSystem::Key key, bool shift);

    // --- State the runtime reads ---
    bool avm1Mode = true;
    Display::Stage* stage = nullptr;
    std::shared_ptr<SwfInputConfiguration> settings;
    std::map<int32_t, std::shared_ptr<SwfKeyBinding>> keyBindingsByKey;
    int32_t inputSystemSubscription = 0;
    std::unique_ptr<SwfGestureRecognizer> gestureRecognizer;

    bool windowFocused = true;
    bool disposed = false;
    bool inputBlocked = false;
    bool mouseSuspended = false;
    bool keyboardSuspended = false;
    bool ignoreMouseUntilReleased = false;
    bool suppressKeysUntilReleased = false;
    bool overlayCursor = false;
    int32_t inputBatchDepth = 0;

    // Keys: small sets kept in entry order.
    std::vector<int32_t> keysDown;
    std::map<int32_t, int32_t> keyHoldCounts;
    std::vector<int32_t> toggledKeys;
    std::vector<int32_t> physicalKeysDown;
    std::map<int32_t, int32_t> physicalKeyCodes;
    std::map<int32_t, double> nextRepeatTimes;
    std::vector<int32_t> injectedKeysDown;
    std::vector<SwfKeyEventData> pendingKeyDowns;
    std::vector<SwfKeyEventData> pendingKeyUps;
    int32_t lastKeyCode = 0;
    int32_t lastCharCode = 0;
    bool lastKeyFromKeyboard = false;
    bool lastKeyRepeat = false;
    bool lastKeyFromDevice = false;
    bool dispatchingInjectedKeys = false;
    std::vector<int32_t> reservedKeys;
    std::vector<int32_t> reservedKeysHeld;

    // Text.
    InputSystem::Keyboard* subscribedKeyboard = nullptr;
    int32_t subscribedKeyboardGeneration = 0;
    int32_t textInputSubscription = 0;
    int32_t imeSubscription = 0;
    std::vector<int32_t> typedCharacters;
    int32_t typedCharacterCursor = 0;
    char16_t pendingHighSurrogate = 0;
    bool imeEnabled = false;
    bool compositionChanged = false;
    bool compositionActive = false;
    bool charactersFromKeyPresses = false;
    std::optional<std::u16string> pendingComposition;

    // Pointer.
    DisplayObject* pointerTarget = nullptr;
    bool pointerTargetExplicit = false;
    DisplayObject* rollRelatedObject = nullptr;
    DisplayObject* pressedTarget = nullptr;
    DisplayObject* menuTarget = nullptr;
    GcObject* pointerTargetIdentity = nullptr;
    GcObject* pressedTargetIdentity = nullptr;
    GcObject* menuTargetIdentity = nullptr;
    DisplayObject* hitObject = nullptr;
    DisplayObject* lastPressTarget = nullptr;
    DisplayObject* lastReleaseTarget = nullptr;
    DisplayObject* removedObject = nullptr;
    uint64_t pressCount = 0;
    uint64_t releaseCount = 0;
    bool releasedInside = false;
    bool dispatchingPointerEvents = false;
    bool primaryButtonDown = false;
    Vector2 lastReportedPointerPosition;
    Vector2 pointerViewPosition;
    bool hasPointerViewPosition = false;
    Vector2 pointerStagePosition;
    Vector2 pointerStageDelta;
    Vector2 pointerViewDelta;
    Vector2 pointerRawPosition;
    float wheelDelta = 0.0f;
    bool pointerMovedThisFrame = false;
    bool pointerActive = false;
    int32_t pointerSource = 0;
    bool forcePointerUpdate = false;
    uint32_t mouseButtons = 0;
    uint32_t touchButtons = 0;
    uint32_t externalPointerButtons = 0;
    uint32_t virtualButtons = 0;
    uint32_t pointerButtons = 0;
    uint32_t buttonsPressedThisFrame = 0;
    uint32_t buttonsReleasedThisFrame = 0;
    uint32_t consumedButtonPresses = 0;
    double lastClickTime = -1.0 / 0.0;
    Vector2 lastClickPosition;
    int32_t clickCount = 0;
    int32_t currentClickCount = 0;
    Vector2 lastMousePosition;
    bool mouseHasMoved = false;
    bool touchDrivesPointer = false;
    InputSystem::Mouse* lastMouseDevice = nullptr;
    uint32_t mouseButtonsSeen = 0;
    uint32_t mousePressedBetweenFrames = 0;
    uint32_t mouseReleasedBetweenFrames = 0;

    // Touch.
    bool touchHeldOff = false;
    int32_t primaryTouchId = -1;
    bool primaryTouchDown = false;
    bool primaryTouchMoved = false;
    bool primaryTouchLongPress = false;
    double primaryTouchStartTime = 0.0;
    Vector2 primaryTouchStartPosition;
    bool suppressTouchPointer = false;
    uint32_t pendingTouchButtons = 0;
    InputSystem::Touchscreen* lastTouchDevice = nullptr;
    bool touchDownSeen = false;
    bool touchPressedBetweenFrames = false;
    bool touchReleasedBetweenFrames = false;
    Vector2 touchEventPosition;
    int32_t lastTouchEventId = 0;
    bool pinchActive = false;
    int32_t pinchTouchIds[2] = {-1, -1};
    float pinchStartDistance = 1.0f;
    float pinchStartZoom = 1.0f;
    Vector2 pinchAnchor;
    std::map<int32_t, std::shared_ptr<SwfTouchContactState>> touchContacts;
    std::map<int32_t, DisplayObject*> touchTargets;
    std::vector<int32_t> touchIdsSeen;
    std::vector<int32_t> claimedTouchIds;
    std::vector<int32_t> touchIdsToUnclaim;
    std::vector<TouchEventRecord> touchEventQueue;
    bool touchEventQueueOverflowed = false;

    // Virtual input.
    struct VirtualStick {
        const void* owner = nullptr;
        int32_t stick = 0;
        Vector2 value;
    };
    struct PendingVirtualRelease {
        const void* owner = nullptr;
        int32_t keyCode = 0;
    };
    OwnerTable<std::vector<int32_t>> virtualKeysByOwner;
    std::map<int32_t, std::shared_ptr<VirtualKeyRepeatState>> virtualKeyRepeats;
    std::vector<int32_t> virtualKeyScratch;
    int64_t virtualInputGeneration = 0;
    std::map<int32_t, int64_t> virtualKeyGenerations;
    std::vector<PendingVirtualRelease> pendingVirtualReleases;
    bool releasingVirtualInput = false;
    OwnerTable<int32_t> virtualButtonsByOwner;
    bool releasingOwner = false;
    std::vector<VirtualStick> virtualSticks;

    // Cursor.
    std::shared_ptr<ISwfCursorBackend> cursorBackend;
    bool mouseVisible = true;
    bool mouseVisibilitySet = false;
    bool mouseLockRequested = false;
    bool mouseLocked = false;
    bool ownsCursorState = false;
    int32_t savedCursorLockState = 0;
    bool savedCursorVisible = true;
    bool overlayCursorApplied = false;

    // Focus traversal.
    std::vector<TabCandidate> tabCandidates;
    int32_t focusTraversalKeyCode = 9;

private:
    class RecordScope;

    void RawEventHook(const InputSystem::InputEventPtr& event, InputSystem::InputDevice* device);
    void DispatchOwnKeyEvents(std::vector<SwfKeyEventData> downs, std::vector<SwfKeyEventData> ups);
    void HandlePhysicalKeyDown(InputSystem::KeyControl& control, InputSystem::Keyboard* keyboard);
    void HandlePhysicalKeyUp(InputSystem::KeyControl& control, InputSystem::Keyboard* keyboard);
    void RepeatHeldKeys(InputSystem::Keyboard* keyboard);
    bool ResolveKeyCode(const InputSystem::KeyControl* control, int32_t& keyCode,
                        std::shared_ptr<SwfKeyBinding>& binding);
    int32_t ResolveCharCode(const InputSystem::KeyControl* control, InputSystem::Keyboard* keyboard,
                            const SwfKeyBinding* binding, bool keyDown);
    int32_t DefaultCharCode(const InputSystem::KeyControl* control, bool shift, bool capsLock) const;
    bool ResolveLockKeyState(InputSystem::Key key, int32_t keyCode);
    void RebuildKeyBindings(const std::vector<std::shared_ptr<SwfKeyBinding>>& bindings);
    Vector2 MapPositionToView(Vector2 devicePosition);
    Vector2 ViewToStage(Vector2 viewPosition);
    GcObject* IdentityOf(DisplayObject* object);
    bool IsOnDisplayList(DisplayObject* object);
    DisplayObject* HitTestAt(bool& inside, bool& broadcast);
    void RevalidatePointerTargets(DisplayObject* hit);
    DisplayObject* Reacquire(DisplayObject* object, GcObject*& identity);
    void CopyButtonVisualState(DisplayObject* from, DisplayObject* to);
    void RaiseClipEvent(DisplayObject* object, uint32_t flags);
    TabCandidate* FindCandidate(DisplayObject* object);
    void MoveFocusTo(DisplayObject* target);
    void ClearTypedText();
    void TakeCursorOwnership();
    void RestoreCursor();
    void EndMouseLock();
    void ClearTouchHookState();
    void RecordTouchEvent(const InputSystem::InputEventPtr& event, InputSystem::Touchscreen* touchscreen);
    void PlaceVirtualPointer(Vector2 viewPosition);
    Vector2 StageToView(Vector2 twips);
    // Half the stage size in view pixels.
    Vector2 StageCentre() const;
    void AnnounceVirtualKey(int32_t keyCode, int32_t charCode, bool down);
    bool OwnerHoldsKey(int32_t keyCode) const;
    void RawTouchEvent(const InputSystem::InputEventPtr& event, InputSystem::Touchscreen* touchscreen);
    void EndTouch(int32_t id, std::shared_ptr<SwfTouchContactState> contact, bool cancelled, bool notify,
                  Vector2 stagePosition);
    void UpdateTouchTarget(int32_t id, SwfTouchContactState& contact, DisplayObject* target);
    void DispatchTouchContact(int32_t id, const SwfTouchContactState& contact, int32_t phase, DisplayObject* target,
                              DisplayObject* related, bool cancelled);

    int32_t recordDepth_ = 0;
};

}  // namespace Veltrane::Input
