// Decoding of the SWF bitmap kinds for the texture cache: lossless formats
// 3/4/5, JPEG with shared tables, JPEG with a zlib alpha plane, PNG and GIF in
// JPEG tags, the JPEG repairs old content needs, and full-size surfaces for
// pictures larger than the maximum texture side.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"
#include "media/Avm1ImageDecoder.h"
#include "media/ImageConversion.h"
#include "media/JpegDecoder.h"
#include "media/PngDecoder.h"
#include "parsing/ZlibInflate.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Rendering {

namespace SwfBitmapDecodingDetail {

constexpr const char* kCorruptZlib = "The bitmap's zlib data is corrupt.";

bool IsJpegStart(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] == 0xD8 || bytes[1] == 0xD9);
}

std::int32_t BigEndian16(const std::vector<std::uint8_t>& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

std::uint32_t Stored(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// A JPEG decode as bottom-up stored words with alpha 255.
SwfTextureCache::PixelBuffer JpegToPixels(const Media::JpegImage& image) {
    const std::size_t w = std::size_t(image.width);
    const std::size_t h = std::size_t(image.height);
    SwfTextureCache::PixelBuffer pixels(w * h);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* in = image.pixels.data() + y * w * 4;
        std::uint32_t* out = pixels.data() + (h - 1 - y) * w;
        for (std::size_t x = 0; x < w; ++x, in += 4) out[x] = Stored(in[0], in[1], in[2], 255);
    }
    return pixels;
}

std::string Id(const Tags::SwfBitmapCharacter& c) { return std::to_string(c.Id); }

}  // namespace SwfBitmapDecodingDetail

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::DecodeCharacter(Tags::SwfBitmapCharacter& c) {
    const Bytes empty;
    const Bytes& bytes = c.ImageData ? *c.ImageData : empty;
    switch (c.Kind) {
    case Tags::SwfBitmapKind::Jpeg:
        if (auto texture = MakeTextureFromPredecoded(c)) return texture;
        return DecodeJpegOrPng(c, MergeJpegTables(movie_ ? movie_->JpegTables : nullptr, bytes));
    case Tags::SwfBitmapKind::Jpeg2:
    case Tags::SwfBitmapKind::Png:
        if (auto texture = MakeTextureFromPredecoded(c)) return texture;
        return DecodeJpegOrPng(c, bytes);
    case Tags::SwfBitmapKind::JpegWithAlpha:
        if (auto texture = MakeTextureFromPredecoded(c)) return texture;
        return DecodeJpegWithAlpha(c);
    case Tags::SwfBitmapKind::Gif: {
        auto texture = Media::Avm1ImageDecoder::DecodeGif(bytes);
        if (!texture) {
            Warn("Bitmap " + SwfBitmapDecodingDetail::Id(c) + " is not decodable as GIF.");
            return nullptr;
        }
        c.Width = texture->GetWidth();
        c.Height = texture->GetHeight();
        return texture;
    }
    case Tags::SwfBitmapKind::Lossless: return DecodeLossless(c);
    }
    return nullptr;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::DecodeLossless(Tags::SwfBitmapCharacter& c) {
    if (c.Width <= 0 || c.Height <= 0 || std::int64_t(c.Width) * c.Height > MaxLosslessPixels) return nullptr;
    std::optional<PixelBuffer> pixels = TakePredecoded(c, nullptr, nullptr);
    if (!pixels || pixels->size() != std::size_t(c.Width) * std::size_t(c.Height))
        pixels = DecodeLosslessPixels(c, diagnostics_.get());
    if (!pixels) return nullptr;
    const std::int32_t m = Display::SwfBitmapSurface::MaxTextureSize();
    if (c.Width > m || c.Height > m) return MakeOversizeTexture(c, c.Width, c.Height, *pixels);
    return CreateTexture(c.Width, c.Height, *pixels);
}

std::optional<SwfTextureCache::PixelBuffer> SwfTextureCache::DecodeLosslessPixels(const Tags::SwfBitmapCharacter& c,
                                                                                  Core::SwfDiagnostics* diagnostics) {
    const std::int32_t w = c.Width;
    const std::int32_t h = c.Height;
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > MaxLosslessPixels) return std::nullopt;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    if (c.LosslessFormat == 5) {
        PixelBuffer buffer(count, 0u);
        const std::int32_t n = InflateBitmapDataInto(c.ImageData, reinterpret_cast<std::uint8_t*>(buffer.data()),
                                                     static_cast<std::int32_t>(count * 4));
        ConvertArgbRows(buffer, w, h, n / 4, c.LosslessHasAlpha);
        return buffer;
    }
    if (c.LosslessFormat != 3 && c.LosslessFormat != 4) {
        if (diagnostics != nullptr)
            diagnostics->Warn(Core::SwfDiagnosticCategories::Rendering,
                              "Bitmap " + SwfBitmapDecodingDetail::Id(c) + " uses lossless format " +
                                  std::to_string(c.LosslessFormat) + ", which is not defined.");
        return std::nullopt;
    }
    const Bytes data = InflateBitmapData(c.ImageData, static_cast<std::int32_t>(count * 4 + 1024));
    const std::size_t length = data.size();
    PixelBuffer out(count, 0u);
    if (c.LosslessFormat == 4) {
        const std::size_t stride = (std::size_t(w) * 2 + 3) & ~std::size_t(3);
        for (std::size_t y = 0; y < std::size_t(h); ++y) {
            std::uint32_t* row = out.data() + (std::size_t(h) - 1 - y) * std::size_t(w);
            for (std::size_t x = 0; x < std::size_t(w); ++x) {
                const std::size_t at = y * stride + 2 * x;
                if (at + 1 >= length) continue;
                const std::uint32_t v = (std::uint32_t(data[at]) << 8) | data[at + 1];
                auto channel = [](std::uint32_t five) { return (five * 255 + 15) / 31; };
                row[x] = SwfBitmapDecodingDetail::Stored(channel((v >> 10) & 31), channel((v >> 5) & 31),
                                                         channel(v & 31), 255);
            }
        }
        return out;
    }
    const std::int32_t tableCount = std::max(1, static_cast<std::int32_t>(c.Deblocking));
    const std::size_t entrySize = c.LosslessHasAlpha ? 4 : 3;
    if (length < std::size_t(tableCount) * entrySize) return std::nullopt;
    std::vector<std::uint32_t> palette(static_cast<std::size_t>(tableCount));
    for (std::size_t k = 0; k < palette.size(); ++k) {
        const std::uint8_t* e = data.data() + k * entrySize;
        palette[k] = c.LosslessHasAlpha ? Display::SwfBitmapSurface::UnpremultiplyExact(e[0], e[1], e[2], e[3])
                                        : SwfBitmapDecodingDetail::Stored(e[0], e[1], e[2], 255);
    }
    const std::size_t start = std::size_t(tableCount) * entrySize;
    const std::size_t stride = (std::size_t(w) + 3) & ~std::size_t(3);
    for (std::size_t y = 0; y < std::size_t(h); ++y) {
        std::uint32_t* row = out.data() + (std::size_t(h) - 1 - y) * std::size_t(w);
        for (std::size_t x = 0; x < std::size_t(w); ++x) {
            const std::size_t at = start + y * stride + x;
            if (at >= length) {
                row[x] = palette[0];
                continue;
            }
            const std::uint8_t index = data[at];
            row[x] = index < palette.size() ? palette[index] : 0u;
        }
    }
    return out;
}

