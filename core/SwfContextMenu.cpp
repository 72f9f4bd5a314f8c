#include "core/SwfContextMenu.h"

#include "core/SwfRuntime.h"

namespace Veltrane::Core {

SwfContextMenu::Item& SwfContextMenu::AddItem(std::u16string caption, std::function<void()> action, bool enabled,
                                              bool separatorBefore, bool checked) {
    auto item = std::make_shared<Item>();
    item->caption = std::move(caption);
    item->action = std::move(action);
    item->enabled = enabled;
    item->separatorBefore = separatorBefore;
    item->checked = checked;
    items.push_back(item);
    return *item;
}

void SwfContextMenu::Choose(std::size_t index) {
    if (done) return;
    done = true;
    if (index < items.size() && items[index]->enabled && items[index]->action) {
        if (owner != nullptr)
            owner->QueueContextMenuAction(items[index]->action);
        else
            items[index]->action();
    }
    if (closed) closed(*this);
}

void SwfContextMenu::Select(const std::shared_ptr<Item>& item) {
    if (done) return;
    done = true;
    if (item && item->enabled && item->action) {
        if (owner != nullptr)
            owner->QueueContextMenuAction(item->action);
        else
            item->action();
    }
    if (closed) closed(*this);
}

void SwfContextMenu::Dismiss() {
    if (done) return;
    done = true;
    if (closed) closed(*this);
}

}  // namespace Veltrane::Core
