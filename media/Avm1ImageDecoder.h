// Loaded-image sniffing and decoding for movie clips that load images, and the
// first-frame GIF decoder that SWF bitmap tags holding GIF data also use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Veltrane::Gfx {
class Texture2D;
}

namespace Veltrane::Media {

class Avm1ImageDecoder {
public:
    // GIF canvases above these sizes are refused before anything is allocated.
    static constexpr std::int32_t MaxGifSide = 16384;
    static constexpr std::int64_t MaxGifPixels = 64000000;

    static bool IsImage(const std::vector<std::uint8_t>& bytes);
    // Null when the bytes cannot be decoded. Needs the GL thread (uploads).
    static std::shared_ptr<Gfx::Texture2D> Decode(const std::vector<std::uint8_t>& bytes);
    static std::shared_ptr<Gfx::Texture2D> DecodeGif(const std::vector<std::uint8_t>& bytes);

    // The GIF's first frame on a screen-sized canvas, bottom row first,
    // R | G << 8 | B << 16 | A << 24. False for anything undecodable.
    static bool DecodeGifPixels(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height,
                                std::vector<std::uint32_t>& pixels);

    // GIF variable-length-code LZW; false unless exactly pixelCount indices came out.
    static bool DecodeLzw(const std::vector<std::uint8_t>& data, std::int32_t minimumCodeSize, std::int64_t pixelCount,
                          std::vector<std::uint8_t>& output);

    // Each colour of a partly transparent pixel becomes the value that survives
    // premultiplied 8-bit storage.
    static void ApplyPremultiplyRounding(Gfx::Texture2D& texture);
};

}  // namespace Veltrane::Media
