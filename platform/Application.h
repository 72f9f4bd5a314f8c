// The application interface that the process entry drives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Event.h"

namespace Veltrane::Platform {

class Host;

class Application {
public:
    virtual ~Application() = default;
    // True when the application is ready to run frames.
    virtual bool Initialize(Host& host, const std::vector<std::string>& args) = 0;
    // Main thread; the record is not kept after the call.
    virtual void HandleEvent(const Event& event) = 0;
    // Updates and draws one frame into the current OpenGL context.
    virtual void Frame() = 0;
    // Called after every buffer swap; returns nanoseconds that callers ignore.
    virtual int64_t NextFrameDelay() = 0;
    // Audio thread: fills exactly frameCount interleaved stereo float frames.
    virtual void FillAudio(float* samples, int32_t frameCount) = 0;
    virtual void Reserved() {}
    // Called exactly once before the object is deleted.
    virtual void Shutdown() = 0;
};

}  // namespace Veltrane::Platform
