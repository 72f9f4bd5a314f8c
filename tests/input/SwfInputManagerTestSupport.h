// A movie-side input manager on a small display list, fed through the real device layer, with
// every event of the manager written to one transcript.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"

namespace Veltrane::InputTesting {

using Input::SwfInputManager;
using InputSystem::Key;
using Types::TwipsRect;

inline Platform::Event KeyEvent(bool down, const std::string& code, const std::string& label = "") {
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(down ? 6 : 7);
    e.code = code;
    e.keyText = label;
    return e;
}

inline Platform::Event CharEvent(int32_t codePoint) {
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(8);
    e.charCode = codePoint;
    return e;
}

inline Platform::Event CompositionEvent(const std::string& text) {
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(19);
    e.text = text;
    return e;
}

// Window pixels, y downwards (the host's convention).
inline Platform::Event PointerEvent(uint8_t type, float x, float y, uint8_t kind = 0, int32_t button = 0,
                                    int32_t id = 0) {
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(type);
    e.x = x;
    e.y = y;
    e.pointerKind = kind;
    e.button = button;
    e.pointerId = id;
    return e;
}

inline Platform::Event Move(float x, float y) { return PointerEvent(9, x, y); }
inline Platform::Event Down(float x, float y, int32_t button = 0) { return PointerEvent(10, x, y, 0, button); }
inline Platform::Event Up(float x, float y, int32_t button = 0) { return PointerEvent(11, x, y, 0, button); }
inline Platform::Event TouchDown(int32_t id, float x, float y) { return PointerEvent(10, x, y, 1, 0, id); }
inline Platform::Event TouchMove(int32_t id, float x, float y) { return PointerEvent(9, x, y, 1, 0, id); }
inline Platform::Event TouchUp(int32_t id, float x, float y) { return PointerEvent(11, x, y, 1, 0, id); }

inline Platform::Event Wheel(float dy) {
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(13);
    e.deltaY = dy;
    return e;
}

// Owns display objects and frees them in reverse order.
class ObjectPool {
public:
    ~ObjectPool() {
        while (!objects_.empty()) {
            delete objects_.back();
            objects_.pop_back();
        }
    }
    template <typename T>
    T* Make() {
        objects_.push_back(nullptr);
        T* object = new T();
        objects_.back() = object;
        return object;
    }

private:
    std::vector<GcObject*> objects_;
};

// The stage is 400 x 300 pixels (8000 x 6000 twips) in a 300-pixel-high window:
//   clip "A" at (0..100, 0..100) px holding a shape;
//   button "B" at (200..300, 0..100) px, its hit state a shape;
//   input text field "T" at (0..100, 200..250) px inside clip "P" (nested);
//   clip "C" at (200..300, 200..300) px, inside it clip "D" at (250..300, 250..300) px.
class ManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InputSystem::SetWindowHeightProvider([] { return 300; });
        InputSystem::SetTouchSupported(false);
        InputSystem::Update(Advance(0.0));
        stage = pool.Make<Display::Stage>();
        stage->frameRect = TwipsRect{0, 8000, 0, 6000};
        stage->SetViewportSize(400, 300);
        a = Clip(stage, 1, TwipsRect{0, 2000, 0, 2000});
        b = pool.Make<Display::ButtonObject>();
        auto* hit = pool.Make<Display::DisplayObjectContainer>();
        hit->PlaceChildAtDepth(Shape(TwipsRect{4000, 6000, 0, 2000}), 1);
        b->states[Display::ButtonObject::kHitState] = hit;
        stage->PlaceChildAtDepth(b, 2);
        p = Clip(stage, 3, TwipsRect::Empty);
        t = pool.Make<Display::TextFieldObject>();
        t->textBounds = TwipsRect{0, 2000, 4000, 5000};
        t->isInput = true;
        p->PlaceChildAtDepth(t, 1);
        c = Clip(stage, 4, TwipsRect{4000, 6000, 4000, 6000});
        d = Clip(c, 2, TwipsRect{5000, 6000, 5000, 6000});
        names = {{stage, "stage"}, {a, "A"}, {b, "B"}, {p, "P"}, {t, "T"}, {c, "C"}, {d, "D"}};
        // The mouse starts outside the stage, so no object is under the pointer.
        InputSystem::QueueHostEvent(Move(1000, 100), Advance(0.1));
        InputSystem::Update(now);
        manager = MakeManager();
        // The first update subscribes to the keyboard and adopts where the mouse already is.
        manager->Update();
        transcript.clear();
    }

    void TearDown() override {
        manager.reset();
        // Lift whatever a test left down and give keys back their default labels.
        std::vector<Platform::Event> ups;
        for (InputSystem::KeyControl* key : InputSystem::Keyboard::GetCurrent()->allKeys) {
            key->value = 0.0f;
            key->displayName = std::u16string(InputSystem::DefaultKeyDisplayName(static_cast<Key>(key->keyCode)));
        }
        InputSystem::Mouse* mouse = InputSystem::Mouse::GetCurrent();
        mouse->leftButton.value = mouse->rightButton.value = mouse->middleButton.value = 0.0f;
        for (int id = 0; id < 12; ++id) InputSystem::QueueHostEvent(TouchUp(id, 0, 0), now);
        InputSystem::Update(Advance(1.0));
        InputSystem::Update(Advance(1.0));
        InputSystem::SetTouchSupported(false);
        Advance(100.0);
    }

    std::unique_ptr<SwfInputManager> MakeManager() {
        auto m = std::make_unique<SwfInputManager>(stage);
        m->clock = [this] { return now; };
        Listen(*m, transcript);
        return m;
    }

    Display::MovieClip* Clip(Display::DisplayObjectContainer* parent, int depth, TwipsRect bounds) {
        auto* clip = pool.Make<Display::MovieClip>();
        if (!bounds.IsEmpty()) clip->PlaceChildAtDepth(Shape(bounds), 1);
        parent->PlaceChildAtDepth(clip, depth);
        return clip;
    }

    Display::ShapeObject* Shape(TwipsRect bounds) {
        auto* shape = pool.Make<Display::ShapeObject>();
        shape->bounds = bounds;
        return shape;
    }

    std::string Name(Display::DisplayObject* o) {
        if (o == nullptr) return "null";
        auto it = names.find(o);
        return it == names.end() ? "?" : it->second;
    }

    void Listen(SwfInputManager& m, std::vector<std::string>& out) {
        m.KeyEventRaised.Add([&out](const Input::SwfKeyEventData& e) {
            out.push_back(std::string(e.down ? "down " : "up ") + std::to_string(e.keyCode) + " " +
                          std::to_string(e.charCode) + (e.repeat ? " repeat" : ""));
        });
        m.MouseButtonChanged.Add([&out](const Input::SwfMouseButtonEventData& e) {
            out.push_back("button " + std::to_string(e.button) + (e.down ? " down" : " up") + " source " +
                          std::to_string(e.source) + " clicks " + std::to_string(e.clickCount));
        });
        m.ClipEventRaised.Add([this, &out](Display::DisplayObject* o, uint32_t flags) {
            out.push_back("clip " + Name(o) + " " + ClipName(flags));
        });
        m.BroadcastClipEvent.Add([&out](uint32_t flags) {
            if (flags == Input::kClipKeyDown || flags == Input::kClipKeyUp) return;  // the key events say it
            out.push_back("all " + ClipName(flags));
        });
        m.MouseWheel.Add([&out](float w) { out.push_back("wheel " + std::to_string(static_cast<int>(w))); });
        m.CharacterTyped.Add([&out, &m](int32_t c) {
            out.push_back("char " + std::to_string(c) + (m.charactersFromKeyPresses ? " typed" : ""));
        });
        m.ImeCompositionChanged.Add(
            [&out](const std::u16string& s, int32_t, int32_t) { out.push_back("ime " + std::to_string(s.size())); });
        m.TextInput.Add([&out](const std::u16string& s) { out.push_back("text " + std::to_string(s.size())); });
        m.TouchContact.Add([this, &out](const Input::SwfTouchContactData& e) {
            static const char* kPhases[] = {"begin", "move", "end", "over", "out", "rollOver", "rollOut", "tap"};
            out.push_back("touch " + std::to_string(e.touchId) + " " + kPhases[e.phase] + " " + Name(e.target) +
                          (e.cancelled ? " cancelled" : ""));
        });
        m.StageViewChanged.Add([&out] { out.push_back("view"); });
        m.WindowFocusChanged.Add([&out](bool f) { out.push_back(f ? "focused" : "unfocused"); });
    }

    static std::string ClipName(uint32_t flags) {
        switch (flags) {
        case Input::kClipMouseMove: return "move";
        case Input::kClipMouseDown: return "mouseDown";
        case Input::kClipMouseUp: return "mouseUp";
        case Input::kClipPress: return "press";
        case Input::kClipRelease: return "release";
        case Input::kClipReleaseOutside: return "releaseOutside";
        case Input::kClipRollOver: return "rollOver";
        case Input::kClipRollOut: return "rollOut";
        case Input::kClipDragOver: return "dragOver";
        case Input::kClipDragOut: return "dragOut";
        default: return std::to_string(flags);
        }
    }

    double Advance(double dt) {
        now += dt;
        return now;
    }

    // One frame: host events, the device layer's update, then the manager's.
    std::vector<std::string> Step(std::initializer_list<Platform::Event> events, double dt = 0.1) {
        return StepEvents(std::vector<Platform::Event>(events), dt);
    }
    std::vector<std::string> StepEvents(const std::vector<Platform::Event>& events, double dt = 0.1) {
        transcript.clear();
        Advance(dt);
        for (const auto& e : events) InputSystem::QueueHostEvent(e, now);
        InputSystem::Update(now);
        manager->Update();
        return transcript;
    }

    using Lines = std::vector<std::string>;

    ObjectPool pool;
    Display::Stage* stage = nullptr;
    Display::MovieClip *a = nullptr, *p = nullptr, *c = nullptr, *d = nullptr;
    Display::ButtonObject* b = nullptr;
    Display::TextFieldObject* t = nullptr;
    std::map<Display::DisplayObject*, std::string> names;
    std::unique_ptr<SwfInputManager> manager;
    std::vector<std::string> transcript;
    inline static double now = 5000.0;
};

}  // namespace Veltrane::InputTesting
