// Debian's libpng, libjpeg-turbo and giflib as test-side encoders and oracles.
// Pixel buffers here are top row first, 4 bytes a pixel (R, G, B, A).
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::ImageTestCodecs {

using Bytes = std::vector<std::uint8_t>;

struct PngSpec {
    int width = 0;
    int height = 0;
    int colourType = 6;  // PNG colour type
    int bitDepth = 8;
    bool interlaced = false;
    Bytes samples;       // packed rows as PNG stores them, before filtering (top row first)
    Bytes palette;       // RGB triplets
    Bytes transparency;  // raw tRNS chunk data
    int compressionLevel = 6;
};

// Encodes with libpng (its own filter choice).
Bytes EncodePng(const PngSpec& spec);

// Decodes with libpng expanded to 8-bit RGBA (16-bit samples by their high byte).
bool DecodePng(const Bytes& file, int& width, int& height, Bytes& rgba);

struct JpegSpec {
    int width = 0;
    int height = 0;
    bool grey = false;
    int quality = 85;
    int hSampling = 2;  // luminance factors; chroma is 1x1
    int vSampling = 2;
    bool progressive = false;
    int restartInterval = 0;  // in MCUs
};

// Encodes RGB (or grey: R used) from 4-byte pixels with libjpeg-turbo.
Bytes EncodeJpeg(const JpegSpec& spec, const Bytes& rgba);

// Decodes with libjpeg-turbo (accurate integer IDCT, fancy upsampling) to RGBA.
bool DecodeJpeg(const Bytes& file, int& width, int& height, Bytes& rgba);

struct GifSpec {
    int screenWidth = 0;
    int screenHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> colours;  // 0xRRGGBB, 2..256 entries (padded to a power of two)
    bool localTable = false;
    bool interlaced = false;
    int transparentIndex = -1;
    Bytes indices;        // width * height, top row first
    int extraFrames = 0;  // further frames (all index 0) after the first
};

Bytes EncodeGif(const GifSpec& spec);

// Decodes the first image with giflib into a screen-sized canvas (transparent black outside).
bool DecodeGifFirstFrame(const Bytes& file, int& width, int& height, Bytes& rgba);

// Test pictures: smooth gradients with some detail, deterministic.
Bytes GradientRgba(int width, int height, bool withAlpha, unsigned seed);

}  // namespace Veltrane::ImageTestCodecs