void SwfTextureCache::ConvertArgbRows(PixelBuffer& pixels, std::int32_t w, std::int32_t h, std::int64_t validCount,
                                      bool hasAlpha) {
    auto convert = [&](std::uint32_t word, std::int64_t index) -> std::uint32_t {
        if (index >= validCount) return 0;
        const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(&word);
        const std::uint32_t a = b[0], r = b[1], g = b[2], bl = b[3];
        if (!hasAlpha) return SwfBitmapDecodingDetail::Stored(r, g, bl, 255);
        if (a == 0) return 0;
        if (a == 255) return SwfBitmapDecodingDetail::Stored(r, g, bl, 255);
        return Display::SwfBitmapSurface::UnpremultiplyExact(r, g, bl, a);
    };
    const std::size_t width = std::size_t(w);
    for (std::int64_t i = 0; i < h - i; ++i) {
        const std::int64_t j = h - 1 - i;
        std::uint32_t* top = pixels.data() + std::size_t(i) * width;
        std::uint32_t* bottom = pixels.data() + std::size_t(j) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t a = convert(top[x], i * std::int64_t(w) + std::int64_t(x));
            const std::uint32_t b = i == j ? a : convert(bottom[x], j * std::int64_t(w) + std::int64_t(x));
            top[x] = b;
            bottom[x] = a;
        }
    }
}

