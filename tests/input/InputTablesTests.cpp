#include <gtest/gtest.h>

#include "gfx/Color.h"
#include "gfx/Texture2D.h"
#include "input/Cursor.h"
#include "input/HostInputState.h"
#include "input/SwfInputManager.h"

namespace Veltrane {
namespace {

using Input::SwfInputManager;
using InputSystem::Key;

TEST(KeyTablesTest, CharacterCodesBecomeFlashKeyCodes) {
    const std::pair<char16_t, int32_t> cases[] = {
        {u'q', 81},  {u'Q', 81},  {u'7', 55},  {u'&', 0},     {u'~', 192},      {u' ', 0},       {u';', 186},
        {u'"', 222}, {u'|', 220}, {u'}', 221}, {0x00E9, 233}, {0x00FF, 0x00FF}, {0x0430, 0x0430}};
    for (const auto& [c, code] : cases) EXPECT_EQ(SwfInputManager::CharCodeToKeyCode(c), code) << int(c);
}

TEST(KeyTablesTest, KeysBecomeUsLayoutCharacters) {
    struct Case {
        Key key;
        int32_t plain;
        int32_t shifted;
    };
    const Case cases[] = {{Key::Digit2, 50, 64},     {Key::Digit0, 48, 41},     {Key::Numpad5, 53, 53},
                          {Key::KeyA, 97, 65},       {Key::KeyZ, 122, 90},      {Key::Quote, 39, 34},
                          {Key::Backslash, 92, 124}, {Key::Equal, 61, 43},      {Key::ShiftLeft, 0, 0},
                          {Key::ArrowUp, 0, 0},      {Key::F1, 0, 0},           {Key::NumpadEnter, 13, 13},
                          {Key::Delete, 127, 127},   {Key::Backquote, 96, 126}, {Key::Digit9, 57, 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(SwfInputManager::KeyToCharCode(c.key, false), c.plain) << static_cast<int>(c.key);
        EXPECT_EQ(SwfInputManager::KeyToCharCode(c.key, true), c.shifted) << static_cast<int>(c.key);
    }
}

TEST(CursorTest, LockVisibilityAndImagesReachTheInstalledCallables) {
    std::vector<int> locks;
    InputSystem::Cursor::OnLockChanged() = [&](bool locked) { locks.push_back(locked); };
    InputSystem::Cursor::SetLockState(2);
    InputSystem::Cursor::SetLockState(2);
    InputSystem::Cursor::SetLockState(1);
    InputSystem::Cursor::SetLockState(0);
    EXPECT_EQ(locks, (std::vector<int>{0, 1, 0}));
    int visibilityCalls = 0;
    InputSystem::Cursor::OnVisibilityChanged() = [&](bool) { ++visibilityCalls; };
    InputSystem::Cursor::SetVisible(true);
    EXPECT_EQ(visibilityCalls, 0);

    std::vector<uint8_t> bytes;
    int32_t w = -1, hx = -1, hy = -1;
    InputSystem::Cursor::SetCursorImage() = [&](const uint8_t* p, int32_t width, int32_t height, int32_t x, int32_t y) {
        bytes.assign(p, p + (p ? width * height * 4 : 0));
        w = width;
        hx = x;
        hy = y;
    };
    Gfx::Texture2D texture(2, 2, 2);  // RGBA bytes
    const Gfx::Color32 blue = Gfx::MakeColor32(0, 0, 255, 255), red = Gfx::MakeColor32(255, 0, 0, 255);
    std::vector<Gfx::Color32> pixels = {blue, blue, red, red};  // bottom row first
    texture.SetPixels32(pixels);
    InputSystem::Cursor::SetCursor(&texture, {3.5f, 0.4f});
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 255);   // top row (the last texture row) is red
    EXPECT_EQ(bytes[10], 255);  // then blue
    EXPECT_EQ(hx, 4);
    EXPECT_EQ(hy, 0);
    InputSystem::Cursor::SetCursor(nullptr, {5, 5});
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(hx, 0);
    InputSystem::Cursor::SetCursorImage() = nullptr;
    InputSystem::Cursor::OnLockChanged() = nullptr;
    InputSystem::Cursor::OnVisibilityChanged() = nullptr;
}

}  // namespace
}  // namespace Veltrane

