// The bridge between encoded image files and textures. Pixel vectors are
// R | G << 8 | B << 16 | A << 24, bottom row first: a texture's pixel copy order.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Gfx {
class Texture2D;
}

namespace Veltrane::Media {

// PNG by its whole 8-byte signature (no JPEG try after a PNG refusal), else JPEG.
// JPEG pixels come out with alpha 255.
bool DecodeImage(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height,
                 std::vector<std::uint32_t>& pixels);

// Decodes into the texture (format 2, no mips) and uploads it; on false the
// texture is untouched. Runs on the thread that holds the GL context.
bool LoadImage(Gfx::Texture2D& texture, const std::vector<std::uint8_t>& bytes, bool markNonReadable);

// RGB PNG for textures of format 1, RGBA for every other format.
std::vector<std::uint8_t> EncodeToPNG(const Gfx::Texture2D& texture);
std::vector<std::uint8_t> EncodeToJPG(const Gfx::Texture2D& texture, std::int32_t quality);

}  // namespace Veltrane::Media
