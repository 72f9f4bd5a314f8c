#pragma once

// The keys the shell's shortcuts look at: which code names ("KeyS",
// "ControlLeft") are held, and which went down during the current tick.
// Fed with the host's key events between ticks.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Veltrane::Core {

class ShortcutKeys {
public:
    void Press(const std::string& codeName);
    void Release(const std::string& codeName);
    // Keys let go all at once (the window lost the focus).
    void ReleaseAll();
    // Starts a tick: the presses since the last tick become this tick's.
    void BeginTick();

    bool IsDown(std::string_view codeName) const;
    // Held right now: a key let go during this tick no longer counts.
    bool IsHeldNow(std::string_view codeName) const;
    // Went down since the tick before (a press and release within one tick counts).
    bool WentDown(std::string_view codeName) const;
    // Went up since the tick before.
    bool WentUp(std::string_view codeName) const;

private:
    std::unordered_set<std::string> down_;
    std::unordered_set<std::string> pendingPresses_;
    std::unordered_set<std::string> presses_;
    // Released since the last tick, still counted as held for this one tick.
    std::vector<std::string> pendingReleases_;
    std::unordered_set<std::string> heldForTick_;
};

}  // namespace Veltrane::Core
