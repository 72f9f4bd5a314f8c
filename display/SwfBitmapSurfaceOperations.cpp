// BitmapData operations on the CPU picture: rectangle fills and transforms,
// flood fill, scroll, colour bounds, copies and merges, threshold, pixel
// vectors and noise. Each follows the CPU write protocol: materialise, write,
// MarkCpuModified, version + 1.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/Exception.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Display {

namespace SwfBitmapSurfaceOperationsDetail {

struct Tables {
    std::array<std::array<std::uint8_t, 256>, 256> pm{};
    std::array<std::array<std::uint8_t, 256>, 256> ss{};
};

const Tables& ConversionTables() {
    static const Tables tables = [] {
        Tables t;
        for (std::uint32_t a = 0; a < 256; ++a) {
            for (std::uint32_t c = 0; c < 256; ++c) {
                t.pm[a][c] = static_cast<std::uint8_t>(a == 255 ? c : (a * c + 127) / 255);
                std::uint32_t s;
                if (a == 0 || c == 0)
                    s = 0;
                else if (a == 255)
                    s = c;
                else
                    s = std::min<std::uint32_t>(255, (255 * c + a - 128) / a);
                t.ss[a][c] = static_cast<std::uint8_t>(s);
            }
        }
        return t;
    }();
    return tables;
}

struct Clip {
    std::int32_t x0, y0, x1, y1;
    bool whole;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

Clip ClipRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t width, std::int32_t height) {
    const std::int64_t xa = x, xb = std::int64_t(x) + w, ya = y, yb = std::int64_t(y) + h;
    Clip c;
    c.x0 = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min(xa, xb)));
    c.x1 = static_cast<std::int32_t>(std::min<std::int64_t>(width, std::max(xa, xb)));
    c.y0 = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min(ya, yb)));
    c.y1 = static_cast<std::int32_t>(std::min<std::int64_t>(height, std::max(ya, yb)));
    c.whole = c.x0 == 0 && c.y0 == 0 && std::max(xa, xb) >= width && std::max(ya, yb) >= height;
    return c;
}

std::uint32_t Word(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

std::uint32_t Channel(std::uint32_t word, int index) { return (word >> (8 * index)) & 0xFF; }

bool Inside(std::int64_t x, std::int64_t y, const SwfBitmapSurface& s) {
    return x >= 0 && y >= 0 && x < s.width && y < s.height;
}

std::size_t Index(const SwfBitmapSurface& s, std::int64_t x, std::int64_t y) {
    return std::size_t(x) + std::size_t(s.height - 1 - y) * std::size_t(s.width);
}

std::uint8_t TransformByte(std::uint32_t value, float multiplier, float offset) {
    const float v = static_cast<float>(value) * multiplier + offset;
    if (!(v > 0.0f)) return 0;  // also NaN: a float-to-int conversion of NaN is undefined
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

// Values a threshold or a bounds test sees for a stored word.
std::uint32_t PremultipliedArgb(std::uint32_t stored) {
    const std::uint32_t a = stored >> 24;
    if (a == 0) return 0;
    if (a == 255) return SwfBitmapSurface::StoredToArgb(stored);
    return (a << 24) | (SwfBitmapSurface::PM(Channel(stored, 0), a) << 16) |
           (SwfBitmapSurface::PM(Channel(stored, 1), a) << 8) | SwfBitmapSurface::PM(Channel(stored, 2), a);
}

// Clipping shared by merge and threshold: both points move together.
bool ClipPair(const SwfBitmapSurface& source, const SwfBitmapSurface& destination, std::int32_t& sx, std::int32_t& sy,
              std::int32_t& w, std::int32_t& h, std::int32_t& dx, std::int32_t& dy) {
    std::int64_t x = sx, y = sy, px = dx, py = dy, width = w, height = h;
    auto shift = [](std::int64_t& a, std::int64_t& b, std::int64_t& size) {
        if (a < 0 && size > 0) {
            const std::int64_t move = std::min(-a, size);
            a += move;
            b += move;
            size = std::max<std::int64_t>(0, size - move);
        }
    };
    shift(x, px, width);
    shift(y, py, height);
    shift(px, x, width);
    shift(py, y, height);
    width = std::min({std::int64_t(destination.width) - px, std::int64_t(source.width) - x, width});
    height = std::min({std::int64_t(destination.height) - py, std::int64_t(source.height) - y, height});
    if (width <= 0 || height <= 0) return false;
    sx = static_cast<std::int32_t>(x);
    sy = static_cast<std::int32_t>(y);
    dx = static_cast<std::int32_t>(px);
    dy = static_cast<std::int32_t>(py);
    w = static_cast<std::int32_t>(width);
    h = static_cast<std::int32_t>(height);
    return true;
}

}  // namespace SwfBitmapSurfaceOperationsDetail

namespace D = SwfBitmapSurfaceOperationsDetail;

std::uint8_t SwfBitmapSurface::Premultiplied(std::uint32_t c, std::uint32_t a) {
    return D::ConversionTables().pm[a & 255][c & 255];
}

std::uint8_t SwfBitmapSurface::StoredStraight(std::uint32_t p, std::uint32_t a) {
    return D::ConversionTables().ss[a & 255][p & 255];
}

void SwfBitmapSurface::FillRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t argb) {
    const D::Clip clip = D::ClipRect(x, y, w, h, width, height);
    if (clip.Empty()) return;
    if (clip.whole) {
        // The fill replaces the picture: the GPU copy is neither read back nor kept.
        gpuAuthoritative = false;
    } else if (CanBlitOnGpu(nullptr, true)) {
        // A GPU-resident picture is filled where it lives.
        const float a = transparent ? float(argb >> 24) / 255 : 1.0f;
        const float colour[4] = {float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255,
                                 float(argb & 0xFF) / 255, a};
        const Types::ColorTransform identity;
        BlitOnGpu(nullptr, 1, 1, &identity, false, float(clip.x0), float(clip.y0), float(clip.x1 - clip.x0),
                  float(clip.y1 - clip.y0), 1, 0, 0, 1, 0, 0, true, true, colour, false);
        return;
    } else {
        SyncToCpu();
    }
    const std::uint32_t fill = ArgbToStored(argb, transparent);
    const bool knownOpaque = clip.whole ? true : alphaKnownOpaque;
    if (clip.whole) {
        lazySource.reset();
        lazySourceData = nullptr;
        lazySourceLength = 0;
        if (!pixels.empty()) std::fill(pixels.begin(), pixels.end(), fill);
    } else {
        CpuPixels();
        for (std::int32_t row = clip.y0; row < clip.y1; ++row) {
            std::uint32_t* p = pixels.data() + D::Index(*this, clip.x0, row);
            std::fill(p, p + (clip.x1 - clip.x0), fill);
        }
    }
    cpuDirty = true;
    uniform = false;
    if (clip.whole) {
        uniform = true;
        fillColor = fill;
    }
    alphaKnownOpaque = transparent ? false : knownOpaque;
    ++version;
}

