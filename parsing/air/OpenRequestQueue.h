// Paths the platform asks the player to open (files handed to a running
// player). Taking moves the whole queue out at once.
#pragma once

#include <optional>
#include <string>

namespace Veltrane::Parsing {

class OpenRequestQueue {
public:
    // Nothing is taken from the queue while this answers false.
    static bool HasPending();
    static void Enqueue(const std::string& path);
    // The first queued path that names an openable movie, package, projector
    // or bundle that exists; the rest of the queue is dropped. When none
    // qualifies, rejected holds the file name of the first queued path.
    static std::optional<std::string> TakeNext(std::string& rejected);
};

}  // namespace Veltrane::Parsing
