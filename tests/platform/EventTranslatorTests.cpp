// Keys, typed text and SDL events as the application receives them.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/EventTranslator.h"
#include "platform/LinuxHost.h"

namespace {

using Veltrane::Platform::Event;
using namespace Veltrane::Platform::EventTranslator;

struct KeyCase {
    int32_t scancode;
    uint32_t layoutKey;
    uint16_t modifiers;
    const char* code;
    int32_t keyCode;
    uint8_t location;
};

class KeyTranslationTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslationTest, GivesCodeKeyCodeAndLocation) {
    const KeyCase& c = GetParam();
    Event event;
    ASSERT_TRUE(TranslateKey(c.scancode, c.layoutKey, c.modifiers, event));
    EXPECT_EQ(event.code, c.code);
    EXPECT_EQ(event.keyCode, c.keyCode);
    EXPECT_EQ(event.keyLocation, c.location);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTranslationTest,
    ::testing::Values(
        KeyCase{4, 'a', 0, "KeyA", 65, 0}, KeyCase{29, 'z', 0, "KeyZ", 90, 0},
        // A layout that types "m" at the position of ";".
        KeyCase{51, 'm', 0, "Semicolon", 77, 0},
        // A layout that types "'" at the position of "Q".
        KeyCase{20, '\'', 0, "KeyQ", 222, 0},
        // A letter position whose layout key is neither letter nor punctuation.
        KeyCase{20, 0x40000000u, 0, "KeyQ", 81, 0}, KeyCase{30, '1', 0, "Digit1", 49, 0},
        KeyCase{39, '0', 0, "Digit0", 48, 0}, KeyCase{58, SDLK_F1, 0, "F1", 112, 0},
        KeyCase{69, SDLK_F12, 0, "F12", 123, 0}, KeyCase{104, SDLK_F13, 0, "F13", 124, 0},
        KeyCase{115, SDLK_F24, 0, "F24", 135, 0}, KeyCase{40, SDLK_RETURN, 0, "Enter", 13, 0},
        KeyCase{41, SDLK_ESCAPE, 0, "Escape", 27, 0}, KeyCase{44, ' ', 0, "Space", 32, 0},
        KeyCase{45, '-', 0, "Minus", 189, 0},
        // The layout's punctuation wins over the key position's.
        KeyCase{45, ')', 0, "Minus", 189, 0}, KeyCase{47, '^', 0, "BracketLeft", 219, 0},
        KeyCase{50, '#', 0, "Backslash", 220, 0}, KeyCase{53, '`', 0, "Backquote", 192, 0},
        KeyCase{57, SDLK_CAPSLOCK, 0, "CapsLock", 20, 0}, KeyCase{79, SDLK_RIGHT, 0, "ArrowRight", 39, 0},
        KeyCase{82, SDLK_UP, 0, "ArrowUp", 38, 0}, KeyCase{84, SDLK_KP_DIVIDE, 0, "NumpadDivide", 111, 3},
        KeyCase{88, SDLK_KP_ENTER, 0, "NumpadEnter", 13, 3}, KeyCase{93, SDLK_KP_5, SDL_KMOD_NUM, "Numpad5", 101, 3},
        KeyCase{93, SDLK_KP_5, 0, "Numpad5", 12, 3}, KeyCase{98, SDLK_KP_0, SDL_KMOD_NUM, "Numpad0", 96, 3},
        KeyCase{98, SDLK_KP_0, 0, "Numpad0", 45, 3}, KeyCase{89, SDLK_KP_1, 0, "Numpad1", 35, 3},
        KeyCase{99, SDLK_KP_PERIOD, SDL_KMOD_NUM, "NumpadDecimal", 110, 3},
        KeyCase{99, SDLK_KP_PERIOD, 0, "NumpadDecimal", 46, 3}, KeyCase{100, '<', 0, "IntlBackslash", 226, 0},
        KeyCase{103, SDLK_KP_EQUALS, 0, "NumpadEqual", 187, 3}, KeyCase{135, '\\', 0, "IntlRo", 220, 0},
        KeyCase{137, 0x40000000u, 0, "IntlYen", 0, 0}, KeyCase{224, SDLK_LCTRL, 0, "ControlLeft", 17, 1},
        KeyCase{229, SDLK_RSHIFT, 0, "ShiftRight", 16, 2}, KeyCase{231, SDLK_RGUI, 0, "MetaRight", 15, 2}));