void SwfBitmapSurface::FloodFill(std::int32_t x, std::int32_t y, std::uint32_t argb) {
    if (!D::Inside(x, y, *this)) return;
    std::vector<std::uint32_t>& p = CpuPixels();
    const std::uint32_t seed = p[D::Index(*this, x, y)];
    const std::uint32_t fill = ArgbToStored(argb, transparent);
    if (fill == seed) return;
    // A scanline fill: the same pixels as a four-neighbour fill, with a stack of
    // spans instead of one entry per pixel.
    struct Span {
        std::int32_t x;
        std::int32_t y;
    };
    std::vector<Span> stack = {{x, y}};
    while (!stack.empty()) {
        const Span s = stack.back();
        stack.pop_back();
        std::uint32_t* row = p.data() + D::Index(*this, 0, s.y);
        if (row[s.x] != seed) continue;
        std::int32_t left = s.x;
        while (left > 0 && row[left - 1] == seed) --left;
        std::int32_t right = s.x;
        while (right + 1 < width && row[right + 1] == seed) ++right;
        std::fill(row + left, row + right + 1, fill);
        for (const std::int32_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const std::uint32_t* next = p.data() + D::Index(*this, 0, ny);
            bool inRun = false;
            for (std::int32_t nx = left; nx <= right; ++nx) {
                const bool match = next[nx] == seed;
                if (match && !inRun) stack.push_back({nx, ny});
                inRun = match;
            }
        }
    }
    MarkCpuModified();
    ++version;
}

std::int32_t SwfBitmapSurface::AbsChecked(std::int32_t value) {
    if (value == INT32_MIN)
        throw OverflowException("Negating the minimum value of a twos complement number is invalid.");
    return value < 0 ? -value : value;
}