SwfTextureCache::Bytes SwfTextureCache::InflateBitmapData(const std::shared_ptr<std::vector<std::uint8_t>>& data,
                                                          std::int32_t expected) {
    if (!data || data->size() <= 2) return {};
    Parsing::InflateResult result = Parsing::InflateResult::Ok;
    const std::int32_t limit = std::max(expected, 1);
    Bytes out = Parsing::ZlibInflate::Inflate(data->data(), 2, static_cast<std::int32_t>(data->size() - 2),
                                              std::max(expected, 1024), limit, result);
    if (result == Parsing::InflateResult::Corrupt) throw InvalidDataException(SwfBitmapDecodingDetail::kCorruptZlib);
    return out;
}

std::int32_t SwfTextureCache::InflateBitmapDataInto(const std::shared_ptr<std::vector<std::uint8_t>>& data,
                                                    std::uint8_t* destination, std::int32_t size) {
    if (!data || data->size() <= 2 || size <= 0) return 0;
    Parsing::InflateResult result = Parsing::InflateResult::Ok;
    const std::int32_t n = Parsing::ZlibInflate::InflateBuffer(
        data->data(), 2, static_cast<std::int32_t>(data->size() - 2), destination, size, 0, result);
    if (result == Parsing::InflateResult::Corrupt) throw InvalidDataException(SwfBitmapDecodingDetail::kCorruptZlib);
    return n;
}

SwfTextureCache::Bytes SwfTextureCache::MergeJpegTables(const std::shared_ptr<std::vector<std::uint8_t>>& tables,
                                                        const Bytes& data) {
    if (!tables || tables->size() <= 2) return data;
    Bytes out(tables->begin(), tables->end());
    if (out[out.size() - 2] == 0xFF && out[out.size() - 1] == 0xD9) out.resize(out.size() - 2);
    const std::size_t skip = data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8 ? 2 : 0;
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(skip), data.end());
    return out;
}

SwfTextureCache::Bytes SwfTextureCache::RepairJpeg(const Bytes& bytes) {
    Bytes out = bytes;
    if (out.size() >= 4 && out[0] == 0xFF && out[1] == 0xD9 && out[2] == 0xFF && out[3] == 0xD8) {
        out.erase(out.begin(), out.begin() + 4);
    } else {
        std::size_t p = 0;
        while (p + 3 < out.size()) {
            if (out[p] != 0xFF) break;
            if (out[p + 1] == 0xD9 && out[p + 2] == 0xFF && out[p + 3] == 0xD8) {
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(p),
                          out.begin() + static_cast<std::ptrdiff_t>(p + 4));
                break;
            }
            const std::uint8_t marker = out[p + 1];
            if (marker == 0xC0) break;
            const std::size_t step = (marker >= 0xD0 && marker <= 0xD9)
                                         ? 2
                                         : 2 + std::size_t(SwfBitmapDecodingDetail::BigEndian16(out, p + 2));
            if (p + step > out.size()) break;
            p += step;
        }
    }
    if (out.size() < 2 || out[out.size() - 2] != 0xFF || out[out.size() - 1] != 0xD9)
        out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

