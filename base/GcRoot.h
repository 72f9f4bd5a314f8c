// Strong reference to a collected object.
#pragma once

#include <cstddef>
#include <utility>

#include "base/GcHeap.h"

namespace Veltrane {

// Pins its object while it holds it. Holders that share one reference keep
// the GcRoot inside a shared pointer.
template <class T>
class GcRoot {
public:
    GcRoot() noexcept = default;
    GcRoot(std::nullptr_t) noexcept {}
    explicit GcRoot(T* object) : pointer(object) { GcHeap::Instance().Pin(pointer); }
    GcRoot(const GcRoot& other) : pointer(other.pointer) { GcHeap::Instance().Pin(pointer); }
    GcRoot(GcRoot&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    ~GcRoot() { Reset(); }

    GcRoot& operator=(const GcRoot& other) {
        if (this != &other) Reset(other.pointer);
        return *this;
    }
    GcRoot& operator=(GcRoot&& other) noexcept {
        if (this != &other) {
            Reset();
            pointer = std::exchange(other.pointer, nullptr);
        }
        return *this;
    }

    // Pins the new object before releasing the old one.
    void Reset(T* object = nullptr) {
        if (object != nullptr) GcHeap::Instance().Pin(object);
        T* old = std::exchange(pointer, object);
        if (old != nullptr) GcHeap::Instance().Unpin(old);
    }

    T* Get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    T& operator*() const noexcept { return *pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }

private:
    T* pointer = nullptr;
};

}  // namespace Veltrane