void SwfBitmapSurface::Scroll(std::int32_t dx, std::int32_t dy) {
    if (dx == 0 && dy == 0) return;
    SyncToCpu();
    const bool nothingMoves = AbsChecked(dx) >= width || AbsChecked(dy) >= height;
    if (!nothingMoves) {
        std::vector<std::uint32_t>& p = CpuPixels();
        const std::int32_t count = width - AbsChecked(dx);
        const std::int32_t from = std::max(0, -dx);
        const std::int32_t to = std::max(0, dx);
        auto moveRow = [&](std::int32_t row) {
            const std::int32_t sourceRow = row - dy;
            if (sourceRow < 0 || sourceRow >= height) return;
            std::memmove(p.data() + D::Index(*this, to, row), p.data() + D::Index(*this, from, sourceRow),
                         std::size_t(count) * 4);
        };
        if (dy > 0) {
            for (std::int32_t row = height - 1; row >= 0; --row) moveRow(row);
        } else {
            for (std::int32_t row = 0; row < height; ++row) moveRow(row);
        }
    }
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ColorTransformRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                          float redMultiplier, float greenMultiplier, float blueMultiplier,
                                          float alphaMultiplier, float redOffset, float greenOffset, float blueOffset,
                                          float alphaOffset) {
    const D::Clip clip = D::ClipRect(x, y, w, h, width, height);
    std::vector<std::uint32_t>& p = CpuPixels();
    for (std::int32_t row = clip.y0; row < clip.y1; ++row) {
        std::uint32_t* q = p.data() + D::Index(*this, 0, row);
        for (std::int32_t col = clip.x0; col < clip.x1; ++col) {
            const std::uint32_t s = q[col];
            // An opaque surface keeps alpha 255: its invariant, whatever the transform says.
            const std::uint32_t a =
                transparent ? D::TransformByte(D::Channel(s, 3), alphaMultiplier, alphaOffset) : 255;
            q[col] = D::Word(D::TransformByte(D::Channel(s, 0), redMultiplier, redOffset),
                             D::TransformByte(D::Channel(s, 1), greenMultiplier, greenOffset),
                             D::TransformByte(D::Channel(s, 2), blueMultiplier, blueOffset), a);
        }
    }
    MarkCpuModified();
    ++version;
}

bool SwfBitmapSurface::ColorTransformSkipTest(float redMultiplier, float greenMultiplier, float blueMultiplier,
                                              float alphaMultiplier, float redOffset, float greenOffset,
                                              float blueOffset, float alphaOffset) {
    // Skipped only when the transform changes nothing: an alpha multiplier above 1
    // does change a transparent picture.
    auto neutral = [](float m) { return !std::isnan(m) && std::trunc(double(m) * 256.0) == 256.0; };
    return neutral(redMultiplier) && neutral(greenMultiplier) && neutral(blueMultiplier) && neutral(alphaMultiplier) &&
           redOffset == 0 && greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
}

