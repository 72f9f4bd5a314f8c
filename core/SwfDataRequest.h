// One request of ActionScript 1/2 data (loadMovie, loadVariables and the
// like) as the runtime's transport serves it: local files and http(s) through
// the platform's transfers. Results come back on the runtime's thread, through
// its network-result queue, never during the call that queued the request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Veltrane::Display {
class MovieClip;
}

namespace Veltrane::Platform {
class HttpTransfer;
}

namespace Veltrane::Core {

struct SwfDataResult {
    bool success = false;
    std::shared_ptr<std::vector<std::uint8_t>> data;
    // The size the server announced (-1: none).
    std::int64_t bytesTotal = -1;
    std::string error;
};

struct SwfDataRequest {
    std::u16string url;
    bool post = false;
    std::shared_ptr<std::vector<std::uint8_t>> body;
    std::u16string contentType;
    std::vector<std::pair<std::u16string, std::u16string>> headers;
    // Relative URLs resolve against this clip's movie (the main movie's URL without one).
    Display::MovieClip* baseClip = nullptr;
    // 1: a movie load.
    std::int32_t kind = 0;
    // Runtime thread; once, and never after Cancel.
    std::function<void(const SwfDataResult&)> onComplete;
    // Runtime thread; may be empty.
    std::function<void(std::int64_t loaded, std::int64_t total)> onProgress;
};

// What a queued request can still be asked: cancel it. Any thread.
class SwfDataTransfer {
public:
    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }

private:
    friend class SwfRuntime;
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::shared_ptr<Platform::HttpTransfer> http_;
};

// The largest response a script load keeps; bigger ones fail without growing further.
inline constexpr std::uint64_t kMaxDataResponseBytes = 512ull * 1024 * 1024;

}  // namespace Veltrane::Core
