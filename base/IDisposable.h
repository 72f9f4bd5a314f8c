// Objects that release their resources on request, ahead of their destruction.
#pragma once

namespace Veltrane {

class IDisposable {
public:
    virtual ~IDisposable() = default;
    // Releases what the object holds; calling it again does nothing.
    virtual void Dispose() = 0;
};

}  // namespace Veltrane