void SwfBitmapSurface::WriteRows(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                 const RowWriter& writer) {
    const D::Clip clip = D::ClipRect(x, y, w, h, width, height);
    if (clip.Empty()) return;
    if (clip.whole) {
        // The writer replaces everything: no readback of the GPU copy.
        gpuAuthoritative = false;
        lazySource.reset();
        lazySourceData = nullptr;
        lazySourceLength = 0;
    } else {
        SyncToCpu();
    }
    std::vector<std::uint32_t>& p = CpuPixels();
    for (std::int32_t row = clip.y0; row < clip.y1; ++row)
        writer(row, clip.x0, clip.x1, p.data() + D::Index(*this, clip.x0, row));
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ReplacePixels(const std::vector<std::uint32_t>& words) {
    if (words.size() != std::size_t(width) * std::size_t(height)) return;
    // The words replace the whole picture: the GPU copy is not read back first.
    gpuAuthoritative = false;
    std::vector<std::uint32_t>& p = CpuPixels();
    std::memcpy(p.data(), words.data(), words.size() * 4);
    cpuDirty = true;
    alphaKnownOpaque = false;
    uniform = false;
    ++version;
}

bool SwfBitmapSurface::GetColorBoundsRect(bool premultipliedCompare, std::uint32_t mask, std::uint32_t color,
                                          bool findColor, Types::RectInt& out) {
    const bool alphaOnly = transparent && (mask & 0xFFFFFFu) == 0;
    auto matches = [&](std::uint32_t word) {
        std::uint32_t value;
        if (alphaOnly) return ((word & (mask & 0xFF000000u)) == color) == findColor;
        if (!transparent)
            value = StoredToArgb(word) | 0xFF000000u;
        else if (premultipliedCompare)
            value = ((word >> 24) << 24) | (std::uint32_t(PM(D::Channel(word, 0), word >> 24)) << 16) |
                    (std::uint32_t(PM(D::Channel(word, 1), word >> 24)) << 8) | PM(D::Channel(word, 2), word >> 24);
        else
            value = StoredToArgbRoundTrip(word);
        return ((value & mask) == color) == findColor;
    };
    std::int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    auto scan = [&](const std::uint32_t* rows, std::int32_t stride, std::int32_t ox, std::int32_t oy, std::int32_t w,
                    std::int32_t h) {
        for (std::int32_t row = 0; row < h; ++row) {
            const std::uint32_t* q = rows + std::size_t(h - 1 - row) * std::size_t(stride);
            std::int32_t first = 0;
            while (first < w && !matches(q[first])) ++first;
            if (first == w) continue;
            std::int32_t last = w - 1;
            while (last > first && !matches(q[last])) --last;
            minX = std::min(minX, ox + first);
            maxX = std::max(maxX, ox + last);
            minY = std::min(minY, oy + row);
            maxY = oy + row;
        }
    };
    // Cleared, then drawn on only inside dirtyRect: when nothing outside can match,
    // only that rectangle needs reading back.
    if (transparent && gpuAuthoritative && gpu->current && dirtyRectValid && !matches(outsideColor)) {
        if (dirtyRect.width <= 0 || dirtyRect.height <= 0) return false;
        const D::Clip clip = D::ClipRect(dirtyRect.x, dirtyRect.y, dirtyRect.width, dirtyRect.height, width, height);
        if (clip.Empty()) return false;
        const Types::RectInt area{clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0};
        if (std::int64_t(width) * height >= 2 * std::int64_t(area.width) * area.height) {
            std::int32_t stride = 0;
            if (const std::uint32_t* region = ReadRegionFromGpu(area, stride)) {
                scan(region, stride, area.x, area.y, area.width, area.height);
                if (maxX < 0) return false;
                out = {minX, minY, maxX - minX + 1, maxY - minY + 1};
                return true;
            }
        }
    }
    SyncToCpu();
    if (!pixels.empty() || !lazySource) {
        if (pixels.empty()) {
            if (!matches(fillColor)) return false;
            out = {0, 0, width, height};
            return true;
        }
        cpuTouched = true;
        scan(pixels.data(), width, 0, 0, width, height);
    } else {
        for (std::int32_t row = 0; row < height; ++row) {
            for (std::int32_t col = 0; col < width; ++col) {
                if (!matches(ReadStoredPixel(col + (height - 1 - row) * width))) continue;
                minX = std::min(minX, col);
                maxX = std::max(maxX, col);
                minY = std::min(minY, row);
                maxY = row;
            }
        }
    }
    if (maxX < 0) return false;
    out = {minX, minY, maxX - minX + 1, maxY - minY + 1};
    return true;
}

std::uint32_t SwfBitmapSurface::OverAvm2(std::uint32_t s, std::uint32_t d, bool destinationTransparent) {
    const D::Tables& t = D::ConversionTables();
    const std::uint32_t sa = s >> 24;
    const std::uint32_t k = 256 - sa;
    if (!destinationTransparent) {
        std::uint32_t out = 0xFF000000u;
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t c =
                std::min<std::uint32_t>(255, t.pm[sa][D::Channel(s, i)] + ((D::Channel(d, i) * k) >> 8));
            out |= c << (8 * i);
        }
        return out;
    }
    const std::uint32_t da = d >> 24;
    const std::uint32_t alpha = sa + ((da * k) >> 8);
    if (alpha == 0) return 0;
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t c = t.pm[sa][D::Channel(s, i)] + ((t.pm[da][D::Channel(d, i)] * k) >> 8);
        std::uint32_t v;
        if (alpha >= 255)
            v = std::min<std::uint32_t>(c, 255);
        else
            v = c == 0 ? 0 : t.ss[alpha][std::min<std::uint32_t>(c, 255)];
        out |= v << (8 * i);
    }
    return out | (std::min<std::uint32_t>(alpha, 255) << 24);
}

