// BitmapData.draw of one surface into another on the CPU: inverse-mapped pixel
// centres with edge tie rules, nearest or alpha-weighted bilinear samples, the
// colour transform, and the blend modes in the player's premultiplied integer
// arithmetic. Rows run in parallel for large regions.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/AppServices.h"
#include "base/SwfParallel.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/Texture.h"

namespace Veltrane::Display {

namespace SwfBitmapSurfaceDrawDetail {

constexpr double kEpsilon = 1.0 / 4096;
// Smaller regions are drawn on the calling thread.
constexpr std::int64_t kParallelPixels = 2048;
// Draws that reached the pixel region, on either path (for the benchmark report).
std::atomic<std::int64_t> draws{0};

std::uint32_t Channel(std::uint32_t word, int index) { return (word >> (8 * index)) & 0xFF; }

bool EdgeTieRule(double u, double v) { return u > kEpsilon || (std::fabs(u) <= kEpsilon && v > 0); }

bool Covered(double s, double size, bool low, bool high) {
    if (s > kEpsilon && s < size - kEpsilon) return true;
    if (s >= -kEpsilon && s <= kEpsilon) return low;
    if (s >= size - kEpsilon && s <= size + kEpsilon) return high;
    return false;
}

std::int32_t TruncClamp(double v, std::int32_t size) {
    const std::int32_t t = (v > -2147483648.0 && v < 2147483648.0) ? static_cast<std::int32_t>(v) : 0;
    return std::clamp(t, 0, size - 1);
}

std::uint32_t Byte(double v) {
    if (!(v > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(255.0, v));
}

double BlendChannel(double cs, double cd, double as, double ad, std::int32_t mode) {
    const double ps = SwfBitmapSurface::Premultiplied(std::uint32_t(cs), std::uint32_t(as)) / 255.0;
    const double pd = SwfBitmapSurface::Premultiplied(std::uint32_t(cd), std::uint32_t(ad)) / 255.0;
    const double an = as / 255.0, dn = ad / 255.0;
    switch (mode) {
    case 0:
    case 1:
    case 2: return ps + pd * (1 - an);
    case 4: return ps + pd * (1 - ps);
    case 8: return std::min(1.0, ps + pd);
    case 9: return std::max(0.0, pd - ps);
    default: break;
    }
    const double Cs = an == 0 ? 0 : ps / an;
    const double Cd = dn == 0 ? 0 : pd / dn;
    double b;
    switch (mode) {
    case 3: b = Cs * Cd; break;
    case 5: b = std::max(Cs, Cd); break;
    case 6: b = std::min(Cs, Cd); break;
    case 7: b = std::fabs(Cs - Cd); break;
    case 10: b = 1 - Cd; break;
    case 13: b = Cd <= 0.5 ? 2 * Cs * Cd : 1 - 2 * (1 - Cs) * (1 - Cd); break;
    case 14: b = Cs <= 0.5 ? 2 * Cs * Cd : 1 - 2 * (1 - Cs) * (1 - Cd); break;
    default: b = Cs; break;
    }
    return ps * (1 - dn) + pd * (1 - an) + an * dn * b;
}

}  // namespace SwfBitmapSurfaceDrawDetail

namespace DD = SwfBitmapSurfaceDrawDetail;

std::int64_t SwfBitmapSurface::DrawCount() { return DD::draws.load(std::memory_order_relaxed); }

namespace {

struct PendingDrawClip {
    bool pending = false;
    bool honoured = false;
    Types::RectInt rect{};
};

PendingDrawClip& PendingClip() {
    thread_local PendingDrawClip clip;
    return clip;
}

}  // namespace

void SwfBitmapSurface::PostPendingDrawClip(const Types::RectInt& clip) {
    PendingDrawClip& pending = PendingClip();
    pending.rect = clip;
    pending.pending = true;
    pending.honoured = false;
}

void SwfBitmapSurface::WithdrawPendingDrawClip() { PendingClip().pending = false; }

std::optional<Types::RectInt> SwfBitmapSurface::TakePendingDrawClip() {
    PendingDrawClip& clip = PendingClip();
    clip.honoured = false;
    if (!clip.pending) return std::nullopt;
    clip.pending = false;
    return clip.rect;
}

void SwfBitmapSurface::MarkDrawClipHonoured() { PendingClip().honoured = true; }

bool SwfBitmapSurface::DrawClipHonoured() { return PendingClip().honoured; }

std::uint32_t SwfBitmapSurface::BlendPixelAvm2(std::uint32_t s, std::uint32_t d, std::int32_t mode,
                                               bool destinationTransparent) {
    const double as = double(s >> 24) / 255;
    std::uint32_t alpha = 255;
    if (destinationTransparent) {
        const double ad = double(d >> 24) / 255;
        const double v = (ad * (1 - as) + as) * 255 + 0.5;
        if (!(v > 0)) return 0;
        alpha = static_cast<std::uint32_t>(std::min(255.0, v));
        if (alpha == 0) return 0;
    }
    const std::uint32_t destinationAlpha = destinationTransparent ? (d >> 24) : 255;
    std::uint32_t out = alpha << 24;
    for (int c = 0; c < 3; ++c) {
        const double r = DD::BlendChannel(DD::Channel(s, c), DD::Channel(d, c), s >> 24, destinationAlpha, mode);
        std::uint32_t v = DD::Byte(r * 255 + 0.5);
        v = std::min(v, alpha);
        std::uint32_t channel;
        if (alpha == 255)
            channel = v;
        else if (v == 0)
            channel = 0;
        else
            channel = StoredStraight(v, alpha);
        out |= channel << (8 * c);
    }
    return out;
}

std::uint32_t SwfBitmapSurface::SampleBilinearAvm2(const std::uint32_t* pixels, std::int32_t w, std::int32_t h,
                                                   double sx, double sy) {
    const double qx = sx - 0.5, qy = sy - 0.5;
    const double fx = std::floor(qx), fy = std::floor(qy);
    const std::int32_t bx = (fx > -2147483648.0 && fx < 2147483647.0) ? static_cast<std::int32_t>(fx) : 0;
    const std::int32_t by = (fy > -2147483648.0 && fy < 2147483647.0) ? static_cast<std::int32_t>(fy) : 0;
    const double tx = qx - bx, ty = qy - by;
    auto tap = [&](std::int64_t x, std::int64_t y) {
        x = std::clamp<std::int64_t>(x, 0, w - 1);
        y = std::clamp<std::int64_t>(y, 0, h - 1);
        return pixels[std::size_t(x) + std::size_t(h - 1 - y) * std::size_t(w)];
    };
    const std::uint32_t p[4] = {tap(bx, by), tap(std::int64_t(bx) + 1, by), tap(bx, std::int64_t(by) + 1),
                                tap(std::int64_t(bx) + 1, std::int64_t(by) + 1)};
    const double weights[4] = {(1 - tx) * (1 - ty) * (p[0] >> 24), tx * (1 - ty) * (p[1] >> 24),
                               (1 - tx) * ty * (p[2] >> 24), tx * ty * (p[3] >> 24)};
    const double total = weights[0] + weights[1] + weights[2] + weights[3];
    if (!(total > 0)) return 0;
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += DD::Channel(p[k], c) * weights[k];
        out |= DD::Byte(sum / total + 0.5) << (8 * c);
    }
    return out | (DD::Byte(total + 0.5) << 24);
}

void SwfBitmapSurface::DrawSurfaceAvm2(const std::shared_ptr<SwfBitmapSurface>& source, const Types::Matrix2D& m,
                                       const Types::ColorTransform& ct, std::int32_t mode,
                                       const std::optional<Types::Rect>& clip, bool smoothing) {
    if (!source || mode == 11 || mode == 12) return;
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    double tx = static_cast<double>(m.tx * 0.05f), ty = static_cast<double>(m.ty * 0.05f);
    const double det = a * d - b * c;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || !std::isfinite(tx) ||
        !std::isfinite(ty) || det == 0 || !std::isfinite(det))
        return;
    const bool identity = a == 1 && b == 0 && c == 0 && d == 1;
    if (identity && mode < 3) {
        tx = std::floor(tx);
        ty = std::floor(ty);
    }
    const double sw = source->width, sh = source->height;
    const double xs[4] = {tx, a * sw + tx, c * sh + tx, a * sw + c * sh + tx};
    const double ys[4] = {ty, b * sw + ty, d * sh + ty, b * sw + d * sh + ty};
    double minX = std::max(0.0, *std::min_element(xs, xs + 4));
    double maxX = std::min(double(width), *std::max_element(xs, xs + 4));
    double minY = std::max(0.0, *std::min_element(ys, ys + 4));
    double maxY = std::min(double(height), *std::max_element(ys, ys + 4));
    if (clip) {
        double cx = clip->x, cy = clip->y, cw = clip->width, ch = clip->height;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cw) || !std::isfinite(ch) || !(cw > 0) ||
            !(ch > 0))
            return;
        if (identity && mode < 3) {
            cx = std::floor(cx);
            cy = std::floor(cy);
            cw = std::ceil(cw);
            ch = std::ceil(ch);
        }
        minX = std::max(minX, cx);
        minY = std::max(minY, cy);
        maxX = std::min(maxX, cx + cw);
        maxY = std::min(maxY, cy + ch);
    }
    if (!(maxX > minX) || !(maxY > minY)) return;
    const std::int32_t x0 = std::max(0, static_cast<std::int32_t>(std::floor(minX)));
    const std::int32_t x1 = std::min(width, static_cast<std::int32_t>(std::ceil(maxX)));
    const std::int32_t y0 = std::max(0, static_cast<std::int32_t>(std::floor(minY)));
    const std::int32_t y1 = std::min(height, static_cast<std::int32_t>(std::ceil(maxY)));

    DD::draws.fetch_add(1, std::memory_order_relaxed);

    // A plain draw into an opaque GPU-resident picture stays on the GPU: one quad
    // instead of a readback. Its fixed-function blend rounds partial alpha once in
    // 8 bits where the CPU premultiplies through the tables. The quad's source
    // coordinates are interpolated in single precision and it is grown by 1/256
    // of a source pixel, so a nearest sample landing exactly on a texel border,
    // or an edge of a shrunk draw (grown by less than the rasteriser's subpixel
    // step), can come out a texel or a row apart from the CPU: those draws, and
    // smoothed ones that shrink an axis, stay on the CPU.
    const bool gpuExact = identity || (smoothing && std::hypot(a, b) >= 1 && std::hypot(c, d) >= 1);
    if (mode < 3 && !clip && gpuExact && CanBlitOnGpu(source.get(), false)) {
        if (std::shared_ptr<Gfx::Texture> texture = source->GetSamplingTexture()) {
            const bool exact = identity && tx == std::floor(tx) && ty == std::floor(ty);
            BlitOnGpu(texture, source->width, source->height, &ct, smoothing && !exact, 0, 0, float(source->width),
                      float(source->height), a, b, c, d, tx, ty, false, false, nullptr, false);
            return;
        }
    }

    const std::vector<std::uint32_t> copy = source.get() == this ? CpuPixels() : std::vector<std::uint32_t>();
    const std::vector<std::uint32_t>& from = source.get() == this ? copy : source->CpuPixels();
    std::vector<std::uint32_t>& to = CpuPixels();
    const bool knownOpaque = alphaKnownOpaque;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const bool left = DD::EdgeTieRule(ia, ic), right = DD::EdgeTieRule(-ia, -ic);
    const bool top = DD::EdgeTieRule(ib, id), bottom = DD::EdgeTieRule(-ib, -id);
    const bool exact = identity && tx == std::floor(tx) && ty == std::floor(ty);
    const bool plain = ct.redMultiplier == 1 && ct.greenMultiplier == 1 && ct.blueMultiplier == 1 &&
                       ct.alphaMultiplier == 1 && ct.redOffset == 0 && ct.greenOffset == 0 && ct.blueOffset == 0 &&
                       ct.alphaOffset == 0;
    const std::int32_t W = source->width, H = source->height;
    std::atomic<bool> changed{false};
    auto row = [&](int y) {
        bool rowChanged = false;
        std::uint32_t* out = to.data() + std::size_t(height - 1 - y) * std::size_t(width);
        for (std::int32_t x = x0; x < x1; ++x) {
            const double ux = x + 0.5 - tx, uy = y + 0.5 - ty;
            const double sx = ia * ux + ic * uy;
            const double sy = ib * ux + id * uy;
            if (!DD::Covered(sx, W, left, right) || !DD::Covered(sy, H, top, bottom)) continue;
            std::uint32_t s;
            if (smoothing && !exact)
                s = SampleBilinearAvm2(from.data(), W, H, sx, sy);
            else
                s = from[std::size_t(DD::TruncClamp(sx, W)) +
                         std::size_t(H - 1 - DD::TruncClamp(sy, H)) * std::size_t(W)];
            if (!plain) {
                const float alpha = ct.alphaOffset * 255 + float(s >> 24) * ct.alphaMultiplier;
                if (!(alpha > 0)) continue;
                const float mul[3] = {ct.redMultiplier, ct.greenMultiplier, ct.blueMultiplier};
                const float off[3] = {ct.redOffset, ct.greenOffset, ct.blueOffset};
                std::uint32_t word = static_cast<std::uint32_t>(std::min(255.0f, alpha)) << 24;
                for (int k = 0; k < 3; ++k) {
                    const float v = off[k] * 255 + float(DD::Channel(s, k)) * mul[k];
                    word |= (v > 0 ? static_cast<std::uint32_t>(std::min(255.0f, v)) : 0u) << (8 * k);
                }
                s = word;
            }
            if ((s >> 24) == 0) continue;
            std::uint32_t& target = out[x];
            if ((s >> 24) == 255 && (target >> 24) == 255 && mode == 8) {
                std::uint32_t word = 0xFF000000u;
                for (int k = 0; k < 3; ++k)
                    word |= std::min<std::uint32_t>(255, DD::Channel(s, k) + DD::Channel(target, k)) << (8 * k);
                target = word;
            } else if ((s >> 24) == 255 && mode <= 2) {
                target = s;
            } else {
                target = BlendPixelAvm2(s, target, mode, transparent);
            }
            rowChanged = true;
        }
        if (rowChanged) changed.store(true, std::memory_order_relaxed);
    };
    const std::int64_t area = std::int64_t(x1 - x0) * (y1 - y0);
    if (area < DD::kParallelPixels || AppServices::ProcessorCount < 2) {
        for (std::int32_t y = y0; y < y1; ++y) row(y);
    } else {
        Core::SwfParallel::For(y1 - y0, Core::SwfParallel::HelperThreadCount(), [&](int i) { row(y0 + i); });
    }
    if (changed.load()) {
        MarkCpuModified();
        alphaKnownOpaque = knownOpaque;
        ++version;
    }
}

void SwfBitmapSurface::ApplyAlphaMaskAvm2(const std::shared_ptr<SwfBitmapSurface>& mask, bool erase) {
    if (!mask || !transparent || mask->width != width || mask->height != height) return;
    const std::vector<std::uint32_t> maskPixels = mask->CpuPixels();
    std::vector<std::uint32_t>& p = CpuPixels();
    bool changed = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const std::uint32_t k = erase ? 255 - (maskPixels[i] >> 24) : (maskPixels[i] >> 24);
        const std::uint32_t a = p[i] >> 24;
        if (k == 255 || a == 0) continue;
        const std::uint32_t m = a * k;
        std::uint32_t word = 0;
        if (m >= 128) {
            const std::uint32_t na = (m + 127) / 255;
            word = na << 24;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t pm = std::uint32_t(Premultiplied(DD::Channel(p[i], c), a)) * k;
                word |= (pm >= 128 ? std::uint32_t(StoredStraight((pm + 127) / 255, na)) : 0u) << (8 * c);
            }
        }
        if (word != p[i]) {
            p[i] = word;
            changed = true;
        }
    }
    if (changed) {
        MarkCpuModified();
        ++version;
    }
}

}  // namespace Veltrane::Display