namespace Veltrane {
namespace {

using InputSystem::HostInputState;

Platform::Event HostEvent(uint8_t type, const std::string& code = "", uint8_t repeat = 0) {
    Platform::Event e;
    e.type = static_cast<Platform::EventKind>(type);
    e.code = code;
    e.repeat = repeat;
    return e;
}

TEST(HostInputStateTest, KeysButtonsAndTouchesReportEdgesOncePerUpdate) {
    HostInputState host(3);
    EXPECT_TRUE(host.mouseAvailable);
    EXPECT_FALSE(host.touchAvailable);
    HostInputState::GamepadSource none;
    host.QueueEvent(HostEvent(6, "Escape"));
    host.Update(none, 600);
    EXPECT_FALSE(host.anyKeyPressed);
    EXPECT_TRUE(host.GetKeyControl("Escape").pressed);
    host.QueueEvent(HostEvent(6, "KeyA"));
    host.Update(none, 600);
    EXPECT_TRUE(host.anyKeyPressed);
    host.QueueEvent(HostEvent(6, "KeyA", 1));
    host.Update(none, 600);
    EXPECT_FALSE(host.anyKeyPressed);  // a repeat
    EXPECT_FALSE(host.GetKeyControl("KeyA").pressed);
    EXPECT_TRUE(host.GetKeyControl("KeyA").down);
    host.QueueEvent(HostEvent(6, "KeyA"));  // already down, not a repeat
    host.Update(none, 600);
    EXPECT_TRUE(host.anyKeyPressed);
    // Losing the focus releases the key and the held button.
    Platform::Event press = HostEvent(10);
    press.x = 5;
    press.y = 100;
    host.QueueEvent(press);
    host.QueueEvent(HostEvent(3));
    host.Update(none, 600);
    EXPECT_TRUE(host.GetKeyControl("KeyA").released);
    EXPECT_TRUE(host.mouseButtons[0].pressed);
    EXPECT_TRUE(host.mouseButtons[0].released);
    EXPECT_EQ(host.mouseY, 500.0f);
    // Never-seen names read as all zero and are not added.
    const auto& unknown = host.GetKeyControl("KeyQ");
    EXPECT_EQ(unknown.down + unknown.pressed + unknown.released, 0);
    EXPECT_EQ(host.keys.count("KeyQ"), 0u);
    // A touch down and up in one update shows both edges, then goes away; a pen is a mouse.
    Platform::Event touch = HostEvent(10);
    touch.pointerKind = 1;
    host.QueueEvent(touch);
    touch.type = static_cast<Platform::EventKind>(11);
    host.QueueEvent(touch);
    host.Update(none, 600);
    ASSERT_EQ(host.touches.size(), 1u);
    EXPECT_TRUE(host.touches[0].state.pressed && host.touches[0].state.released);
    EXPECT_TRUE(host.touchAvailable);
    host.Update(none, 600);
    EXPECT_TRUE(host.touches.empty());
    Platform::Event pen = HostEvent(9);
    pen.pointerKind = 2;
    pen.x = 42;
    host.QueueEvent(pen);
    host.Update(none, 600);
    EXPECT_EQ(host.mouseX, 42.0f);
}

TEST(HostInputStateTest, ActiveGamepadFollowsTheOneInUse) {
    Platform::GamepadState pads[2];
    pads[0].connected = pads[1].connected = 1;
    HostInputState::GamepadSource source{[] { return 2; },
                                         [&](int32_t i, Platform::GamepadState& s) {
                                             s = pads[i];
                                             return true;
                                         }};
    HostInputState host(3);
    host.Update(source, 600);
    EXPECT_EQ(host.activeGamepad, 0);
    pads[1].axes[0] = 0.6f;
    host.Update(source, 600);
    EXPECT_EQ(host.activeGamepad, 1);
    EXPECT_EQ(host.activeGamepadState.axes[0], 0.6f);
    pads[1].axes[0] = 0.0f;
    host.Update(source, 600);
    EXPECT_EQ(host.activeGamepad, 1);
    pads[0].buttons[3] = 1.0f;
    host.Update(source, 600);
    EXPECT_EQ(host.activeGamepad, 0);
    pads[0].connected = 0;
    pads[0].buttons[3] = 0.0f;
    host.Update(source, 600);
    EXPECT_EQ(host.activeGamepad, 1);
}

}  // namespace
}  // namespace Veltrane