void SwfBitmapSurface::CopyPixels(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                                  std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                                  const std::shared_ptr<SwfBitmapSurface>& alphaSource, std::int32_t ax,
                                  std::int32_t ay, bool mergeAlpha) {
    if (!source) return;
    const D::Tables& t = D::ConversionTables();
    std::vector<std::uint32_t>& destination = CpuPixels();
    const std::vector<std::uint32_t>& from = source->CpuPixels();
    const std::vector<std::uint32_t>* alphaPixels = alphaSource ? &alphaSource->CpuPixels() : nullptr;
    for (std::int64_t i = 0; i < h && w > 0; ++i) {
        for (std::int64_t k = 0; k < w; ++k) {
            const std::int64_t px = std::int64_t(sx) + k, py = std::int64_t(sy) + i;
            const std::int64_t qx = std::int64_t(dx) + k, qy = std::int64_t(dy) + i;
            if (!D::Inside(px, py, *source) || !D::Inside(qx, qy, *this)) continue;
            std::uint32_t word = from[D::Index(*source, px, py)];
            if (alphaSource) {
                const std::int64_t mx = std::int64_t(ax) + k, my = std::int64_t(ay) + i;
                const std::uint32_t b =
                    D::Inside(mx, my, *alphaSource) ? ((*alphaPixels)[D::Index(*alphaSource, mx, my)] >> 24) : 0;
                if (b != 255) {
                    const std::uint32_t a = word >> 24;
                    if (a * b < 256) {
                        word = 0;
                    } else {
                        const std::uint32_t na = (a * b) >> 8;
                        std::uint32_t out = na << 24;
                        for (int c = 0; c < 3; ++c) {
                            const std::uint32_t p = t.pm[a][D::Channel(word, c)] * b;
                            out |= (p > 255 ? std::uint32_t(t.ss[na][p >> 8]) : 0u) << (8 * c);
                        }
                        word = out;
                    }
                }
            }
            std::uint32_t& target = destination[D::Index(*this, qx, qy)];
            if (mergeAlpha) {
                target = OverAvm2(word, target, transparent);
            } else if (transparent) {
                target = word;
            } else {
                const std::uint32_t a = word >> 24;
                target = D::Word(t.pm[a][D::Channel(word, 0)], t.pm[a][D::Channel(word, 1)],
                                 t.pm[a][D::Channel(word, 2)], 255);
            }
        }
    }
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::ForceOpaqueRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (pixels.empty()) EnsureCpuPixels();
    if (w <= 0 || h <= 0) return;
    for (std::int32_t row = y; row < y + h; ++row) {
        std::uint32_t* q = pixels.data() + D::Index(*this, x, row);
        for (std::int32_t col = 0; col < w; ++col) q[col] |= 0xFF000000u;
    }
}

void SwfBitmapSurface::CopyRect(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                                std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy) {
    if (!source || w < 1 || h < 1 || sx < 0 || sy < 0 || dx < 0 || dy < 0 || std::int64_t(sx) + w > source->width ||
        std::int64_t(sy) + h > source->height || std::int64_t(dx) + w > width || std::int64_t(dy) + h > height)
        return;
    const bool self = source.get() == this;
    if (CanBlitOnGpu(source.get(), true)) {
        if (auto texture = source->GetSamplingTexture()) {
            BlitOnGpu(texture, source->width, source->height, nullptr, false, float(sx), float(sy), float(w), float(h),
                      1, 0, 0, 1, double(dx) - sx, double(dy) - sy, true, false, nullptr, false);
            return;
        }
    }
    // A GPU-resident source gives just the rectangle (rows bottom first) when it
    // is at most half of the source; otherwise it is read back whole.
    const std::uint32_t* region = nullptr;
    std::int32_t regionStride = 0;
    if (!self && 2 * std::int64_t(w) * h <= std::int64_t(source->width) * source->height)
        region = source->ReadRegionFromGpu(Types::RectInt{sx, sy, w, h}, regionStride);
    const std::vector<std::uint32_t>* whole = region == nullptr ? &source->CpuPixels() : nullptr;
    auto sourceRow = [&](std::int32_t i) {
        return region != nullptr ? region + std::size_t(h - 1 - i) * std::size_t(regionStride)
                                 : whole->data() + D::Index(*source, sx, std::int64_t(sy) + i);
    };
    const bool covers = dx == 0 && dy == 0 && w == width && h == height;
    if (covers) {
        // Replaced whole: the old picture (GPU copy or lazy source) is never read.
        gpuAuthoritative = false;
        if (pixels.empty()) {
            lazySource.reset();
            EnsureCpuPixels();
        }
    }
    std::vector<std::uint32_t>& to = CpuPixels();
    const bool knownOpaque = alphaKnownOpaque;
    auto copyRow = [&](std::int32_t i) {
        std::memmove(to.data() + D::Index(*this, dx, std::int64_t(dy) + i), sourceRow(i), std::size_t(w) * 4);
    };
    if (self && dy > sy && dx >= sx) {
        for (std::int32_t i = h - 1; i >= 0; --i) copyRow(i);
    } else {
        for (std::int32_t i = 0; i < h; ++i) copyRow(i);
    }
    if (!transparent) {
        if (covers || knownOpaque) {
            ForceOpaqueRect(dx, dy, w, h);
        } else {
            for (std::uint32_t& p : to) p |= 0xFF000000u;
        }
    }
    MarkCpuModified();
    alphaKnownOpaque = !transparent;
    ++version;
}

