#include "media/Avm1ImageDecoder.h"

#include <algorithm>
#include <string>

#include "base/Exception.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"
#include "media/ImageConversion.h"
#include "media/JpegDecoder.h"
#include "media/PngDecoder.h"

namespace Veltrane::Media {

namespace Avm1ImageDecoderDetail {

constexpr const char* kImageName = "AVM1 MovieClipLoader image";
constexpr const char* kGifName = "AVM1 MovieClipLoader GIF";

bool IsGifSignature(const std::vector<std::uint8_t>& b) {
    return b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '9' || b[4] == '7') &&
           b[5] == 'a';
}

bool IsJpegXrSignature(const std::vector<std::uint8_t>& b) {
    return b.size() >= 8 && b[0] == 'I' && b[1] == 'I' && b[2] == 0xBC;
}

std::shared_ptr<Gfx::Texture2D> MakeTexture(std::int32_t width, std::int32_t height, const char* name) {
    auto texture = std::make_shared<Gfx::Texture2D>(width, height, 2, false, true);
    texture->SetWrapMode(1);
    texture->SetFilterMode(1);
    texture->SetName(name);
    return texture;
}

// Reads past the end fail as the runtime's array index check does.
class GifReader {
public:
    explicit GifReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    std::uint8_t Byte() {
        if (position_ >= bytes_.size()) throw IndexOutOfRangeException();
        return bytes_[position_++];
    }
    std::int32_t UInt16() {
        const std::int32_t low = Byte();
        return low | (Byte() << 8);
    }
    bool AtEnd() const { return position_ >= bytes_.size(); }
    void Skip(std::size_t count) {
        if (bytes_.size() - position_ < count) throw IndexOutOfRangeException();
        position_ += count;
    }
    void SkipSubBlocks() {
        for (std::uint8_t size = Byte(); size != 0; size = Byte()) Skip(size);
    }
    void AppendSubBlocks(std::vector<std::uint8_t>& out) {
        for (std::uint8_t size = Byte(); size != 0; size = Byte()) {
            if (bytes_.size() - position_ < size) throw IndexOutOfRangeException();
            out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + size));
            position_ += size;
        }
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t position_ = 6;
};

std::vector<std::uint32_t> ReadColourTable(GifReader& reader, std::int32_t packed) {
    const std::size_t count = std::size_t(1) << ((packed & 7) + 1);
    std::vector<std::uint32_t> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t r = reader.Byte();
        const std::uint32_t g = reader.Byte();
        const std::uint32_t b = reader.Byte();
        table[i] = r | (g << 8) | (b << 16) | 0xFF000000u;
    }
    return table;
}

bool DecodeGifInto(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height,
                   std::vector<std::uint32_t>& pixels) {
    GifReader reader(bytes);
    const std::int32_t screenWidth = reader.UInt16();
    const std::int32_t screenHeight = reader.UInt16();
    const std::int32_t packed = reader.Byte();
    reader.Byte();  // background colour index
    reader.Byte();  // pixel aspect ratio
    if (screenWidth == 0 || screenHeight == 0 || screenWidth > Avm1ImageDecoder::MaxGifSide ||
        screenHeight > Avm1ImageDecoder::MaxGifSide ||
        std::int64_t(screenWidth) * screenHeight > Avm1ImageDecoder::MaxGifPixels)
        return false;
    std::vector<std::uint32_t> globalTable;
    if (packed & 0x80) globalTable = ReadColourTable(reader, packed);
    if (reader.AtEnd()) return false;
    std::int32_t transparentIndex = -1;
    for (;;) {
        const std::uint8_t block = reader.Byte();
        if (block == 0x21) {
            const std::uint8_t label = reader.Byte();
            if (label == 0xF9) {
                if (reader.Byte() != 4) return false;
                const std::uint8_t flags = reader.Byte();
                reader.Byte();
                reader.Byte();
                const std::uint8_t index = reader.Byte();
                if (reader.Byte() != 0) return false;
                transparentIndex = (flags & 1) ? index : -1;
            } else {
                reader.SkipSubBlocks();
            }
            if (reader.AtEnd()) return false;
            continue;
        }
        if (block != 0x2C) return false;  // the trailer before any image, or anything unknown
        break;
    }
    const std::int32_t left = reader.UInt16();
    const std::int32_t top = reader.UInt16();
    const std::int32_t imageWidth = reader.UInt16();
    const std::int32_t imageHeight = reader.UInt16();
    const std::int32_t imagePacked = reader.Byte();
    std::vector<std::uint32_t> localTable;
    if (imagePacked & 0x80) localTable = ReadColourTable(reader, imagePacked);
    const std::vector<std::uint32_t>& table = (imagePacked & 0x80) ? localTable : globalTable;
    if (imageWidth == 0 || imageHeight == 0 || table.empty() || left + imageWidth > screenWidth ||
        top + imageHeight > screenHeight)
        return false;
    const std::int32_t minimumCodeSize = reader.Byte();
    std::vector<std::uint8_t> data;
    reader.AppendSubBlocks(data);
    std::vector<std::uint8_t> indices;
    const std::int64_t count = std::int64_t(imageWidth) * imageHeight;
    if (!Avm1ImageDecoder::DecodeLzw(data, minimumCodeSize, count, indices)) return false;

    pixels.assign(std::size_t(screenWidth) * std::size_t(screenHeight), 0u);
    const bool interlaced = (imagePacked & 0x40) != 0;
    std::int32_t pass = 0;
    std::int32_t interlacedRow = 0;
    static constexpr std::int32_t kStart[4] = {0, 4, 2, 1};
    static constexpr std::int32_t kStep[4] = {8, 8, 4, 2};
    for (std::int32_t row = 0; row < imageHeight; ++row) {
        std::int32_t target = row;
        if (interlaced) {
            while (interlacedRow >= imageHeight && pass < 3) {
                ++pass;
                interlacedRow = kStart[pass];
            }
            target = interlacedRow;
            interlacedRow += kStep[pass];
        }
        const std::int32_t canvasRow = top + target;
        std::uint32_t* out = pixels.data() + std::size_t(screenHeight - 1 - canvasRow) * std::size_t(screenWidth);
        const std::uint8_t* in = indices.data() + std::size_t(row) * std::size_t(imageWidth);
        for (std::int32_t x = 0; x < imageWidth; ++x) {
            const std::int32_t index = in[x];
            if (index == transparentIndex)
                out[left + x] = 0;
            else if (std::size_t(index) < table.size())
                out[left + x] = table[index];
        }
    }
    width = screenWidth;
    height = screenHeight;
    return true;
}

