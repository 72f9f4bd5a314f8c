#include "display/BitmapObject.h"

#include <cmath>
#include <limits>

#include "base/GcHeap.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/Texture2D.h"
#include "tags/SwfBitmapCharacter.h"

namespace Veltrane::Display {

BitmapObject::BitmapObject() = default;

BitmapObject::~BitmapObject() = default;

BitmapObject* BitmapObject::Create() { return GcNew<BitmapObject>(); }

const char* BitmapObject::GetClassName() const { return "BitmapObject"; }

TwipsRect BitmapObject::GetLocalBounds() {
    std::int64_t w = 0;
    std::int64_t h = 0;
    if (bitmapCharacter) {
        w = bitmapCharacter->Width;
        h = bitmapCharacter->Height;
    } else if (surface) {
        if (surfaceSize) {
            const auto size = surfaceSize(*surface);
            w = size[0];
            h = size[1];
        } else {
            w = surface->width;
            h = surface->height;
        }
    } else if (loadedImage) {
        w = loadedImage->GetWidth();
        h = loadedImage->GetHeight();
    }
    if (w <= 0 || h <= 0) return TwipsRect::Empty;
    auto twips = [](std::int64_t pixels) {
        const std::int64_t v = pixels * 20;
        return v > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::min()
                                                            : static_cast<std::int32_t>(v);
    };
    return TwipsRect{0, twips(w), 0, twips(h)};
}

std::array<float, 16> BitmapObject::SnapRenderMatrix(const std::array<float, 16>& m) const {
    if (pixelSnapping == PixelSnapping::Never) return m;
    if (pixelSnapping == PixelSnapping::Auto) {
        const bool unitScale = std::fabs(m[0] - 1.0f) <= 0.001f && std::fabs(m[5] - 1.0f) <= 0.001f;
        const bool noSkew = std::fabs(m[1]) < 0.00001f && std::fabs(m[4]) < 0.00001f;
        if (!unitScale || !noSkew) return m;
    }
    std::array<float, 16> snapped = m;
    snapped[12] = std::floor(m[12] + 0.5f);
    snapped[13] = std::floor(m[13] + 0.5f);
    return snapped;
}

PixelSnapping BitmapObject::SnappingFromName(const std::u16string& name) {
    if (name == u"never") return PixelSnapping::Never;
    if (name == u"always") return PixelSnapping::Always;
    return PixelSnapping::Auto;
}

}  // namespace Veltrane::Display