TEST(KeyTranslation, UnknownScancodeWithoutPunctuationIsDropped) {
    Event event;
    EXPECT_FALSE(TranslateKey(200, 0x40000000u, 0, event));
    // An unnamed key whose layout character has a key code still counts.
    EXPECT_TRUE(TranslateKey(200, ',', 0, event));
    EXPECT_EQ(event.keyCode, 188);
    EXPECT_EQ(event.code, "");
}

TEST(KeyTranslation, ModifierBits) {
    EXPECT_EQ(ModifierBits(SDL_KMOD_LSHIFT), 1);
    EXPECT_EQ(ModifierBits(SDL_KMOD_RCTRL), 2);
    EXPECT_EQ(ModifierBits(SDL_KMOD_LALT), 4);
    EXPECT_EQ(ModifierBits(SDL_KMOD_RGUI), 8);
    EXPECT_EQ(ModifierBits(SDL_KMOD_CAPS | SDL_KMOD_NUM), 48);
    EXPECT_EQ(ModifierBits(SDL_KMOD_MODE | SDL_KMOD_SCROLL), 0);
}

struct TextCase {
    const char* bytes;
    std::vector<int32_t> codePoints;
};

class TextDecodingTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextDecodingTest, GivesCodePoints) { EXPECT_EQ(DecodeText(GetParam().bytes), GetParam().codePoints); }

INSTANTIATE_TEST_SUITE_P(Texts, TextDecodingTest,
                         ::testing::Values(TextCase{"abc", {0x61, 0x62, 0x63}},
                                           TextCase{"a\xC3\x28", {0x61, 0xFFFD, 0x28}}, TextCase{"\xC3\xA9", {0xE9}},
                                           TextCase{"\xE2\x82\xAC", {0x20AC}}, TextCase{"\xF0\x9F\x98\x80", {0x1F600}},
                                           // A lone continuation byte.
                                           TextCase{"\x80z", {0xFFFD, 0x7A}},
                                           // Cut short by the end of the text.
                                           TextCase{"\xE2\x82", {0xFFFD}},
                                           // Overlong "/", a surrogate and a value past U+10FFFF.
                                           TextCase{"\xC0\xAF", {0xFFFD}}, TextCase{"\xED\xA0\x80", {0xFFFD}},
                                           TextCase{"\xF4\x90\x80\x80", {0xFFFD}},
                                           TextCase{"\xF8\x88\x80\x80", {0xFFFD}}));

// Records what the application receives.
class RecordingApplication final : public Veltrane::Platform::Application {
public:
    bool Initialize(Veltrane::Platform::Host&, const std::vector<std::string>&) override { return true; }
    void HandleEvent(const Event& event) override { events.push_back(event); }
    void Frame() override {}
    int64_t NextFrameDelay() override { return 0; }
    void FillAudio(float*, int32_t) override {}
    void Shutdown() override {}
    std::vector<Event> events;
};

SDL_Event KeyEvent(bool down, SDL_Scancode scancode, SDL_Keycode key, SDL_Keymod mod, bool repeat = false) {
    SDL_Event sdl{};
    sdl.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    sdl.key.scancode = scancode;
    sdl.key.key = key;
    sdl.key.mod = mod;
    sdl.key.down = down;
    sdl.key.repeat = repeat;
    return sdl;
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { host.application = &app; }
    Veltrane::Platform::LinuxHost host;
    RecordingApplication app;
};