std::shared_ptr<Gfx::Texture2D> TextureFromPixels(std::int32_t width, std::int32_t height,
                                                  const std::vector<std::uint32_t>& pixels, const char* name) {
    auto texture = MakeTexture(width, height, name);
    texture->SetPixels32(pixels);
    texture->Apply(false, false);
    return texture;
}

}  // namespace Avm1ImageDecoderDetail

bool Avm1ImageDecoder::IsImage(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return false;
    if (bytes.size() >= 8 && bytes[0] == 0x89) {
        if (bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') return true;
        return Avm1ImageDecoderDetail::IsJpegXrSignature(bytes);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return true;
    if (Avm1ImageDecoderDetail::IsGifSignature(bytes)) return true;
    return Avm1ImageDecoderDetail::IsJpegXrSignature(bytes);
}

bool Avm1ImageDecoder::DecodeLzw(const std::vector<std::uint8_t>& data, std::int32_t minimumCodeSize,
                                 std::int64_t pixelCount, std::vector<std::uint8_t>& output) {
    output.clear();
    if (minimumCodeSize < 2 || minimumCodeSize > 8 || pixelCount < 0) return false;
    if (pixelCount == 0) return true;
    std::vector<std::uint16_t> prefix(4096, 0);
    std::vector<std::uint8_t> suffix(4096, 0);
    std::vector<std::uint8_t> stack(4097);
    const std::int32_t clear = 1 << minimumCodeSize;
    const std::int32_t end = clear + 1;
    for (std::int32_t i = 0; i < clear; ++i) suffix[i] = static_cast<std::uint8_t>(i);
    std::int32_t nextFree = clear + 2;
    std::int32_t width = minimumCodeSize + 1;
    std::int32_t previous = -1;
    std::uint8_t previousFirst = 0;
    output.reserve(static_cast<std::size_t>(std::min<std::int64_t>(pixelCount, std::int64_t(data.size()) * 4096)));
    const std::uint64_t totalBits = std::uint64_t(data.size()) * 8;
    std::uint64_t bitPosition = 0;
    while (bitPosition + std::uint64_t(width) <= totalBits) {
        std::int32_t code = 0;
        for (std::int32_t b = 0; b < width; ++b, ++bitPosition) {
            if (data[bitPosition >> 3] & (1u << (bitPosition & 7))) code |= 1 << b;
        }
        if (code == clear) {
            width = minimumCodeSize + 1;
            nextFree = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) break;
        if (code > nextFree) return false;
        std::int32_t length = 0;
        std::int32_t walk = code;
        if (code == nextFree) {
            if (previous < 0) return false;
            stack[length++] = previousFirst;  // the new string ends with its own first byte
            walk = previous;
        }
        while (walk >= clear) {
            if (walk >= nextFree || walk == end || length >= 4095) return false;
            stack[length++] = suffix[walk];
            walk = prefix[walk];
        }
        if (length >= 4096) return false;
        stack[length++] = static_cast<std::uint8_t>(walk);
        const std::uint8_t first = static_cast<std::uint8_t>(walk);
        if (code == nextFree) stack[0] = first;
        for (std::int32_t i = length - 1; i >= 0 && std::int64_t(output.size()) < pixelCount; --i)
            output.push_back(stack[i]);
        if (nextFree < 4096 && previous >= 0) {
            prefix[nextFree] = static_cast<std::uint16_t>(previous);
            suffix[nextFree] = first;
            ++nextFree;
            if (nextFree == (1 << width) && width < 12) ++width;
        }
        previous = code;
        previousFirst = first;
        if (std::int64_t(output.size()) >= pixelCount) break;
    }
    return std::int64_t(output.size()) == pixelCount;
}

bool Avm1ImageDecoder::DecodeGifPixels(const std::vector<std::uint8_t>& bytes, std::int32_t& width,
                                       std::int32_t& height, std::vector<std::uint32_t>& pixels) {
    width = height = 0;
    pixels.clear();
    if (!Avm1ImageDecoderDetail::IsGifSignature(bytes)) return false;
    try {
        if (Avm1ImageDecoderDetail::DecodeGifInto(bytes, width, height, pixels)) return true;
    } catch (const IndexOutOfRangeException&) {
    } catch (const ArgumentException&) {}
    width = height = 0;
    pixels.clear();
    return false;
}

std::shared_ptr<Gfx::Texture2D> Avm1ImageDecoder::DecodeGif(const std::vector<std::uint8_t>& bytes) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    if (!DecodeGifPixels(bytes, width, height, pixels)) return nullptr;
    return Avm1ImageDecoderDetail::TextureFromPixels(width, height, pixels, Avm1ImageDecoderDetail::kGifName);
}

void Avm1ImageDecoder::ApplyPremultiplyRounding(Gfx::Texture2D& texture) {
    if (texture.GetFormat() != 2 && texture.GetFormat() != 7) return;
    std::vector<std::uint32_t> pixels = texture.GetPixels32();
    bool changed = false;
    for (std::uint32_t& p : pixels) {
        const std::uint32_t a = p >> 24;
        if (a == 0 || a == 255) continue;
        std::uint32_t result = p & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t v = (p >> shift) & 0xFF;
            const std::uint32_t rounded = std::min<std::uint32_t>(255, (255 * (v * a / 255) + a / 2) / a);
            result |= rounded << shift;
        }
        if (result != p) {
            p = result;
            changed = true;
        }
    }
    if (changed) {
        texture.SetPixels32(pixels);
        texture.Apply(false, false);
    }
}

