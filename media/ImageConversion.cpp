#include "media/ImageConversion.h"

#include <string>

#include "gfx/Texture2D.h"
#include "media/JpegDecoder.h"
#include "media/JpegEncoder.h"
#include "media/PngDecoder.h"
#include "media/PngEncoder.h"

namespace Veltrane::Media {

namespace ImageConversionDetail {

bool HasPngSignature(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() < 8) return false;
    for (int i = 0; i < 8; ++i) {
        if (bytes[i] != kSignature[i]) return false;
    }
    return true;
}

}  // namespace ImageConversionDetail

bool DecodeImage(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height,
                 std::vector<std::uint32_t>& pixels) {
    width = height = 0;
    if (ImageConversionDetail::HasPngSignature(bytes))
        return PngDecoder::DecodeBytes(bytes, width, height, pixels) && width > 0 && height > 0;
    if (bytes.size() > 0x7FFFFFFFu || !JpegDecoder::IsJpeg(bytes.data(), static_cast<std::int64_t>(bytes.size())))
        return false;
    JpegImage image;
    std::string error;
    if (!JpegDecoder::Decode(bytes.data(), static_cast<std::int32_t>(bytes.size()), image, error) || image.width <= 0 ||
        image.height <= 0)
        return false;
    width = image.width;
    height = image.height;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    pixels.resize(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* in = image.pixels.data() + y * w * 4;
        std::uint32_t* out = pixels.data() + (h - 1 - y) * w;
        for (std::size_t x = 0; x < w; ++x, in += 4)
            out[x] = in[0] | (std::uint32_t(in[1]) << 8) | (std::uint32_t(in[2]) << 16) | 0xFF000000u;
    }
    return true;
}

bool LoadImage(Gfx::Texture2D& texture, const std::vector<std::uint8_t>& bytes, bool markNonReadable) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    if (!DecodeImage(bytes, width, height, pixels)) return false;
    if (!texture.Reinitialize(width, height, 2, false)) return false;
    texture.SetPixels32(pixels);
    texture.Apply(false, markNonReadable);
    return true;
}

std::vector<std::uint8_t> EncodeToPNG(const Gfx::Texture2D& texture) {
    return PngEncoder::Encode(texture.GetPixels32(), texture.GetWidth(), texture.GetHeight(), texture.GetFormat() != 1);
}

std::vector<std::uint8_t> EncodeToJPG(const Gfx::Texture2D& texture, std::int32_t quality) {
    return JpegEncoder::Encode(texture.GetPixels32(), texture.GetWidth(), texture.GetHeight(), quality);
}

}  // namespace Veltrane::Media