TEST_F(DispatchTest, BackspaceRepeatsAlternateKeyAndCharacter) {
    for (int i = 0; i < 2; ++i)
        Dispatch(host, KeyEvent(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, SDL_KMOD_NONE, true));
    ASSERT_EQ(app.events.size(), 4u);
    for (int i = 0; i < 4; i += 2) {
        EXPECT_EQ(app.events[i].type, Veltrane::Platform::EventKind::KeyDown);
        EXPECT_EQ(app.events[i].repeat, 1);
        EXPECT_EQ(app.events[i].code, "Backspace");
        EXPECT_EQ(app.events[i + 1].type, Veltrane::Platform::EventKind::TextInput);
        EXPECT_EQ(app.events[i + 1].charCode, 8);
    }
}

TEST_F(DispatchTest, KeyUpCarriesNoRepeatAndNoCharacter) {
    Dispatch(host, KeyEvent(false, SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LSHIFT, true));
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].type, Veltrane::Platform::EventKind::KeyUp);
    EXPECT_EQ(app.events[0].repeat, 0);
    EXPECT_EQ(app.events[0].modifiers, 1);
    EXPECT_EQ(app.events[0].keyCode, 13);
}

TEST_F(DispatchTest, KeypadEnterDownIsFollowedByCarriageReturn) {
    Dispatch(host, KeyEvent(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, SDL_KMOD_CTRL));
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[1].type, Veltrane::Platform::EventKind::TextInput);
    EXPECT_EQ(app.events[1].charCode, 13);
    EXPECT_EQ(app.events[1].modifiers, 2);
}

TEST_F(DispatchTest, AltEnterSendsNothing) {
    Dispatch(host, KeyEvent(true, SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT));
    EXPECT_TRUE(app.events.empty());
    // Without a window the fullscreen flag stays as it was.
    EXPECT_EQ(host.fullscreen, 0);
}

TEST_F(DispatchTest, TypedTextBecomesCharacters) {
    static char text[] = "a\xC3\x28";
    SDL_Event sdl{};
    sdl.type = SDL_EVENT_TEXT_INPUT;
    sdl.text.text = text;
    Dispatch(host, sdl);
    ASSERT_EQ(app.events.size(), 3u);
    EXPECT_EQ(app.events[0].charCode, 0x61);
    EXPECT_EQ(app.events[1].charCode, 0xFFFD);
    EXPECT_EQ(app.events[2].charCode, 0x28);
    for (const Event& event : app.events) EXPECT_EQ(event.type, Veltrane::Platform::EventKind::TextInput);
}

TEST_F(DispatchTest, MouseButtonsAndRelativeMotion) {
    SDL_Event sdl{};
    sdl.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    sdl.button.button = SDL_BUTTON_RIGHT;
    sdl.button.x = 10;
    sdl.button.y = 20;
    Dispatch(host, sdl);
    sdl.type = SDL_EVENT_MOUSE_BUTTON_UP;
    sdl.button.button = SDL_BUTTON_MIDDLE;
    sdl.button.which = SDL_TOUCH_MOUSEID;
    Dispatch(host, sdl);
    sdl.button.button = SDL_BUTTON_X1;
    Dispatch(host, sdl);
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0].type, Veltrane::Platform::EventKind::PointerDown);
    EXPECT_EQ(app.events[0].button, 1);
    EXPECT_EQ(app.events[0].x, 10.0f);
    EXPECT_EQ(app.events[0].y, 20.0f);
    EXPECT_EQ(app.events[1].type, Veltrane::Platform::EventKind::PointerUp);
    EXPECT_EQ(app.events[1].button, 2);
    EXPECT_EQ(app.events[1].pointerKind, 1);

    app.events.clear();
    host.relativeMouse = 1;
    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.x = 50;
    motion.motion.y = 60;
    motion.motion.xrel = 3;
    motion.motion.yrel = -1;
    motion.motion.which = SDL_PEN_MOUSEID;
    Dispatch(host, motion);
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].type, Veltrane::Platform::EventKind::PointerMoved);
    EXPECT_EQ(app.events[0].x, 3.0f);
    EXPECT_EQ(app.events[0].y, -1.0f);
    EXPECT_EQ(app.events[0].pointerKind, 2);
}

