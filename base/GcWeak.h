// Weak reference to a collected object.
#pragma once

#include <cstddef>

#include "base/GcHeap.h"

namespace Veltrane {

// A pointer slot that the collector sets to null when its target dies. While
// it holds a target the heap knows the slot's address, so the slot must not
// move: keep it inside a heap object or a shared pointer (copies register
// their own address).
template <class T>
class GcWeak {
public:
    GcWeak() noexcept = default;
    explicit GcWeak(T* target) { Assign(target); }
    GcWeak(const GcWeak& other) { Assign(other.Get()); }
    GcWeak& operator=(const GcWeak& other) {
        Assign(other.Get());
        return *this;
    }
    ~GcWeak() { Assign(nullptr); }

    void Assign(T* target) {
        GcObject* object = target;
        if (object == slot) return;
        GcHeap::Instance().AssignWeakSlot(&slot, object);
    }

    // The target, or null once it died.
    T* Get() const noexcept { return static_cast<T*>(slot); }

private:
    // Kept as the base pointer: the collector writes null through it.
    GcObject* slot = nullptr;
};

}  // namespace Veltrane
