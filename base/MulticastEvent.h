#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace Veltrane {

// An event with subscription ids. The handler list is copy-on-write: a raise
// walks the list it started with, so handlers may subscribe or unsubscribe
// during it (the change applies from the next raise). One thread at a time.
template <typename... Args>
class MulticastEvent {
public:
    using Handler = std::function<void(Args...)>;
    struct Entry {
        std::int32_t id;
        Handler handler;
    };

    // Returns the subscription id, or 0 (and changes nothing) for an empty handler.
    std::int32_t Add(Handler handler) {
        if (!handler) return 0;
        auto list = std::make_shared<std::vector<Entry>>();
        if (handlers_) {
            list->reserve(handlers_->size() + 1);
            *list = *handlers_;
        }
        const std::int32_t id = nextId_;
        list->push_back(Entry{id, std::move(handler)});
        handlers_ = std::move(list);
        // Ids stay positive; 0 means "not subscribed".
        nextId_ = nextId_ == std::numeric_limits<std::int32_t>::max() ? 1 : nextId_ + 1;
        return id;
    }

    // Removes the first entry with the id; false when there is none.
    bool Remove(std::int32_t id) {
        if (id == 0 || !handlers_) return false;
        const std::vector<Entry>& current = *handlers_;
        std::size_t index = 0;
        while (index < current.size() && current[index].id != id) ++index;
        if (index == current.size()) return false;
        if (current.size() == 1) {
            handlers_.reset();
            return true;
        }
        auto list = std::make_shared<std::vector<Entry>>();
        list->reserve(current.size() - 1);
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (i != index) list->push_back(current[i]);
        }
        handlers_ = std::move(list);
        return true;
    }

    // Calls every handler subscribed when the raise starts, in subscription order.
    template <typename... CallArgs>
    void Invoke(CallArgs&&... args) const {
        const std::shared_ptr<const std::vector<Entry>> list = handlers_;
        if (!list) return;
        for (const Entry& entry : *list) entry.handler(args...);
    }
    template <typename... CallArgs>
    void operator()(CallArgs&&... args) const {
        Invoke(std::forward<CallArgs>(args)...);
    }

    bool HasHandlers() const noexcept { return handlers_ != nullptr; }
    std::size_t HandlerCount() const noexcept { return handlers_ ? handlers_->size() : 0; }
    void Clear() noexcept { handlers_.reset(); }

private:
    std::shared_ptr<const std::vector<Entry>> handlers_;
    std::int32_t nextId_ = 1;
};

}  // namespace Veltrane
