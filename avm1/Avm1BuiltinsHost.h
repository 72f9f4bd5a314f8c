// What the core builtins (System, global functions, the policy-file and
// sandbox queries) need of the movie runtime and the platform. The runtime
// fills one per context (Avm1Context::builtinsHost); every member may be
// empty and each caller has the answer it gives without one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Object;

// Sandbox kinds a runtime reports for a movie; other values read as
// localWithFile.
enum class Avm1SandboxType : int32_t { Remote = 0, LocalWithFile = 1, LocalWithNetwork = 2, LocalTrusted = 3 };

struct Avm1PolicyFileRequest {
    std::u16string url;
    std::u16string baseUrl;
    Display::DisplayObject* requester = nullptr;
};

// One load of loadMovieNum, handed to the runtime's movie load queue.
struct Avm1MovieLoadRequest {
    Display::MovieClip* target = nullptr;
    std::u16string url;
    std::u16string requestUrl;
    bool post = false;
    std::vector<uint8_t> body;
    std::u16string contentType;
};

// One loadVariables: URL-encoded pairs for |target|, then the clip's Data event
// when |target| is the clip's own object.
struct Avm1VariablesLoadRequest {
    Display::MovieClip* clip = nullptr;
    Avm1Object* target = nullptr;
    std::u16string requestUrl;
    bool post = false;
    std::vector<uint8_t> body;
    std::u16string contentType;
};

struct Avm1BuiltinsHost {
    // trace(): the movie's trace output (the runtime applies its limits).
    std::function<void(const std::u16string&)> trace;
    // updateAfterEvent().
    std::function<void()> updateAfterEvent;
    // System.showSettings panel names: "privacy", "localStorage", ...
    std::function<void(const std::u16string&)> showSettings;
    // Puts UTF-8 text on the clipboard.
    std::function<void(const std::string&)> setClipboard;
    // True while script runs because of a user's click or key press. Without
    // it, script cannot write the clipboard.
    std::function<bool()> userGestureActive;
    std::function<std::optional<Avm1SandboxType>(Display::DisplayObject*)> sandboxType;
    std::function<std::optional<std::u16string>(Display::DisplayObject*)> movieUrl;
    // True when the runtime accepted the policy file.
    std::function<bool(const Avm1PolicyFileRequest&)> loadPolicyFile;
    std::function<void(const Avm1MovieLoadRequest&)> startMovieLoad;
    std::function<void(const Avm1VariablesLoadRequest&)> loadVariables;
    // Stops the loads running or queued for a clip.
    std::function<void(Display::MovieClip*)> cancelMovieLoads;
    // Makes the empty clip of a level; null when the stage cannot take one.
    std::function<Display::MovieClip*(int32_t)> createLevelClip;
    // The screen in pixels (width, height); 0 x 0 without a host.
    std::function<std::pair<int32_t, int32_t>()> screenSize;
    // The capability override of the screen size, when the settings give one.
    std::optional<std::pair<int32_t, int32_t>> screenSizeOverride;
    // The locale of the capability services.
    std::string cultureName = "en-US";
    bool audioSupported = true;
    bool debugger = false;
    // The external-player mode of the process (PT=External).
    bool externalPlayer = false;
    // The process's physical footprint; GetProcessFootprintCached when empty.
    std::function<int64_t()> footprint;
};

}  // namespace Veltrane::Avm1
