// Feeds arbitrary host event streams, gamepad states and host input calls (recorded payloads
// included) into the device layer and a movie-side input manager over a small display list,
// then checks that the manager's state stays consistent after every update.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/InputRecorder.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"

namespace {

using namespace Veltrane;

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return position_ >= size_; }
    uint8_t U8() { return position_ < size_ ? data_[position_++] : 0; }
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    float F32() {
        const auto bits = static_cast<uint32_t>(I32());
        float f = 0.0f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A small coordinate most of the time, raw float bits otherwise (NaN, infinities, huge).
    float Coordinate() {
        const uint8_t mode = U8();
        if (mode < 200) return static_cast<float>(U8()) * 2.0f;
        return F32();
    }
    std::string Text(size_t limit) {
        const size_t n = std::min<size_t>(U8() % (limit + 1), size_ - std::min(position_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + position_), n);
        position_ += n;
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

const int kOwnerTokens[3] = {1, 2, 3};
const void* const kOwners[3] = {&kOwnerTokens[0], &kOwnerTokens[1], &kOwnerTokens[2]};

const char* const kCodeNames[] = {
    "KeyA",      "KeyZ",      "ShiftLeft", "ShiftRight", "CapsLock", "NumLock", "ScrollLock", "Tab",    "Enter",
    "Space",     "ArrowLeft", "ArrowDown", "F12",        "F24",      "Numpad5", "Semicolon",  "Digit0", "Escape",
    "Backspace", "IntlYen",   "MetaLeft",  "",           "keya",     "F25",     "\xFF\xFE"};

struct Scene {
    Scene() {
        stage = new Display::Stage();
        stage->frameRect = Types::TwipsRect{0, 8000, 0, 6000};
        stage->SetViewportSize(400, 300);
        auto* clip = new Display::MovieClip();
        auto* shape = new Display::ShapeObject();
        shape->bounds = Types::TwipsRect{0, 2000, 0, 2000};
        clip->PlaceChildAtDepth(shape, 1);
        stage->PlaceChildAtDepth(clip, 1);
        auto* button = new Display::ButtonObject();
        auto* hit = new Display::DisplayObjectContainer();
        auto* hitShape = new Display::ShapeObject();
        hitShape->bounds = Types::TwipsRect{4000, 6000, 0, 2000};
        hit->PlaceChildAtDepth(hitShape, 1);
        button->states[Display::ButtonObject::kHitState] = hit;
        stage->PlaceChildAtDepth(button, 2);
        auto* field = new Display::TextFieldObject();
        field->textBounds = Types::TwipsRect{0, 2000, 4000, 5000};
        field->isInput = true;
        stage->PlaceChildAtDepth(field, 3);
        auto* inner = new Display::MovieClip();
        inner->tabEnabled = true;
        inner->tabIndex = 1;
        clip->PlaceChildAtDepth(inner, 2);
        InputSystem::SetWindowHeightProvider([] { return 300; });
    }
    Display::Stage* stage = nullptr;
};

struct Pads {
    int32_t count = 0;
    Platform::GamepadState states[3];
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "input state inconsistent: %s\n", what);
    std::abort();
}

void Check(const Input::SwfInputManager& m) {
    if (m.inputBatchDepth != 0) Fail("input batch left open");
    for (int32_t code : m.keysDown) {
        auto it = m.keyHoldCounts.find(code);
        if (it == m.keyHoldCounts.end() || it->second < 1) Fail("key down without a holder");
    }
    if (m.keysDown.size() != m.keyHoldCounts.size()) Fail("holder counts without keys");
    if (m.pointerButtons != (m.mouseButtons | m.touchButtons | m.externalPointerButtons | m.virtualButtons))
        Fail("pointer buttons differ from the sources");
    if (m.pointerButtons > 7) Fail("pointer buttons out of range");
    if (!std::isfinite(m.pointerStagePosition.x) || !std::isfinite(m.pointerStagePosition.y))
        Fail("pointer position not finite");
    if (!std::isfinite(m.pointerStageDelta.x) || !std::isfinite(m.pointerStageDelta.y)) Fail("delta not finite");
    if (!m.typedCharacters.empty()) Fail("typed characters survive the update");
    if (m.touchContacts.size() > static_cast<size_t>(InputSystem::kTouchSlots)) Fail("more contacts than slots");
    if (m.physicalKeysDown.size() > InputSystem::kKeyCount) Fail("more keys down than keys");
    if (m.dispatchingPointerEvents || m.charactersFromKeyPresses || m.dispatchingInjectedKeys)
        Fail("a dispatch flag stayed set");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scene scene;
    static double now = 1.0;
    static Pads pads;
    static bool providers = false;
    if (!providers) {
        providers = true;
        InputSystem::SetGamepadProviders([] { return pads.count; },
                                         [](int32_t i, Platform::GamepadState& s) {
                                             if (i < 0 || i >= 3) return false;
                                             s = pads.states[i];
                                             return true;
                                         });
    }
    Bytes in(data, size);
    // A pinch of an earlier input leaves the shared stage zoomed: every input starts unzoomed.
    scene.stage->SetZoom(1.0f, {0, 0}, {0, 0});
    InputSystem::SetTouchSupported((in.U8() & 1) != 0);
    std::vector<InputSystem::RecordedFrame> frames;
    InputSystem::SetRecorder([&](const InputSystem::RecordedFrame& f) {
        if (frames.size() < 64) frames.push_back(f);
    });
    {
        auto manager = std::make_unique<Input::SwfInputManager>(scene.stage);
        manager->clock = [] { return now; };
        manager->KeyEventRaised.Add([&](const Input::SwfKeyEventData& e) {
            // A handler that injects keys from inside the dispatch.
            if (e.keyCode == 9 && e.down) manager->TabFocus((e.charCode & 1) != 0);
            if (e.keyCode == 40 && e.down) manager->ArrowFocus(40);
            if (e.keyCode == 27 && e.down) manager->InjectKey(8, 8, true, 0);
        });
        // Subscribers make the contact and gesture paths run.
        int gestures = 0;
        manager->Gesture.Add([&](const Input::SwfGestureEventData&) { ++gestures; });
        manager->TouchContact.Add([&](const Input::SwfTouchContactData& c) {
            if (c.phase < 0 || c.phase > 7) Fail("touch phase out of range");
        });
        int steps = 0;
        while (!in.Empty() && steps < 400) {
            ++steps;
            const uint8_t op = in.U8();
            Platform::Event e;
            switch (op % 16) {
            case 0:
            case 1: {
                e.type = static_cast<Platform::EventKind>((op & 16) != 0 ? 6 : 7);
                e.code = kCodeNames[in.U8() % (sizeof(kCodeNames) / sizeof(kCodeNames[0]))];
                e.keyText = in.Text(4);
                InputSystem::QueueHostEvent(e, now);
                break;
            }
            case 2:
                e.type = static_cast<Platform::EventKind>(8);
                e.charCode = (op & 16) != 0 ? in.I32() : 0xD800 + in.U8() * 8;
                InputSystem::QueueHostEvent(e, now);
                break;
            case 3:
                e.type = static_cast<Platform::EventKind>(19);
                e.text = in.Text(8);
                InputSystem::QueueHostEvent(e, now);
                break;
            case 4:
            case 5:
            case 6: {
                e.type = static_cast<Platform::EventKind>(static_cast<uint8_t>(9 + in.U8() % 6));
                e.pointerKind = in.U8() % 3;
                e.pointerId = (op & 16) != 0 ? in.I32() : in.U8() % 4;
                e.x = in.Coordinate();
                e.y = in.Coordinate();
                e.button = in.U8() % 4;
                e.pressure = in.F32();
                InputSystem::QueueHostEvent(e, now);
                break;
            }
            case 7:
                e.type = static_cast<Platform::EventKind>(13);
                e.deltaX = in.F32();
                e.deltaY = (op & 16) != 0 ? in.F32() : static_cast<float>(static_cast<int8_t>(in.U8()));
                InputSystem::QueueHostEvent(e, now);
                break;
            case 8: {
                // Gamepads come and go, also while buttons are held.
                pads.count = in.U8() % 4;
                Platform::GamepadState& s = pads.states[in.U8() % 3];
                s.connected = in.U8() & 1;
                s.axes[in.U8() % 4] = in.F32();
                s.buttons[in.U8() % 17] = (in.U8() & 1) ? 1.0f : in.F32();
                break;
            }
            case 9:
            case 10: {
                now += static_cast<double>(in.U8()) / 64.0;
                InputSystem::Update(now);
                manager->Update();
                Check(*manager);
                break;
            }
            case 11: {
                // A recorded call with an arbitrary payload.
                const std::string payload = in.Text(24);
                Input::PayloadReader reader(payload);
                manager->ReplayInputCall(reader);
                break;
            }
            case 12:
                switch (in.U8() % 16) {
                case 0: manager->InjectKey(in.I32(), in.I32(), (op & 16) != 0, in.I32()); break;
                case 1: {
                    std::u16string text;
                    const std::string raw = in.Text(12);
                    for (size_t i = 0; i + 1 < raw.size(); i += 2)
                        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(raw[i]) |
                                                             (static_cast<uint8_t>(raw[i + 1]) << 8)));
                    manager->InsertText(text);
                    break;
                }
                case 2:
                    manager->SetExternalPointerState(static_cast<uint32_t>(in.I32()), in.I32(), (op & 16) != 0,
                                                     Types::Vector2{in.F32(), in.F32()});
                    break;
                case 3: manager->SetTouchClaimed(in.I32(), (op & 16) != 0); break;
                case 4: manager->SetFocused((op & 16) != 0); break;
                case 5: manager->SetBlocked((op & 16) != 0); break;
                case 6: manager->ScrollWheel(in.F32()); break;
                case 7: manager->Reset(); break;
                case 8:
                    manager->SetOwnerKeyState(kOwners[in.U8() % 3], in.I32() % 300, (op & 16) != 0, in.I32());
                    break;
                case 9: manager->SetOwnerPointerButtons(kOwners[in.U8() % 3], in.I32()); break;
                case 10: manager->NudgeVirtualPointer(Types::Vector2{in.F32(), in.F32()}, in.F32()); break;
                case 11:
                    manager->SetOwnerStick(kOwners[in.U8() % 3], in.I32() % 4, Types::Vector2{in.F32(), in.F32()});
                    break;
                case 12: manager->ReleaseOwner(kOwners[in.U8() % 3], (op & 16) != 0); break;
                case 13: manager->NoteMovieFramesRun(in.U8() % 2); break;
                case 14: manager->SetReservedKey(in.I32() % 300, (op & 16) != 0); break;
                default:
                    manager->SetMouseLockRequested((op & 16) != 0);
                    manager->SetVirtualPointerPosition(Types::Vector2{in.F32(), in.F32()});
                    manager->MoveVirtualPointer(Types::Vector2{in.F32(), in.F32()});
                    break;
                }
                break;
            case 13: {
                auto c = std::make_shared<Input::SwfInputConfiguration>();
                c->keyRepeatDelay = in.F32();
                c->keyRepeatInterval = in.F32();
                c->maxRepeatsPerUpdate = in.I32() % 100;
                c->longPressSeconds = in.F32();
                c->touchSlop = in.F32();
                c->wheelScale = in.F32();
                c->mouseLockSensitivity = Types::Vector2{in.F32(), in.F32()};
                c->boundKeysOnly = in.U8() & 1;
                manager->SetInputSettings((op & 16) != 0 ? c : nullptr);
                break;
            }
            case 14:
                manager->TabFocus((op & 16) != 0);
                manager->ArrowFocus(37 + in.U8() % 5);
                break;
            default:
                e.type = static_cast<Platform::EventKind>((op & 16) != 0 ? 3 : 2);
                InputSystem::QueueHostEvent(e, now);
                break;
            }
        }
        now += 1.0;
        InputSystem::Update(now);
        manager->Update();
        Check(*manager);
        manager->Shutdown();
    }
    // The same frames once more through the replay state.
    InputSystem::SetRecorder(nullptr);
    {
        auto manager = std::make_unique<Input::SwfInputManager>(scene.stage);
        manager->clock = [] { return now; };
        InputSystem::ResetReplay();
        for (const auto& frame : frames) {
            InputSystem::ApplyRecordedFrame(frame);
            bool was = false;
            InputSystem::EnterReplay(was);
            manager->Update();
            InputSystem::ExitReplay(was);
            Check(*manager);
        }
    }
    // Leave the live devices idle for the next input.
    for (InputSystem::KeyControl* key : InputSystem::Keyboard::GetCurrent()->allKeys) key->value = 0.0f;
    InputSystem::Mouse* mouse = InputSystem::Mouse::GetCurrent();
    mouse->leftButton.value = mouse->rightButton.value = mouse->middleButton.value = 0.0f;
    pads.count = 0;
    scene.stage->SetFocus(nullptr, 0);
    InputSystem::Update(now += 1.0);
    return 0;
}
