// The player's context menu: the movie's custom items, the text, clipboard or
// zoom items, the shell's items, then "Settings..." and "About". Chosen items
// run at the runtime's next tick.
#include <algorithm>
#include <array>
#include <exception>

#include "base/Char.h"
#include "base/Exception.h"
#include "base/SwfCaseMapping.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/ISwfInputManager.h"
#include "core/SwfContextMenu.h"
#include "core/SwfRuntime.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "platform/Wallpaper.h"

namespace Veltrane::Core {

namespace {

bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
    return Types::SwfCaseMapping::EqualsIgnoreCase(a.data(), a.size(), b.data(), b.size());
}

const std::array<const char16_t*, 27> kReservedCaptions = {
    u"Save",       u"Zoom In",  u"Zoom Out",
    u"100%",       u"Show All", u"Quality",
    u"Play",       u"Loop",     u"Rewind",
    u"Forward",    u"Back",     u"Movie not loaded",
    u"About",      u"Print",    u"Show Redraw Regions",
    u"Debugger",   u"Undo",     u"Cut",
    u"Copy",       u"Paste",    u"Delete",
    u"Select All", u"Open",     u"Open in new window",
    u"Copy link",  u"Settings", u"Global Settings",
};

const std::array<const char16_t*, 3> kReservedWords = {u"Adobe", u"Macromedia", u"Vuvud Ariruv"};

std::u16string Upper(const std::u16string& text) {
    return Types::SwfCaseMapping::ChangeCase(text.data(), text.size(), true);
}

}  // namespace

std::optional<std::u16string> SwfRuntime::AcceptContextMenuCaption(const std::u16string& raw,
                                                                   std::vector<std::u16string>& seen) {
    std::size_t first = 0;
    std::size_t last = raw.size();
    while (first < last && Char::IsWhiteSpace(raw[first])) ++first;
    while (last > first && Char::IsWhiteSpace(raw[last - 1])) --last;
    if (first == last) return std::nullopt;
    const std::u16string caption = CutAtCodePoint(raw.substr(first, last - first), kMaxMenuCaptionUnits);
    if (caption.empty()) return std::nullopt;
    for (const char16_t* reserved : kReservedCaptions) {
        if (EqualsIgnoringCase(caption, reserved)) return std::nullopt;
    }
    const std::u16string upper = Upper(caption);
    for (const char16_t* word : kReservedWords) {
        if (upper.find(Upper(word)) != std::u16string::npos) return std::nullopt;
    }
    for (const std::u16string& other : seen) {
        if (EqualsIgnoringCase(caption, other)) return std::nullopt;
    }
    seen.push_back(caption);
    return caption;
}

bool SwfRuntime::ShowContextMenu(Display::DisplayObject* target) {
    if (ContextMenuOpened.HandlerCount() == 0 || openMenu || stage == nullptr || rootClip == nullptr) return false;
    auto menu = std::make_shared<SwfContextMenu>();
    try {
        if (!contextMenuSettingsOnly) {
            if (!scriptMachines || (!scriptMachines->HasAvm1() && !scriptMachines->HasAvm2())) return false;
            SwfScriptMenuPart part;
            scriptMachines->CollectContextMenu(*this, target, part);
            std::vector<std::u16string> seen;
            for (const SwfScriptMenuPart::CustomItem& item : part.customItems) {
                if (menu->items.size() >= kMaxCustomMenuItems) break;
                if (std::optional<std::u16string> caption = AcceptContextMenuCaption(item.caption, seen))
                    menu->AddItem(*caption, item.action, item.enabled, item.separatorBefore);
            }
            const bool separator = !menu->items.empty();
            auto* field = dynamic_cast<Display::TextFieldObject*>(target);
            if (field != nullptr && (field->selectable || field->isInput)) {
                AddTextMenuItems(*menu, field, separator);
            } else if (part.hasMenuObject && part.clipboardMenu) {
                static const std::array<std::pair<const char16_t*, const char16_t*>, 5> kClipboard = {
                    {{u"Cut", u"cut"},
                     {u"Copy", u"copy"},
                     {u"Paste", u"paste"},
                     {u"Delete", u"clear"},
                     {u"Select All", u"selectAll"}}};
                for (std::size_t i = 0; i < kClipboard.size(); ++i) {
                    const std::u16string event = kClipboard[i].second;
                    const bool enabled = part.clipboardItem && part.clipboardItem(event);
                    auto dispatch = part.dispatchClipboard;
                    menu->AddItem(
                        kClipboard[i].first,
                        [dispatch, event] {
                            if (dispatch) dispatch(event);
                        },
                        enabled, i == 0 && separator);
                }
            } else {
                AddPlayerItems(*menu, separator, part.builtIn);
            }
        }
        AddSettingsItems(*menu);
    } catch (const std::exception& e) {
        if (diagnostics)
            diagnostics->Error(SwfDiagnosticCategories::Input, std::string("Context menu could not be built: ") +
                                                                   Exception::TypeNameOf(e) + ": " + e.what());
        return false;
    }
    if (menu->items.empty()) return false;
    menu->owner = this;
    menu->position = inputManager ? inputManager->PointerPosition() : Types::Vector2{};
    menu->closed = [this](SwfContextMenu& closedMenu) { OnContextMenuClosed(closedMenu); };
    openMenu = menu;
    if (blockMovieInput) blockMovieInput(true);
    NotifyUserInput();
    ContextMenuOpened.Invoke(menu);
    return true;
}

