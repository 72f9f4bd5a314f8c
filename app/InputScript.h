// Replays a small script of key, pointer, drop and quit actions at fixed times
// after start-up, for automated runs. The script comes from
// VELTRANE_INPUT_SCRIPT ("@path" names a file, anything else is the script):
// statements "time:verb:fields" split by ";", CR or LF, blanks dropped.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/Event.h"

namespace Veltrane {

struct ScriptEvent {
    double time = 0.0;  // seconds after the application's start
    Platform::Event event;
};

class InputScript {
public:
    // Parses script text; malformed statements are skipped, numbers that do not
    // parse count as 0. The entries come out in time order (stable).
    static std::vector<ScriptEvent> Parse(const std::string& text);

    // The script text the variable's value names: the value itself, or the
    // whole file after "@" (empty when it cannot be read).
    static std::string ReadSource(const std::string& value);

    explicit InputScript(std::vector<ScriptEvent> entries) : entries_(std::move(entries)) {}

    // The entries due at `elapsed`, in order; each is handed out once.
    template <typename Deliver>
    void DeliverDue(double elapsed, Deliver&& deliver) {
        while (next_ < entries_.size() && entries_[next_].time <= elapsed) {
            const size_t index = next_++;
            deliver(entries_[index].event);
        }
    }

    size_t Size() const { return entries_.size(); }
    bool Exhausted() const { return next_ >= entries_.size(); }

private:
    std::vector<ScriptEvent> entries_;
    size_t next_ = 0;
};

// Key code of a key name as scripts write them ("KeyA", "Digit1", "F5", "Space"), 0 when unknown.
int KeyCodeOfScriptName(const std::string& name);

}  // namespace Veltrane
