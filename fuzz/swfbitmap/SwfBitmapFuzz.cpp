// SWF bitmap decoding without a GL context: the first bytes choose the kind,
// lossless format, size and alpha split, the rest are the tag's image bytes.
// Every helper the texture cache and its predecoding run on such data is used.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "display/SwfTextureCache.h"
#include "tags/SwfBitmapCharacter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Veltrane::Rendering::SwfTextureCache;
    using Bytes = std::vector<std::uint8_t>;
    if (size < 8 || size > (1 << 20)) return 0;
    Veltrane::Tags::SwfBitmapCharacter c;
    c.Id = 1;
    c.Kind = static_cast<Veltrane::Tags::SwfBitmapKind>(data[0] % 6);
    c.LosslessFormat = static_cast<std::uint8_t>(3 + data[1] % 4);
    c.LosslessHasAlpha = (data[1] & 0x80) != 0;
    // Sides up to 1023 keep each run quick; the size limits have unit tests.
    c.Width = ((data[2] << 8) | data[3]) & 0x3FF;
    c.Height = ((data[4] << 8) | data[5]) & 0x3FF;
    c.Deblocking = static_cast<float>(data[6]) + 1.0f;
    const std::size_t split = 8 + (size - 8) * data[7] / 256;
    c.ImageData = std::make_shared<Bytes>(data + 8, data + split);
    c.AlphaData = std::make_shared<Bytes>(data + split, data + size);
    auto tables = std::make_shared<Bytes>(data + split, data + size);
    try {
        if (c.Kind == Veltrane::Tags::SwfBitmapKind::Lossless) {
            auto pixels = SwfTextureCache::DecodeLosslessPixels(c, nullptr);
            if (pixels && pixels->size() != static_cast<std::size_t>(c.Width) * static_cast<std::size_t>(c.Height))
                __builtin_trap();
        } else {
            std::int32_t w = 0;
            std::int32_t h = 0;
            SwfTextureCache::ReadImageSize(*c.ImageData, w, h);
            if (std::int64_t(w) * h > (1 << 20)) return 0;
            const Bytes merged = SwfTextureCache::MergeJpegTables(tables, *c.ImageData);
            const Bytes repaired = SwfTextureCache::RepairJpeg(merged);
            if (repaired.size() < 2 || repaired[repaired.size() - 1] != 0xD9) __builtin_trap();
            SwfTextureCache::ReadImageSize(merged, w, h);
            if (std::int64_t(w) * h > (1 << 20)) return 0;
            auto pixels = SwfTextureCache::DecodeJpegPixels(c, tables, w, h);
            if (pixels && pixels->size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) __builtin_trap();
        }
    } catch (const Veltrane::InvalidDataException&) {
    } catch (const Veltrane::IndexOutOfRangeException&) {
        // A PNG chunk walk past 2^31 reports this way.
    }
    return 0;
}
