// A context menu as the runtime builds it and the shell shows it: ordered
// items with captions and actions. Choosing an item of a runtime's menu queues
// its action in that runtime; the action runs at the runtime's next tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Matrix2D.h"

namespace Veltrane::Core {

class SwfRuntime;

class SwfContextMenu {
public:
    struct Item {
        std::u16string caption;
        bool enabled = true;
        bool separatorBefore = false;
        bool checked = false;
        std::function<void()> action;
        // The key chord the item names ("Ctrl+Shift+S"); the menu does not react to keys itself.
        std::u16string shortcut;
        // Entries shown when the item is entered; an item with entries has no action.
        std::vector<std::shared_ptr<Item>> submenu;
    };

    Item& AddItem(std::u16string caption, std::function<void()> action, bool enabled = true,
                  bool separatorBefore = false, bool checked = false);
    // The shell's side: both do nothing on a menu that is done.
    void Choose(std::size_t index);
    // Chooses an entry at any depth (a submenu's too); a null, disabled or action-less one only closes.
    void Select(const std::shared_ptr<Item>& item);
    void Dismiss();

    std::vector<std::shared_ptr<Item>> items;
    Types::Vector2 position;
    SwfRuntime* owner = nullptr;
    bool done = false;
    // The menu reports back to its owner through this (set by the owner).
    std::function<void(SwfContextMenu&)> closed;
};

// What a script machine contributes to a menu: the movie's custom items
// (captions not yet checked) and its wishes for the player items.
struct SwfScriptMenuPart {
    struct CustomItem {
        std::u16string caption;
        bool enabled = true;
        bool separatorBefore = false;
        std::function<void()> action;
    };
    bool hasMenuObject = false;
    std::vector<CustomItem> customItems;
    bool clipboardMenu = false;
    // Built-in item test by name ("zoom"); empty allows all.
    std::function<bool(const std::u16string&)> builtIn;
    // Clipboard items enabled by event name (cut, copy, paste, clear, selectAll).
    std::function<bool(const std::u16string&)> clipboardItem;
    // Dispatches a clipboard event; true when a listener prevented the default.
    std::function<bool(const std::u16string&)> dispatchClipboard;
};

}  // namespace Veltrane::Core
