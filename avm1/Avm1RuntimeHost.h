// What the ActionScript 1/2 context needs of the movie runtime beyond its
// host callbacks. The runtime library (core) implements it and stores itself
// in Avm1Context::host when it sets the context up; until then the context
// answers every request as not taken.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Object;

class Avm1RuntimeHost {
public:
    virtual ~Avm1RuntimeHost() = default;
    // The clip's movie has left the display list for good (pruning).
    virtual bool IsOnDisplayList(Display::DisplayObject* object) = 0;
    // The stage clip at a level, or null (levels of the runtime's stage).
    virtual Display::MovieClip* LevelClip(int32_t level) = 0;
    // Navigation and FS commands nobody in the context took.
    virtual bool Navigate(const std::u16string& url, const std::u16string& target) = 0;
    // A GET of a text file (a style sheet) through the runtime's transport,
    // the URL resolved against the clip's movie; the completion runs later on
    // the script thread, never after the machine shut down. `keepAlive` lives
    // until then. False when the request was not taken.
    using TextCompletion = std::function<void(bool success, const std::shared_ptr<std::vector<uint8_t>>& bytes)>;
    virtual bool LoadText(const std::u16string&, Display::MovieClip*, Avm1Object*, TextCompletion) { return false; }
};

}  // namespace Veltrane::Avm1