bool SwfBitmapSurface::MergeCopyAvm2(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                                     std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy) {
    if (!source || source.get() == this || w < 1 || h < 1 || sx < 0 || sy < 0 || dx < 0 || dy < 0 ||
        std::int64_t(sx) + w > source->width || std::int64_t(sy) + h > source->height || std::int64_t(dx) + w > width ||
        std::int64_t(dy) + h > height)
        return false;
    if (CanBlitOnGpu(source.get(), false)) {
        // An opaque destination: the blend material gives the merge.
        if (auto texture = source->GetSamplingTexture()) {
            BlitOnGpu(texture, source->width, source->height, nullptr, false, float(sx), float(sy), float(w), float(h),
                      1, 0, 0, 1, double(dx) - sx, double(dy) - sy, false, false, nullptr, false);
            return true;
        }
    }
    if (gpuAuthoritative &&
        (MergeCopyOnGpu(source, sx, sy, w, h, dx, dy) || MergeCopyByRegionRead(source, sx, sy, w, h, dx, dy)))
        return true;
    const std::vector<std::uint32_t>& from = source->CpuPixels();
    std::vector<std::uint32_t>& to = CpuPixels();
    const bool knownOpaque = alphaKnownOpaque;
    for (std::int32_t i = 0; i < h; ++i) {
        const std::uint32_t* s = from.data() + D::Index(*source, sx, std::int64_t(sy) + i);
        std::uint32_t* d = to.data() + D::Index(*this, dx, std::int64_t(dy) + i);
        for (std::int32_t k = 0; k < w; ++k) {
            const std::uint32_t sa = s[k] >> 24;
            if (transparent) {
                if (sa == 0)
                    d[k] = (d[k] >> 24) == 0 ? 0 : d[k];
                else if (sa == 255)
                    d[k] = s[k] | 0xFF000000u;
                else
                    d[k] = (d[k] >> 24) != 0 ? OverAvm2(s[k], d[k], true) : s[k];
            } else {
                if (sa == 255)
                    d[k] = s[k] | 0xFF000000u;
                else if (sa != 0)
                    d[k] = OverAvm2(s[k], d[k], false);
            }
        }
    }
    if (!transparent) {
        if (knownOpaque) {
            ForceOpaqueRect(dx, dy, w, h);
        } else {
            for (std::uint32_t& p : to) p |= 0xFF000000u;
        }
    }
    MarkCpuModified();
    alphaKnownOpaque = !transparent;
    ++version;
    return true;
}

bool SwfBitmapSurface::MergeCopyOnGpu(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                                      std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy) {
    if (!transparent || w > 2048 || h > 2048 || oversized || !CanBlitOnGpu(source.get(), true)) return false;
    auto texture = source->GetSamplingTexture();
    if (!texture) return false;
    BlitOnGpu(texture, source->width, source->height, nullptr, false, float(sx), float(sy), float(w), float(h), 1, 0, 0,
              1, double(dx) - sx, double(dy) - sy, true, false, nullptr, true);
    return true;
}

bool SwfBitmapSurface::MergeCopyByRegionRead(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx,
                                             std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx,
                                             std::int32_t dy) {
    if (!transparent || oversized || 4 * std::int64_t(w) * h > std::int64_t(width) * height ||
        !CanBlitOnGpu(nullptr, true))
        return false;
    auto temporary = std::make_shared<SwfBitmapSurface>(w, h, true, 0u);
    std::vector<std::uint32_t>& under = temporary->EnsureCpuPixels();
    if (under.size() != std::size_t(w) * std::size_t(h) || !ReadCurrentRect(dx, height - h - dy, w, h, under.data()))
        return false;
    if (gpuPremultiplied) UnpremultiplyInPlace(under.data(), under.size());
    temporary->MarkCpuModified();
    if (!temporary->MergeCopyAvm2(source, sx, sy, w, h, 0, 0)) return false;
    auto texture = temporary->GetSamplingTexture();
    if (!texture) return false;
    BlitOnGpu(texture, w, h, nullptr, false, 0, 0, float(w), float(h), 1, 0, 0, 1, dx, dy, true, false, nullptr, false);
    return true;
}

void SwfBitmapSurface::Merge(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                             std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                             std::int32_t redMultiplier, std::int32_t greenMultiplier, std::int32_t blueMultiplier,
                             std::int32_t alphaMultiplier) {
    if (!source || !D::ClipPair(*source, *this, sx, sy, w, h, dx, dy)) return;
    source->CpuPixels();
    std::vector<std::uint32_t> before;
    if (source.get() == this) {
        before.resize(std::size_t(w) * std::size_t(h));
        for (std::int32_t i = 0; i < h; ++i)
            for (std::int32_t k = 0; k < w; ++k) before[std::size_t(i) * w + k] = GetPixel32(sx + k, sy + i);
    }
    const std::int32_t m[4] = {std::clamp(blueMultiplier, 0, 256), std::clamp(greenMultiplier, 0, 256),
                               std::clamp(redMultiplier, 0, 256), std::clamp(alphaMultiplier, 0, 256)};
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t k = 0; k < w; ++k) {
            const std::uint32_t s =
                before.empty() ? source->GetPixel32(sx + k, sy + i) : before[std::size_t(i) * w + k];
            const std::uint32_t d = GetPixel32(dx + k, dy + i);
            std::uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t sv = (s >> (8 * c)) & 0xFF;
                const std::uint32_t dv = (d >> (8 * c)) & 0xFF;
                out |= ((sv * std::uint32_t(m[c]) + dv * std::uint32_t(256 - m[c])) >> 8) << (8 * c);
            }
            SetPixel32(dx + k, dy + i, out);
        }
    }
    if (!transparent) {
        for (std::uint32_t& p : pixels) p |= 0xFF000000u;
        MarkCpuModified();
        alphaKnownOpaque = true;
        ++version;
    }
}