std::shared_ptr<Gfx::Texture2D> Avm1ImageDecoder::Decode(const std::vector<std::uint8_t>& bytes) {
    namespace D = Avm1ImageDecoderDetail;
    if (!IsImage(bytes)) return nullptr;
    if (D::IsGifSignature(bytes)) return DecodeGif(bytes);
    if (D::IsJpegXrSignature(bytes)) return nullptr;  // no JPEG XR decoder in this build
    auto texture = D::MakeTexture(2, 2, D::kImageName);
    if (LoadImage(*texture, bytes, false)) {
        ApplyPremultiplyRounding(*texture);
        return texture;
    }
    if (bytes[0] == 0x89) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint32_t> pixels;
        if (PngDecoder::DecodeBytes(bytes, width, height, pixels) && width > 0 && height > 0) {
            texture->ReleaseNative();
            auto made = D::TextureFromPixels(width, height, pixels, D::kImageName);
            ApplyPremultiplyRounding(*made);
            return made;
        }
    }
    if (bytes.size() <= 0x7FFFFFFFu && JpegDecoder::IsJpeg(bytes.data(), std::int64_t(bytes.size()))) {
        JpegImage image;
        std::string error;
        const std::int32_t limit = Gfx::SystemInfo::GetMaxTextureSize();
        if (JpegDecoder::Decode(bytes.data(), static_cast<std::int32_t>(bytes.size()), image, error) &&
            image.width <= limit && image.height <= limit) {
            const std::size_t w = std::size_t(image.width);
            const std::size_t h = std::size_t(image.height);
            std::vector<std::uint32_t> pixels(w * h);
            for (std::size_t y = 0; y < h; ++y) {
                const std::uint8_t* in = image.pixels.data() + y * w * 4;
                for (std::size_t x = 0; x < w; ++x, in += 4)
                    pixels[(h - 1 - y) * w + x] =
                        in[0] | (std::uint32_t(in[1]) << 8) | (std::uint32_t(in[2]) << 16) | 0xFF000000u;
            }
            texture->ReleaseNative();
            return D::TextureFromPixels(image.width, image.height, pixels, D::kImageName);
        }
    }
    texture->ReleaseNative();
    return nullptr;
}

}  // namespace Veltrane::Media