bool SwfTextureCache::ReadImageSize(const Bytes& b, std::int32_t& width, std::int32_t& height) {
    width = height = 0;
    if (b.size() >= 24 && b[0] == 0x89) {
        if (b[1] != 'P' || b[12] != 'I' || b[13] != 'H') return false;
        auto be32 = [&](std::size_t at) {
            return static_cast<std::int32_t>((std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
                                             (std::uint32_t(b[at + 2]) << 8) | b[at + 3]);
        };
        width = be32(16);
        height = be32(20);
        return width > 0 && height > 0;
    }
    if (b.size() >= 11 && b[0] == 0xFF && (b[1] == 0xD8 || b[1] == 0xD9)) {
        std::size_t p = 2;
        while (p + 9 <= b.size()) {
            if (b[p] != 0xFF) {
                ++p;
                continue;
            }
            const std::uint8_t m = b[p + 1];
            if (m == 0xD8 || m == 0xD9 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
                p += 2;
            } else if (m == 0xFF) {
                p += 1;
            } else if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                height = SwfBitmapDecodingDetail::BigEndian16(b, p + 5);
                width = SwfBitmapDecodingDetail::BigEndian16(b, p + 7);
                return width != 0 && height != 0;
            } else {
                p += 2 + std::size_t(SwfBitmapDecodingDetail::BigEndian16(b, p + 2));
            }
        }
        return false;
    }
    return false;
}

