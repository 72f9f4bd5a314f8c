// Bitmap characters: compressed image bytes with their kind and sniffed size.
#pragma once

#include <cstdint>

#include "tags/SwfCharacter.h"

namespace Veltrane::Tags {

enum class SwfBitmapKind : std::uint32_t {
    Jpeg = 0,
    Jpeg2 = 1,
    JpegWithAlpha = 2,
    Png = 3,
    Gif = 4,
    Lossless = 5,
};

class SwfBitmapCharacter : public SwfCharacter {
public:
    ~SwfBitmapCharacter() override;

    SwfBitmapKind Kind = SwfBitmapKind::Jpeg;
    SwfBuffer ImageData;
    SwfBuffer AlphaData;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint8_t LosslessFormat = 0;
    bool LosslessHasAlpha = false;
    float Deblocking = 0;
};

}  // namespace Veltrane::Tags
