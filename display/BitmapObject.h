// Display object of a bitmap: a bitmap character, a loaded image or a
// script's bitmap data.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "display/DisplayObject.h"

namespace Veltrane::Tags {
class SwfBitmapCharacter;
}

namespace Veltrane::Gfx {
class Texture2D;
}

namespace Veltrane::Display {

class SwfBitmapSurface;

enum class PixelSnapping : std::uint8_t { Never = 0, Always = 1, Auto = 2 };

class BitmapObject : public DisplayObject {
public:
    BitmapObject();
    ~BitmapObject() override;

    static BitmapObject* Create();
    const char* GetClassName() const override;
    TwipsRect GetLocalBounds() override;

    // Snaps the translation of a column-major 4x4 device matrix to whole pixels
    // as the snapping mode asks.
    std::array<float, 16> SnapRenderMatrix(const std::array<float, 16>& matrix) const;
    // ActionScript 1/2 attachBitmap names: "never", "always", anything else auto.
    static PixelSnapping SnappingFromName(const std::u16string& name);

    // Width and height of a script surface when something other than the
    // surface's own size should count (tests); empty: the surface's size.
    inline static std::function<std::array<std::int32_t, 2>(const SwfBitmapSurface&)> surfaceSize;

    std::shared_ptr<Tags::SwfBitmapCharacter> bitmapCharacter;
    std::shared_ptr<Gfx::Texture2D> loadedImage;
    std::uint8_t transparent = 1;
    std::shared_ptr<SwfBitmapSurface> surface;
    std::uint8_t smoothing = 1;
    PixelSnapping pixelSnapping = PixelSnapping::Auto;
};

}  // namespace Veltrane::Display
