// The system mouse cursor: lock state, visibility and custom images, handed to the
// platform through optional callables. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "base/Matrix2D.h"

namespace Veltrane::Gfx {
class Texture2D;
}

namespace Veltrane::InputSystem {

class Cursor {
public:
    static int32_t GetLockState();
    // 1 is locked, 0 not; other values are stored as given and reported as not locked.
    static void SetLockState(int32_t state);
    static bool IsVisible();
    static void SetVisible(bool visible);
    // A null or empty texture goes back to the default cursor.
    static void SetCursor(const Gfx::Texture2D* texture, Types::Vector2 hotspot);

    static std::function<void(bool)>& OnLockChanged();
    static std::function<void(bool)>& OnVisibilityChanged();
    // Pixels are RGBA rows from the top; null with zero sizes for the default cursor.
    static std::function<void(const uint8_t*, int32_t, int32_t, int32_t, int32_t)>& SetCursorImage();
};

}  // namespace Veltrane::InputSystem