std::int32_t SwfBitmapSurface::ParseThresholdOperation(const std::u16string& op) {
    if (op == u"==") return 0;
    if (op == u"!=") return 1;
    if (op == u"<") return 2;
    if (op == u"<=") return 3;
    if (op == u">") return 4;
    if (op == u">=") return 5;
    return -1;
}

std::uint32_t SwfBitmapSurface::Threshold(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx,
                                          std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx,
                                          std::int32_t dy, const std::u16string& operation, std::uint32_t threshold,
                                          std::uint32_t color, std::uint32_t mask, bool copySource) {
    static constexpr std::uint8_t kPasses[6][3] = {{0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}};
    const std::int32_t code = ParseThresholdOperation(operation);
    if (!source || code < 0 || !D::ClipPair(*source, *this, sx, sy, w, h, dx, dy)) return 0;
    std::vector<std::uint32_t> copy;
    if (source.get() == this) {
        copy.resize(std::size_t(w) * std::size_t(h));
        CpuPixels();
        for (std::int32_t i = 0; i < h; ++i)
            for (std::int32_t k = 0; k < w; ++k)
                copy[std::size_t(i) * w + k] = pixels[D::Index(*this, std::int64_t(sx) + k, std::int64_t(sy) + i)];
    }
    const std::uint32_t a = color >> 24;
    const std::uint32_t replacement =
        transparent ? ArgbToStored(color, true)
                    : D::Word(PM((color >> 16) & 0xFF, a), PM((color >> 8) & 0xFF, a), PM(color & 0xFF, a), 255);
    const std::uint32_t t = threshold & mask;
    std::uint32_t count = 0;
    bool wrote = false;
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t k = 0; k < w; ++k) {
            const std::uint32_t n = copy.empty() ? source->ReadStoredPixel(std::int32_t(
                                                       D::Index(*source, std::int64_t(sx) + k, std::int64_t(sy) + i)))
                                                 : copy[std::size_t(i) * w + k];
            const std::uint32_t p = source->transparent && (n >> 24) < 255 ? D::PremultipliedArgb(n) : StoredToArgb(n);
            const std::uint32_t v = p & mask;
            const int outcome = v < t ? 0 : (v == t ? 1 : 2);
            const std::size_t at = D::Index(*this, std::int64_t(dx) + k, std::int64_t(dy) + i);
            if (kPasses[code][outcome]) {
                CpuPixels()[at] = replacement;
                ++count;
                wrote = true;
            } else if (copySource) {
                std::uint32_t word;
                if (transparent)
                    word = ArgbToStored(source->transparent ? StoredToArgbRoundTrip(n) : StoredToArgb(n), true);
                else
                    word = ArgbToStored(p, false);
                CpuPixels()[at] = word;
                wrote = true;
            }
        }
    }
    if (wrote) {
        MarkCpuModified();
        ++version;
    }
    return count;
}

void SwfBitmapSurface::ReadRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                std::vector<std::uint32_t>& out) {
    if (w < 1 || h < 1 || x < 0 || y < 0 || std::int64_t(x) + w > width || std::int64_t(y) + h > height ||
        out.size() < std::size_t(w) * std::size_t(h))
        return;
    SyncToCpu();
    for (std::int32_t i = 0; i < h; ++i)
        for (std::int32_t k = 0; k < w; ++k)
            out[std::size_t(i) * w + k] = StoredToArgb(ReadStoredPixel(std::int32_t(D::Index(*this, x + k, y + i))));
}

std::vector<std::uint32_t> SwfBitmapSurface::ReadRectToVector(std::int32_t x, std::int32_t y, std::int32_t w,
                                                              std::int32_t h) {
    if (w < 1 || h < 1) return {};
    const std::int32_t count = static_cast<std::int32_t>(static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h));
    if (count < 0) throw OverflowException();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(count), 0u);
    ReadRect(x, y, w, h, out);
    return out;
}