void SwfTextureCache::ApplyAlphaPlane(PixelBuffer& pixels, const Bytes& alpha, std::int32_t w, std::int32_t h) {
    if (w <= 0 || h <= 0) return;
    const std::size_t limit = std::min(alpha.size(), pixels.size());
    for (std::size_t i = 0; i < limit; ++i) {
        const std::uint32_t a = alpha[i];
        const std::size_t row = std::size_t(h) - 1 - i / std::size_t(w);
        std::uint32_t& p = pixels[row * std::size_t(w) + i % std::size_t(w)];
        if (a == 0) {
            p = 0;
        } else if (a == 255) {
            p |= 0xFF000000u;
        } else {
            // The colours of an alpha JPEG are premultiplied.
            auto straight = [&](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
            p = SwfBitmapDecodingDetail::Stored(straight(p & 0xFF), straight((p >> 8) & 0xFF),
                                                straight((p >> 16) & 0xFF), a);
        }
    }
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::DecodeJpegOrPng(Tags::SwfBitmapCharacter& c, Bytes bytes) {
    if (bytes.empty()) return nullptr;
    if (SwfBitmapDecodingDetail::IsJpegStart(bytes)) bytes = RepairJpeg(bytes);
    std::int32_t headerWidth = 0;
    std::int32_t headerHeight = 0;
    const std::int32_t m = Display::SwfBitmapSurface::MaxTextureSize();
    if (ReadImageSize(bytes, headerWidth, headerHeight) && (headerWidth > m || headerHeight > m))
        return DecodeOversizeImage(c, bytes);
    auto texture = std::make_shared<Gfx::Texture2D>(2, 2, 2, false, true);
    texture->SetWrapMode(1);
    texture->SetFilterMode(1);
    if (!Media::LoadImage(*texture, bytes, false)) {
        texture.reset();
        if (bytes.size() >= 4 && SwfBitmapDecodingDetail::IsJpegStart(bytes)) texture = DecodeJpegFallback(bytes);
        if (!texture) {
            Warn("Bitmap " + SwfBitmapDecodingDetail::Id(c) + " is not decodable as JPEG or PNG.");
            return nullptr;
        }
    }
    c.Width = texture->GetWidth();
    c.Height = texture->GetHeight();
    return texture;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::DecodeJpegFallback(const Bytes& bytes) {
    if (bytes.size() > 0x7FFFFFFFu) return nullptr;
    Media::JpegImage image;
    std::string error;
    if (!Media::JpegDecoder::Decode(bytes.data(), static_cast<std::int32_t>(bytes.size()), image, error))
        return nullptr;
    const std::int32_t limit = Gfx::SystemInfo::GetMaxTextureSize();
    if (image.width > limit || image.height > limit) return nullptr;
    auto texture = std::make_shared<Gfx::Texture2D>(image.width, image.height, 2, false, true);
    texture->SetWrapMode(1);
    texture->SetFilterMode(1);
    texture->SetPixels32(SwfBitmapDecodingDetail::JpegToPixels(image));
    texture->Apply(false, false);
    return texture;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::DecodeJpegWithAlpha(Tags::SwfBitmapCharacter& c) {
    auto texture = DecodeJpegOrPng(c, c.ImageData ? *c.ImageData : Bytes{});
    if (!texture || !c.AlphaData) return texture;
    const std::int32_t w = texture->GetWidth();
    const std::int32_t h = texture->GetHeight();
    Bytes alpha;
    try {
        alpha = InflateBitmapData(c.AlphaData, static_cast<std::int32_t>(std::int64_t(w) * h));
    } catch (const std::exception& error) {
        if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) throw;
        Warn("Bitmap " + SwfBitmapDecodingDetail::Id(c) + " has an unreadable alpha plane: " + error.what());
        return texture;
    }
    PixelBuffer pixels = texture->GetPixels32();
    ApplyAlphaPlane(pixels, alpha, w, h);
    auto made = std::make_shared<Gfx::Texture2D>(w, h, 2, false, true);
    made->SetWrapMode(1);
    made->SetFilterMode(1);
    made->SetPixels32(pixels);
    made->Apply(false, false);
    return made;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::DecodeOversizeImage(Tags::SwfBitmapCharacter& c, const Bytes& bytes) {
    // Refuse a picture that could never be held before decoding it: a small file can
    // claim 65535 x 65535.
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (ReadImageSize(bytes, w, h) &&
        std::uint64_t(w) * std::uint64_t(h) > Display::SwfBitmapSurface::MaxOversizedPixels) {
        Warn("Bitmap " + SwfBitmapDecodingDetail::Id(c) + " (" + std::to_string(w) + "x" + std::to_string(h) +
             ") is too large to hold.");
        return nullptr;
    }
    std::vector<std::uint32_t> pixels;
    if (Media::PngDecoder::DecodeBytes(bytes, w, h, pixels)) return MakeOversizeTexture(c, w, h, pixels);
    Media::JpegImage image;
    std::string error;
    if (bytes.size() <= 0x7FFFFFFFu &&
        Media::JpegDecoder::Decode(bytes.data(), static_cast<std::int32_t>(bytes.size()), image, error))
        return MakeOversizeTexture(c, image.width, image.height, SwfBitmapDecodingDetail::JpegToPixels(image));
    Warn("Bitmap " + SwfBitmapDecodingDetail::Id(c) + " is not decodable as JPEG or PNG.");
    return nullptr;
}

std::shared_ptr<Gfx::Texture2D> SwfTextureCache::MakeOversizeTexture(Tags::SwfBitmapCharacter& c, std::int32_t w,
                                                                     std::int32_t h, const PixelBuffer& pixels) {
    auto surface = Display::SwfBitmapSurface::CreateFromPixels(w, h, pixels, true);
    if (!surface->oversized) {
        Warn("Bitmap " + SwfBitmapDecodingDetail::Id(c) + " (" + std::to_string(w) + "x" + std::to_string(h) +
             ") is too large to hold.");
        return nullptr;
    }
    oversizeSurfaces_.Set(c.Id, surface);
    c.Width = w;
    c.Height = h;
    return surface->CreateSnapshotTexture();
}

std::optional<SwfTextureCache::PixelBuffer> SwfTextureCache::DecodeJpegPixels(
    const Tags::SwfBitmapCharacter& c, const std::shared_ptr<std::vector<std::uint8_t>>& tables, std::int32_t& width,
    std::int32_t& height) {
    width = height = 0;
    if (!c.ImageData || c.ImageData->empty()) return std::nullopt;
    Bytes bytes = c.Kind == Tags::SwfBitmapKind::Jpeg ? MergeJpegTables(tables, *c.ImageData) : *c.ImageData;
    if (SwfBitmapDecodingDetail::IsJpegStart(bytes)) bytes = RepairJpeg(bytes);
    PixelBuffer pixels;
    if (!Media::DecodeImage(bytes, width, height, pixels)) return std::nullopt;
    const std::int32_t m = Display::SwfBitmapSurface::MaxTextureSize();
    if (width > m || height > m) return std::nullopt;
    if (c.Kind == Tags::SwfBitmapKind::JpegWithAlpha && c.AlphaData)
        ApplyAlphaPlane(pixels, InflateBitmapData(c.AlphaData, static_cast<std::int32_t>(std::int64_t(width) * height)),
                        width, height);
    return pixels;
}

}  // namespace Veltrane::Rendering
