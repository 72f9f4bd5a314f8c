// BitmapData.perlinNoise: the SVG feTurbulence generator (Park-Miller seeded
// lattice and gradients, smooth-step gradient noise, doubled octaves, tile
// stitching) with this player's frequencies, offsets, gradient set per
// generated channel and byte mapping. Bit-exact: every double operation below
// keeps the order the picture is defined by.
#include <cmath>
#include <mutex>

#include "base/AppServices.h"
#include "base/SwfParallel.h"
#include "display/SwfBitmapSurface.h"

namespace Veltrane::Display {

namespace SwfBitmapSurfacePerlinDetail {

struct Lattice {
    std::int32_t selector[514];
    double gx[514][4];
    double gy[514][4];
};

std::int64_t Step(std::int64_t s) {
    s = 16807 * s - 2147483647LL * (s / 127773);
    if (s <= 0) s += 2147483647;
    return s;
}

void BuildLattice(Lattice& l, std::int64_t seed) {
    std::int64_t s = seed;
    if (s <= 0) s = static_cast<std::int64_t>((0ULL - static_cast<std::uint64_t>(s)) % 2147483646ULL) + 1;
    s = std::min<std::int64_t>(s, 2147483646);
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 256; ++i) {
            l.selector[i] = i;
            s = Step(s);
            const double x = static_cast<double>((s % 512) - 256) / 256;
            s = Step(s);
            const double y = static_cast<double>((s % 512) - 256) / 256;
            const double n = x * x + y * y;
            const double len = n == 0 ? 1 : std::sqrt(n);
            l.gx[i][k] = x / len;
            l.gy[i][k] = y / len;
        }
    }
    for (int i = 255; i >= 1; --i) {
        s = Step(s);
        const int j = static_cast<int>(s % 256);
        std::swap(l.selector[i], l.selector[j]);
    }
    for (int i = 0; i <= 257; ++i) {
        l.selector[256 + i] = l.selector[i];
        for (int k = 0; k < 4; ++k) {
            l.gx[256 + i][k] = l.gx[i][k];
            l.gy[256 + i][k] = l.gy[i][k];
        }
    }
}

// Truncation toward zero; INT32_MIN for NaN and values outside the 32-bit range.
std::int32_t ToInt32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

std::int32_t Wrap(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

struct Octaves {
    double frequencyX = 0;
    double frequencyY = 0;
    std::int32_t count = 0;
    bool stitch = false;
    std::vector<double> offsetX, offsetY, scale;
    std::vector<std::int32_t> stitchWidth, stitchHeight, wrapX, wrapY;
};

void AdjustForStitch(double& f, std::int32_t n) {
    if (f == 0 || n == 0) return;
    const double lo = std::floor(f * n) / n;
    const double hi = std::ceil(f * n) / n;
    f = (lo != 0 && f / lo < hi / f) ? lo : hi;
}

Octaves BuildOctaves(std::int32_t numOctaves, bool stitch, const std::vector<Types::Vector2>& offsets, double fx,
                     double fy, std::int32_t width, std::int32_t height) {
    Octaves o;
    o.count = std::min(std::max(0, numOctaves), SwfBitmapSurface::MaxPerlinOctaves);
    o.stitch = stitch;
    std::int32_t sw = 0, sh = 0, wx = 0, wy = 0;
    if (stitch) {
        AdjustForStitch(fx, width);
        AdjustForStitch(fy, height);
        sw = ToInt32(fx * width + 0.5);
        sh = ToInt32(fy * height + 0.5);
        wx = Wrap(std::int64_t(sw) + 4096);
        wy = Wrap(std::int64_t(sh) + 4096);
    }
    o.frequencyX = fx;
    o.frequencyY = fy;
    double scale = 1;
    for (std::int32_t j = 0; j < o.count; ++j) {
        const bool has = static_cast<std::size_t>(j) < offsets.size();
        o.offsetX.push_back(has ? static_cast<double>(offsets[j].x) : 0.0);
        o.offsetY.push_back(has ? static_cast<double>(offsets[j].y) : 0.0);
        o.scale.push_back(scale);
        scale *= 2;
        o.stitchWidth.push_back(sw);
        o.stitchHeight.push_back(sh);
        o.wrapX.push_back(wx);
        o.wrapY.push_back(wy);
        if (stitch) {
            sw = Wrap(std::int64_t(sw) * 2);
            sh = Wrap(std::int64_t(sh) * 2);
            wx = Wrap(std::int64_t(wx) * 2 - 4096);
            wy = Wrap(std::int64_t(wy) * 2 - 4096);
        }
    }
    return o;
}

struct AxisPosition {
    std::int32_t b0;
    std::int32_t b1;
    double r;
    double s;
};

AxisPosition Position(double offset, std::int32_t q, double frequency, double scale, bool stitch,
                      std::int32_t stitchSize, std::int32_t wrap) {
    const double t = (offset + q) * frequency * scale + 4096;
    const std::int32_t b = ToInt32(t);
    std::int32_t b0 = b;
    std::int32_t b1 = Wrap(std::int64_t(b) + 1);
    if (stitch) {
        if (b0 >= wrap) b0 = Wrap(std::int64_t(b0) - stitchSize);
        if (b1 >= wrap) b1 = Wrap(std::int64_t(b1) - stitchSize);
    }
    AxisPosition p;
    p.b0 = b0 & 255;
    p.b1 = b1 & 255;
    p.r = t - static_cast<double>(b);
    p.s = p.r * p.r * (3 - 2 * p.r);
    return p;
}

std::uint32_t ToByte(double w) {
    if (!(w > 0)) return 0;
    if (w >= 255) return 255;
    return static_cast<std::uint32_t>(w);
}

struct CacheEntry {
    std::int32_t width = 0, height = 0;
    bool transparent = false;
    double baseX = 0, baseY = 0;
    std::int32_t octaves = 0;
    std::int64_t seed = 0;
    bool stitch = false, fractal = false;
    std::int32_t channels = 0;
    bool grey = false;
    std::vector<Types::Vector2> offsets;
    std::vector<std::uint32_t> pixels;
};

std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<CacheEntry>& Cache() {
    static std::unique_ptr<CacheEntry> entry;
    return entry;
}

// Results up to this many pixels stay in the one-entry cache.
constexpr std::int64_t kCachedPixels = 4194304;

}  // namespace SwfBitmapSurfacePerlinDetail

