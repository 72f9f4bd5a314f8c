// The previous JPEG decoder, the bit-exact reference for the current one.
#pragma once

#include <cstdint>

#include "media/JpegDecoder.h"

namespace Veltrane::Media {

// Throws on every failure, as JpegDecoder::DecodeToRgba does.
JpegImage ReferenceDecodeJpeg(const std::uint8_t* data, std::int32_t length);

}  // namespace Veltrane::Media
