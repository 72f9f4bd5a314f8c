#include "core/shell/ShortcutKeys.h"

namespace Veltrane::Core {

void ShortcutKeys::Press(const std::string& codeName) {
    if (codeName.empty()) return;
    // A repeat of a held key is not a new press.
    if (down_.insert(codeName).second) pendingPresses_.insert(codeName);
}

void ShortcutKeys::Release(const std::string& codeName) {
    if (down_.erase(codeName) == 0) return;
    // A chord pressed and let go between two ticks still counts once.
    pendingReleases_.push_back(codeName);
}

void ShortcutKeys::ReleaseAll() {
    down_.clear();
    pendingPresses_.clear();
    pendingReleases_.clear();
    presses_.clear();
    heldForTick_.clear();
}

void ShortcutKeys::BeginTick() {
    presses_.swap(pendingPresses_);
    pendingPresses_.clear();
    heldForTick_.clear();
    for (const std::string& key : pendingReleases_) heldForTick_.insert(key);
    pendingReleases_.clear();
}

bool ShortcutKeys::IsDown(std::string_view codeName) const {
    const std::string key(codeName);
    return down_.count(key) != 0 || heldForTick_.count(key) != 0;
}

bool ShortcutKeys::IsHeldNow(std::string_view codeName) const { return down_.count(std::string(codeName)) != 0; }

bool ShortcutKeys::WentDown(std::string_view codeName) const { return presses_.count(std::string(codeName)) != 0; }

bool ShortcutKeys::WentUp(std::string_view codeName) const { return heldForTick_.count(std::string(codeName)) != 0; }

}  // namespace Veltrane::Core