std::vector<std::uint32_t> SwfBitmapSurface::PerlinNoiseArgb(std::int32_t width, std::int32_t height, bool transparent,
                                                             double baseX, double baseY, std::int32_t numOctaves,
                                                             std::int64_t randomSeed, bool stitch, bool fractalNoise,
                                                             std::int32_t channelOptions, bool grayScale,
                                                             const std::vector<Types::Vector2>& offsets) {
    namespace P = SwfBitmapSurfacePerlinDetail;
    if (width <= 0 || height <= 0) return {};
    auto lattice = std::make_unique<P::Lattice>();
    P::BuildLattice(*lattice, randomSeed);
    const double fx = baseX != 0 ? 1 / std::fabs(baseX) : 0;
    const double fy = baseY != 0 ? 1 / std::fabs(baseY) : 0;
    const P::Octaves o = P::BuildOctaves(numOctaves, stitch, offsets, fx, fy, width, height);
    std::vector<std::uint32_t> result(std::size_t(width) * std::size_t(height), 0u);

    std::int32_t map[4] = {-1, -1, -1, -1};  // red, green, blue, alpha
    std::int32_t count = 0;
    if (grayScale) {
        map[0] = map[1] = map[2] = 0;
        count = 1;
        if (channelOptions & 8) {
            map[3] = 1;
            count = 2;
        }
    } else {
        static constexpr std::int32_t kBits[4] = {1, 2, 4, 8};
        for (int c = 0; c < 4; ++c) {
            if (channelOptions & kBits[c]) map[c] = count++;
        }
    }

    struct ColumnEntry {
        std::int32_t v0;
        std::int32_t v1;
        double r;
        double s;
    };
    const bool columnTable = count > 0 && std::int64_t(width) * o.count <= 1048576;
    auto column = [&](std::int32_t x, std::int32_t j) {
        const P::AxisPosition p =
            P::Position(o.offsetX[j], x, o.frequencyX, o.scale[j], o.stitch, o.stitchWidth[j], o.wrapX[j]);
        return ColumnEntry{lattice->selector[p.b0], lattice->selector[p.b1], p.r, p.s};
    };
    std::vector<ColumnEntry> columns;
    if (columnTable) {
        columns.resize(std::size_t(width) * std::size_t(o.count));
        for (std::int32_t x = 0; x < width; ++x)
            for (std::int32_t j = 0; j < o.count; ++j) columns[std::size_t(x) * o.count + j] = column(x, j);
    }

    auto rowBody = [&](int y) {
        std::vector<P::AxisPosition> rows(static_cast<std::size_t>(o.count));
        std::vector<double> reciprocal(static_cast<std::size_t>(o.count));
        for (std::int32_t j = 0; j < o.count; ++j) {
            rows[j] = P::Position(o.offsetY[j], y, o.frequencyY, o.scale[j], o.stitch, o.stitchHeight[j], o.wrapY[j]);
            reciprocal[j] = 1 / o.scale[j];
        }
        for (std::int32_t x = 0; x < width; ++x) {
            double sums[4] = {0, 0, 0, 0};
            for (std::int32_t j = 0; j < o.count && count > 0; ++j) {
                const ColumnEntry cx = columnTable ? columns[std::size_t(x) * o.count + j] : column(x, j);
                const P::AxisPosition& cy = rows[j];
                const std::int32_t e00 = lattice->selector[cx.v0 + cy.b0];
                const std::int32_t e10 = lattice->selector[cx.v1 + cy.b0];
                const std::int32_t e01 = lattice->selector[cx.v0 + cy.b1];
                const std::int32_t e11 = lattice->selector[cx.v1 + cy.b1];
                for (std::int32_t c = 0; c < count; ++c) {
                    double u = cx.r * lattice->gx[e00][c] + cy.r * lattice->gy[e00][c];
                    double v = (cx.r - 1) * lattice->gx[e10][c] + cy.r * lattice->gy[e10][c];
                    const double a = u + cx.s * (v - u);
                    u = cx.r * lattice->gx[e01][c] + (cy.r - 1) * lattice->gy[e01][c];
                    v = (cx.r - 1) * lattice->gx[e11][c] + (cy.r - 1) * lattice->gy[e11][c];
                    const double b = u + cx.s * (v - u);
                    const double n = a + cy.s * (b - a);
                    sums[c] += (fractalNoise ? n : std::fabs(n)) * reciprocal[j];
                }
            }
            std::uint32_t bytes[4];
            for (int channel = 0; channel < 4; ++channel) {
                const double v = map[channel] >= 0 ? 255 * sums[map[channel]] : (channel == 3 ? 255.0 : -255.0);
                const double w = fractalNoise ? (v + 255.5) * 0.5 : v + 0.5;
                bytes[channel] = P::ToByte(w);
            }
            if (!transparent) bytes[3] = 255;
            result[std::size_t(y) * width + x] = (bytes[3] << 24) | (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
        }
    };
    if (std::int64_t(width) * height < 4096 || AppServices::ProcessorCount < 2) {
        for (std::int32_t y = 0; y < height; ++y) rowBody(y);
    } else {
        Core::SwfParallel::For(height, Core::SwfParallel::HelperThreadCount(), rowBody);
    }

    if (std::int64_t(width) * height <= P::kCachedPixels) {
        auto entry = std::make_unique<P::CacheEntry>();
        entry->width = width;
        entry->height = height;
        entry->transparent = transparent;
        entry->baseX = baseX;
        entry->baseY = baseY;
        entry->octaves = numOctaves;
        entry->seed = randomSeed;
        entry->stitch = stitch;
        entry->fractal = fractalNoise;
        entry->channels = channelOptions;
        entry->grey = grayScale;
        entry->offsets = offsets;
        entry->pixels = result;
        std::lock_guard<std::mutex> guard(P::CacheLock());
        P::Cache() = std::move(entry);
    }
    return result;
}

void SwfBitmapSurface::DropPerlinCache() {
    namespace P = SwfBitmapSurfacePerlinDetail;
    std::unique_ptr<P::CacheEntry> dropped;
    std::lock_guard<std::mutex> guard(P::CacheLock());
    dropped = std::move(P::Cache());
}

void SwfBitmapSurface::PerlinNoise(std::int32_t numOctaves, std::int64_t randomSeed, bool stitch, bool fractalNoise,
                                   std::int32_t channelOptions, double baseX, double baseY, bool grayScale,
                                   const std::vector<Types::Vector2>& offsets) {
    namespace P = SwfBitmapSurfacePerlinDetail;
    if (width <= 0 || height <= 0) return;
    std::vector<std::uint32_t> argb;
    {
        std::lock_guard<std::mutex> guard(P::CacheLock());
        const auto& e = P::Cache();
        if (e && e->width == width && e->height == height && e->transparent == transparent && e->baseX == baseX &&
            e->baseY == baseY && e->octaves == numOctaves && e->seed == randomSeed && e->stitch == stitch &&
            e->fractal == fractalNoise && e->channels == channelOptions && e->grey == grayScale &&
            e->offsets.size() == offsets.size() &&
            std::equal(offsets.begin(), offsets.end(), e->offsets.begin(),
                       [](const Types::Vector2& a, const Types::Vector2& b) { return a.x == b.x && a.y == b.y; }))
            argb = e->pixels;
    }
    if (argb.empty())
        argb = PerlinNoiseArgb(width, height, transparent, baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise,
                               channelOptions, grayScale, offsets);
    std::vector<std::uint32_t>& p = CpuPixels();
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint32_t* row = p.data() + std::size_t(height - 1 - y) * std::size_t(width);
        const std::uint32_t* in = argb.data() + std::size_t(y) * std::size_t(width);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t w = in[x];
            const std::uint32_t a = w >> 24;
            const std::uint32_t r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
            if (!transparent) {
                row[x] = r | (g << 8) | (b << 16) | 0xFF000000u;
            } else if (a == 0) {
                row[x] = 0;
            } else if (a == 255) {
                row[x] = r | (g << 8) | (b << 16) | 0xFF000000u;
            } else {
                const std::uint32_t f = UnpremultiplyTable[a];
                row[x] = UnpremultiplyChannel(r, a, f) | (UnpremultiplyChannel(g, a, f) << 8) |
                         (UnpremultiplyChannel(b, a, f) << 16) | (a << 24);
            }
        }
    }
    MarkCpuModified();
    ++version;
}

}  // namespace Veltrane::Display
