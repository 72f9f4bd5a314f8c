// The shell's keyboard shortcuts and the projector commands a movie sends
// with fscommand.
#include <array>

#include "base/AppServices.h"
#include "base/Char.h"
#include "base/SwfCaseMapping.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/SwfDeveloperTools.h"
#include "display/Stage.h"
#include "platform/Event.h"

namespace Veltrane::Core {

namespace {

std::u16string TrimLower(const std::u16string& text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && Char::IsWhiteSpace(text[start])) ++start;
    while (end > start && Char::IsWhiteSpace(text[end - 1])) --end;
    return Types::SwfCaseMapping::ChangeCase(text.data() + start, end - start, false);
}

struct ShortcutKey {
    const char* name;
    std::int32_t code;
};

}  // namespace

void SWFPlayer::QueueKeyEvent(const Platform::Event& event) {
    if (event.type == Platform::EventKind::KeyDown) {
        shortcutKeys.Press(event.code);
    } else if (event.type == Platform::EventKind::KeyUp) {
        shortcutKeys.Release(event.code);
    } else if (event.type == Platform::EventKind::FocusLost) {
        shortcutKeys.ReleaseAll();
    } else if (event.type == Platform::EventKind::PointerLeft) {
        pointerSeen = false;
    } else if (event.type == Platform::EventKind::Wheel) {
        pendingWheel += event.deltaY;
    } else if (event.type == Platform::EventKind::PointerDown || event.type == Platform::EventKind::PointerUp ||
               event.type == Platform::EventKind::PointerMoved) {
        pointerX = event.x;
        pointerY = event.y;
        pointerSeen = true;
        // The buttons count as keys: the right one opens the empty projector's menu, all drive menus.
        static const char* const kButtons[] = {"MouseLeft", "MouseRight", "MouseMiddle"};
        if (event.button >= 0 && event.button < 3) {
            if (event.type == Platform::EventKind::PointerDown) shortcutKeys.Press(kButtons[event.button]);
            if (event.type == Platform::EventKind::PointerUp) shortcutKeys.Release(kButtons[event.button]);
        }
    }
}

bool SWFPlayer::TakeShortcutKey(std::string_view name, std::int32_t keyCode) {
    if (!shortcutKeys.WentDown(name)) return false;
    // The movie never sees the key of a chord the shell took.
    if (reserveKey) {
        reserveKey(keyCode, true);
        reserveKey(keyCode, false);
    }
    return true;
}

void SWFPlayer::HandleFsCommand(const std::u16string& command, const std::u16string& arguments) {
    const std::u16string name = TrimLower(command);
    const std::u16string value = TrimLower(arguments);
    const bool flag = value == u"true" || value == u"1" || value == u"yes";
    if (name == u"fullscreen") {
        if (setFullScreen) setFullScreen(flag);
    } else if (name == u"allowscale") {
        if (runtime_ && runtime_->stage) {
            runtime_->stage->scaleMode = flag ? 0 : 3;
            runtime_->stage->UpdateViewTransform();
            runtime_->NotifyUserInput();
            InvalidatePresentation();
        }
    } else if (name == u"showmenu") {
        if (runtime_ && runtime_->stage) runtime_->stage->showMenu = flag ? 1 : 0;
    } else if (name == u"trapallkeys") {
        trapAllKeys = flag;
    } else if (name == u"quit") {
        quitRequested = true;
    }
    // "exec" and every other command are ignored: a movie never starts programs.
}

void SWFPlayer::PollShortcuts() {
    if (settingsRequested) OpenDefaultSettings();
    if (quitRequested) {
        quitRequested = false;
        AppServices::Quit();
        return;
    }
    if (trapAllKeys || !runtime_) return;
    const bool command = shortcutKeys.IsDown("ControlLeft") || shortcutKeys.IsDown("ControlRight");
    const bool alt = shortcutKeys.IsDown("AltLeft") || shortcutKeys.IsDown("AltRight");
    if (!command || alt) return;
    const bool shift = shortcutKeys.IsDown("ShiftLeft") || shortcutKeys.IsDown("ShiftRight");
    auto any = [this](std::initializer_list<ShortcutKey> keys) {
        for (const ShortcutKey& key : keys) {
            if (TakeShortcutKey(key.name, key.code)) return true;
        }
        return false;
    };
    if (shift) {
        if (developerTools && any({{"KeyO", 79}})) {
            SetDeveloperOutputShown(!developerTools->shown);
        } else if (developerTools && any({{"KeyI", 73}})) {
            developerTools->inspector = !developerTools->inspector;
        } else if (developerTools && any({{"KeyP", 80}})) {
            SetDeveloperPause(!developerPaused);
        } else if (developerTools && any({{"KeyN", 78}})) {
            StepDeveloperFrame();
        } else if (any({{"KeyS", 83}})) {
            TakeScreenshot();
        } else if (any({{"KeyR", 82}})) {
            ToolsMessage("Video recording is not available in this build");
        } else if (any({{"ArrowRight", 39}, {"ArrowUp", 38}})) {
            StepPlaybackSpeed(1);
        } else if (any({{"ArrowLeft", 37}, {"ArrowDown", 40}})) {
            StepPlaybackSpeed(-1);
        } else if (any({{"Digit0", 48}, {"Numpad0", 96}})) {
            SetPlaybackSpeed(1.0);
        }
        return;
    }
    if (any({{"KeyF", 70}})) {
        if (setFullScreen) setFullScreen(!(isFullScreen && isFullScreen()));
    } else if (any({{"Enter", 13}, {"NumpadEnter", 13}})) {
        runtime_->RunPlayerCommand("play");
    } else if (any({{"KeyR", 82}})) {
        runtime_->RunPlayerCommand("rewind");
    } else if (any({{"Equal", 187}, {"NumpadAdd", 107}})) {
        runtime_->RunPlayerCommand("zoomIn");
    } else if (any({{"Minus", 189}, {"NumpadSubtract", 109}})) {
        runtime_->RunPlayerCommand("zoomOut");
    } else if (any({{"Digit1", 49}, {"Digit3", 51}})) {
        runtime_->RunPlayerCommand("showAll");
    } else if (any({{"KeyP", 80}})) {
        runtime_->RunPlayerCommand("print");
    } else if (any({{"KeyW", 87}}) || any({{"KeyQ", 81}})) {
        AppServices::Quit();
        return;
    }
    // Zoom and rewind change the picture.
    InvalidatePresentation();
}

}  // namespace Veltrane::Core
