// Owns the display objects of one test and frees them in reverse order of
// creation, so children made after their parents go first.
#pragma once

#include <vector>

#include "display/DisplayObject.h"

namespace Veltrane::DisplayTesting {

class DisplayObjectPool {
public:
    DisplayObjectPool() = default;
    DisplayObjectPool(const DisplayObjectPool&) = delete;
    DisplayObjectPool& operator=(const DisplayObjectPool&) = delete;
    ~DisplayObjectPool() {
        while (!objects_.empty()) {
            delete objects_.back();
            objects_.pop_back();
        }
    }

    template <typename T>
    T* Make() {
        objects_.push_back(nullptr);  // room first, so a full vector cannot leak the object
        T* object = new T();
        objects_.back() = object;
        return object;
    }

private:
    std::vector<Display::DisplayObject*> objects_;
};

}  // namespace Veltrane::DisplayTesting