TEST_F(DispatchTest, FlippedWheelIsNegated) {
    SDL_Event sdl{};
    sdl.type = SDL_EVENT_MOUSE_WHEEL;
    sdl.wheel.x = 0.5f;
    sdl.wheel.y = -2.0f;
    sdl.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    sdl.wheel.mouse_x = 7;
    sdl.wheel.mouse_y = 8;
    Dispatch(host, sdl);
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].type, Veltrane::Platform::EventKind::Wheel);
    EXPECT_EQ(app.events[0].deltaX, -0.5f);
    EXPECT_EQ(app.events[0].deltaY, 2.0f);
    EXPECT_EQ(app.events[0].x, 7.0f);
}

TEST_F(DispatchTest, WindowEventsUpdateTheHost) {
    SDL_Event sdl{};
    sdl.type = SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
    sdl.window.data1 = 640;
    sdl.window.data2 = 360;
    Dispatch(host, sdl);
    sdl.type = SDL_EVENT_WINDOW_FOCUS_GAINED;
    Dispatch(host, sdl);
    EXPECT_EQ(host.windowFocused, 1);
    sdl.type = SDL_EVENT_WINDOW_FOCUS_LOST;
    Dispatch(host, sdl);
    EXPECT_EQ(host.windowFocused, 0);
    sdl.type = SDL_EVENT_WINDOW_EXPOSED;
    Dispatch(host, sdl);
    ASSERT_EQ(app.events.size(), 3u);
    EXPECT_EQ(app.events[0].type, Veltrane::Platform::EventKind::Resized);
    EXPECT_EQ(app.events[0].width, 640);
    EXPECT_EQ(app.events[0].height, 360);
    EXPECT_EQ(host.pixelWidth, 640);
    EXPECT_EQ(app.events[1].type, Veltrane::Platform::EventKind::FocusGained);
    EXPECT_EQ(app.events[2].type, Veltrane::Platform::EventKind::FocusLost);
    EXPECT_EQ(app.events[2].modifiers, 0);

    sdl.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    Dispatch(host, sdl);
    EXPECT_EQ(host.quitRequested, 1);
}

TEST_F(DispatchTest, DropsWithAndWithoutWindow) {
    static char path[] = "/tmp/movie.swf";
    SDL_Event sdl{};
    sdl.type = SDL_EVENT_DROP_FILE;
    sdl.drop.windowID = 3;
    sdl.drop.data = path;
    Dispatch(host, sdl);
    sdl.drop.windowID = 0;
    Dispatch(host, sdl);
    sdl.drop.data = nullptr;
    Dispatch(host, sdl);
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0].type, Veltrane::Platform::EventKind::FileDropped);
    EXPECT_EQ(app.events[0].path, "/tmp/movie.swf");
    EXPECT_EQ(app.events[1].type, Veltrane::Platform::EventKind::OpenRequest);
    EXPECT_EQ(app.events[1].path, "/tmp/movie.swf");
    EXPECT_EQ(app.events[1].gamepadIndex, -1);
    EXPECT_EQ(app.events[1].pressure, 1.0f);
}

TEST_F(DispatchTest, WallpaperTakesNoInput) {
    host.wallpaperMode = 1;
    Dispatch(host, KeyEvent(true, SDL_SCANCODE_A, 'a', SDL_KMOD_NONE));
    SDL_Event sdl{};
    sdl.type = SDL_EVENT_MOUSE_MOTION;
    Dispatch(host, sdl);
    EXPECT_TRUE(app.events.empty());
    sdl.type = SDL_EVENT_QUIT;
    Dispatch(host, sdl);
    EXPECT_EQ(host.quitRequested, 1);
}

}  // namespace
