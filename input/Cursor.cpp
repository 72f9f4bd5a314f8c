#include "input/Cursor.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/Texture2D.h"

namespace Veltrane::InputSystem {

namespace {

struct CursorState {
    int32_t lockState = 0;
    bool visible = true;
    std::function<void(bool)> onLockChanged;
    std::function<void(bool)> onVisibilityChanged;
    std::function<void(const uint8_t*, int32_t, int32_t, int32_t, int32_t)> setCursorImage;
};

CursorState& State() {
    static CursorState state;
    return state;
}

}  // namespace

int32_t Cursor::GetLockState() { return State().lockState; }

void Cursor::SetLockState(int32_t state) {
    CursorState& s = State();
    if (s.lockState == state) return;
    s.lockState = state;
    if (s.onLockChanged) s.onLockChanged(state == 1);
}

bool Cursor::IsVisible() { return State().visible; }

void Cursor::SetVisible(bool visible) {
    CursorState& s = State();
    if (s.visible == visible) return;
    s.visible = visible;
    if (s.onVisibilityChanged) s.onVisibilityChanged(visible);
}

void Cursor::SetCursor(const Gfx::Texture2D* texture, Types::Vector2 hotspot) {
    auto& set = State().setCursorImage;
    if (!set) return;
    if (!texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) {
        set(nullptr, 0, 0, 0, 0);
        return;
    }
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    const std::vector<Gfx::Color32> pixels = texture->GetPixels32();
    const auto count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels.size() < count) return;
    // Texture rows run bottom-up; the platform wants them top-down.
    std::vector<uint8_t> buffer(count * 4);
    for (int32_t row = 0; row < height; ++row) {
        const Gfx::Color32* source = pixels.data() + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width);
        uint8_t* target = buffer.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
        for (int32_t x = 0; x < width; ++x) {
            // Packed as R in the low byte up to A in the high byte.
            for (int32_t c = 0; c < 4; ++c) target[x * 4 + c] = static_cast<uint8_t>(source[x] >> (8 * c));
        }
    }
    set(buffer.data(), width, height, static_cast<int32_t>(std::lround(hotspot.x)),
        static_cast<int32_t>(std::lround(hotspot.y)));
}

std::function<void(bool)>& Cursor::OnLockChanged() { return State().onLockChanged; }
std::function<void(bool)>& Cursor::OnVisibilityChanged() { return State().onVisibilityChanged; }
std::function<void(const uint8_t*, int32_t, int32_t, int32_t, int32_t)>& Cursor::SetCursorImage() {
    return State().setCursorImage;
}

}  // namespace Veltrane::InputSystem