void SwfRuntime::OnContextMenuClosed(SwfContextMenu& menu) {
    if (!openMenu || openMenu.get() != &menu) return;
    std::shared_ptr<SwfContextMenu> closed = std::move(openMenu);
    openMenu.reset();
    if (blockMovieInput) blockMovieInput(false);
    NotifyUserInput();
    ContextMenuClosed.Invoke(closed);
}

void SwfRuntime::AddTextMenuItems(SwfContextMenu& menu, Display::TextFieldObject* field, bool separator) {
    const TextSelection s = GetTextFieldSelection(field);
    const bool copyAllowed = s.begin != s.end && !field->password;
    const bool editable = field->isInput;
    const std::string clipboard = getClipboardText ? getClipboardText() : std::string();
    bool first = true;
    auto add = [&](const char16_t* caption, bool enabled, const char* command, const char16_t* event) {
        const std::string name = command;
        const std::u16string type = event;
        menu.AddItem(
            caption,
            [this, field, name, type] {
                // ActionScript 3 listeners may take the command over.
                if (scriptMachines && scriptMachines->HasAvm2() && scriptMachines->DispatchClipboardEvent(type, *field))
                    return;
                RunContextMenuTextCommand(field, name);
            },
            enabled, first && separator);
        first = false;
    };
    if (editable) add(u"Cut", copyAllowed, "Cut", u"cut");
    add(u"Copy", copyAllowed, "Copy", u"copy");
    if (editable) {
        add(u"Paste", !clipboard.empty(), "Paste", u"paste");
        add(u"Delete", s.begin != s.end, "Delete", u"clear");
    }
    add(u"Select All", !field->text.empty(), "SelectAll", u"selectAll");
}

void SwfRuntime::RunContextMenuTextCommand(Display::TextFieldObject* field, const std::string& command) {
    if (field == nullptr || field->GetStage() == nullptr) return;
    const TextSelection s = GetTextFieldSelection(field);
    const bool editable = field->isInput;
    if (command == "Copy" || command == "Cut") {
        if (s.begin == s.end || field->password) return;
        const std::size_t end = std::min(static_cast<std::size_t>(s.end), field->text.size());
        if (setClipboardText)
            setClipboardText(TextEncoding::Utf16ToUtf8(
                field->text.substr(static_cast<std::size_t>(s.begin), end - static_cast<std::size_t>(s.begin))));
        if (command == "Cut" && editable) InsertTextIntoField(field, u"", false, false);
    } else if (command == "Paste") {
        if (editable)
            InsertTextIntoField(field, TextEncoding::Utf8ToUtf16(getClipboardText ? getClipboardText() : std::string()),
                                true, true);
    } else if (command == "Delete") {
        if (editable && s.begin != s.end) InsertTextIntoField(field, u"", false, false);
    } else if (command == "SelectAll") {
        SetTextFieldSelection(field, 0, static_cast<std::int32_t>(field->text.size()));
    }
    NotifyUserInput();
}

void SwfRuntime::AddPlayerItems(SwfContextMenu& menu, bool separator,
                                const std::function<bool(const std::u16string&)>& builtIn) {
    if (stage != nullptr && stage->showMenu == 0) return;
    if (builtIn && !builtIn(u"zoom")) return;
    const float zoom = stage != nullptr ? stage->zoom : 1.0f;
    const Types::Vector2 anchor = inputManager ? inputManager->PointerPosition() : Types::Vector2{};
    const bool separate = separator && !menu.items.empty();
    menu.AddItem(
        u"Zoom In",
        [this, anchor] {
            if (stage == nullptr) throw NullReferenceException("Object reference not set to an instance of an object.");
            ZoomStageAt(stage->zoom * 2.0f, anchor);
        },
        true, separate);
    menu.AddItem(
        u"Zoom Out",
        [this, anchor] {
            if (stage == nullptr) throw NullReferenceException("Object reference not set to an instance of an object.");
            ZoomStageAt(stage->zoom * 0.5f, anchor);
        },
        zoom > 1.0f);
    menu.AddItem(
        u"Show All",
        [this, anchor] {
            if (stage != nullptr) ZoomStageAt(1.0f, anchor);
        },
        zoom > 1.0f);
}

void SwfRuntime::AddSettingsItems(SwfContextMenu& menu) {
    if (shellMenuItems) shellMenuItems(menu);
    const bool settings = SettingsPanelRequested.HandlerCount() > 0 || SettingsRequested.HandlerCount() > 0;
    menu.AddItem(
        u"Settings...",
        [this] {
            if (SettingsRequested.HandlerCount() > 0)
                SettingsRequested.Invoke();
            else
                RaiseShowSettings(u"default");
        },
        settings, !menu.items.empty());
    menu.AddItem(
        u"About " + TextEncoding::Utf8ToUtf16(Platform::ProductName()),
        [this] {
            if (openAboutPage && !recordPlaying) openAboutPage();
        },
        static_cast<bool>(openAboutPage));
}

void SwfRuntime::RaiseShowSettings(const std::u16string& panel) {
    SettingsPanelRequested.Invoke(panel.empty() ? std::u16string(u"default") : panel);
}

}  // namespace Veltrane::Core