void SwfBitmapSurface::SetVector(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                 const std::vector<std::uint32_t>& words) {
    if (w < 1 || h < 1 || x < 0 || y < 0 || std::int64_t(x) + w > width || std::int64_t(y) + h > height ||
        words.size() < std::size_t(w) * std::size_t(h))
        return;
    const bool knownOpaque = alphaKnownOpaque;
    std::vector<std::uint32_t>& p = CpuPixels();
    for (std::int32_t i = 0; i < h; ++i)
        for (std::int32_t k = 0; k < w; ++k)
            p[D::Index(*this, x + k, y + i)] = ArgbToStored(words[std::size_t(i) * w + k], transparent);
    if (!transparent && !knownOpaque) {
        for (std::uint32_t& q : p) q |= 0xFF000000u;
    }
    MarkCpuModified();
    alphaKnownOpaque = !transparent;
    ++version;
}

std::vector<std::uint8_t> SwfBitmapSurface::ReadPremultipliedRgba() {
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height) * 4);
    std::uint8_t* o = out.data();
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t col = 0; col < width; ++col, o += 4) {
            const std::uint32_t s = ReadStoredPixel(std::int32_t(D::Index(*this, col, row)));
            const std::uint32_t a = s >> 24;
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<std::uint8_t>(a == 255 ? D::Channel(s, c) : PM(D::Channel(s, c), a));
            o[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

void SwfBitmapSurface::WritePremultipliedRect(const std::vector<std::uint8_t>& picture, std::int32_t pictureWidth,
                                              std::int32_t pictureHeight, std::int32_t x, std::int32_t y,
                                              std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy) {
    if (pictureWidth < 0 || pictureHeight < 0 ||
        picture.size() / 4 < std::size_t(pictureWidth) * std::size_t(pictureHeight))
        return;
    const D::Clip clip = D::ClipRect(x, y, w, h, pictureWidth, pictureHeight);
    if (clip.Empty()) return;
    const std::int64_t originX = std::min<std::int64_t>(x, std::int64_t(x) + w);
    const std::int64_t originY = std::min<std::int64_t>(y, std::int64_t(y) + h);
    bool wrote = false;
    for (std::int32_t j = clip.y0; j < clip.y1; ++j) {
        for (std::int32_t i = clip.x0; i < clip.x1; ++i) {
            const std::int64_t tx = std::int64_t(dx) + i - originX;
            const std::int64_t ty = std::int64_t(dy) + j - originY;
            if (!D::Inside(tx, ty, *this)) continue;
            const std::uint8_t* b = picture.data() + (std::size_t(j) * pictureWidth + i) * 4;
            std::uint32_t word;
            if (!transparent) {
                word = D::Word(b[0], b[1], b[2], 255);
            } else if (b[3] == 255) {
                word = D::Word(b[0], b[1], b[2], 255);
            } else if (b[3] == 0) {
                word = 0;
            } else {
                const std::uint32_t a = b[3];
                auto straight = [&](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
                word = D::Word(straight(b[0]), straight(b[1]), straight(b[2]), a);
            }
            CpuPixels()[D::Index(*this, tx, ty)] = word;
            wrote = true;
        }
    }
    if (wrote) {
        MarkCpuModified();
        ++version;
    }
}

void SwfBitmapSurface::Noise(std::int32_t randomSeed, std::uint32_t low, std::uint32_t high,
                             std::uint32_t channelOptions, bool grayScale) {
    if (width <= 0 || height <= 0) return;
    const std::uint32_t lowByte = low & 255;
    const std::uint32_t range = static_cast<std::uint32_t>(std::int32_t(high & 255) - std::int32_t(lowByte) + 1);
    std::uint32_t state = randomSeed > 0 ? static_cast<std::uint32_t>(randomSeed)
                                         : static_cast<std::uint32_t>(1u - static_cast<std::uint32_t>(randomSeed));
    auto draw = [&]() -> std::uint32_t {
        state = static_cast<std::uint32_t>((std::uint64_t(state) * 16807u) % 2147483647u);
        if (range == 0) throw DivideByZeroException();
        return (lowByte + state % range) & 255;
    };
    for (std::int32_t row = 0; row < height; ++row) {
        for (std::int32_t col = 0; col < width; ++col) {
            std::uint32_t r = 0, g = 0, b = 0;
            if (grayScale) {
                r = g = b = draw();
            } else {
                if (channelOptions & 1) r = draw();
                if (channelOptions & 2) g = draw();
                if (channelOptions & 4) b = draw();
            }
            const std::uint32_t a = (channelOptions & 8) && transparent ? draw() : 255;
            CpuPixels()[D::Index(*this, col, row)] = D::Word(r, g, b, a);
            MarkCpuModified();
            ++version;
        }
    }
}

}  // namespace Veltrane::Display
