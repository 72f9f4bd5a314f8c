#include "display/SwfBitmapSurface.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <cstring>
#include <unordered_map>

#include "base/GcHeap.h"
#include "display/SurfaceGpuServices.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"

namespace Veltrane::Display {

namespace SwfBitmapSurfaceDetail {

std::atomic<std::int32_t> maxTextureSizeOverride{0};

// Weak references to surfaces that still read a texture's pixels; pruned on
// every 256th append so that dead entries cannot pile up.
std::vector<std::weak_ptr<SwfBitmapSurface>>& LazySurfaces() {
    static std::vector<std::weak_ptr<SwfBitmapSurface>> list;
    return list;
}

// Textures made from surfaces turn back into exact copies of those surfaces.
struct Snapshot {
    std::weak_ptr<Gfx::Texture2D> texture;
    std::shared_ptr<SwfBitmapSurface> surface;
};

// Never destroyed, as the registry below.
std::unordered_map<const Gfx::Texture2D*, Snapshot>& Snapshots() {
    static auto& map = *new std::unordered_map<const Gfx::Texture2D*, Snapshot>;
    return map;
}

void PruneSnapshots() {
    auto& map = Snapshots();
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.texture.expired())
            it = map.erase(it);
        else
            ++it;
    }
}

struct RegistryEntry {
    std::weak_ptr<SwfBitmapSurface> surface;
    std::shared_ptr<SwfBitmapSurface::GpuResources> gpu;
};

// Never destroyed: it holds GPU objects, whose destructors must not run at
// exit after the driver is gone.
std::vector<RegistryEntry>& Registry() {
    static std::vector<RegistryEntry>& registry = *new std::vector<RegistryEntry>;
    return registry;
}

std::int64_t gpuBytes = 0;
std::int64_t cpuBytes = 0;
std::int64_t gpuBaseline = 0;
std::int64_t cpuBaseline = 0;
std::int64_t lastHousekeeping = 0;
std::int32_t pressureCollections = 0;

// Idle times: GPU objects after 3 s, CPU copies after 10 s; a pass is overdue after 0.5 s.
constexpr std::int64_t kGpuIdle = 3000000000;
constexpr std::int64_t kCpuIdle = 10000000000;
constexpr std::int64_t kOverdue = 500000000;
// Smaller CPU copies are never released.
constexpr std::int64_t kReleasablePixels = 65536;

std::function<std::int64_t()>& Clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

std::int64_t Now() {
    if (Clock()) return Clock()();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t TextureBytes(const Gfx::Texture& t) { return std::int64_t(t.GetWidth()) * t.GetHeight() * 4; }

std::int64_t readbacks = 0;
std::int64_t readbackPixels = 0;
std::int64_t readbackNanoseconds = 0;
// Read by the script machines' time-outs on their own threads.
std::atomic<std::int64_t> gpuStallNanoseconds{0};
std::atomic<std::int64_t> nativeDrawingNanoseconds{0};

// Times one readback: the wait for the GPU goes to the statistics and to the
// stall total, so a slow read is not charged to the running script.
class ReadbackTimer {
public:
    ReadbackTimer() : start_(std::chrono::steady_clock::now()) {}
    ~ReadbackTimer() {
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
        readbackNanoseconds += elapsed;
        gpuStallNanoseconds.fetch_add(elapsed, std::memory_order_relaxed);
    }
    ReadbackTimer(const ReadbackTimer&) = delete;
    ReadbackTimer& operator=(const ReadbackTimer&) = delete;

private:
    std::chrono::steady_clock::time_point start_;
};

// Surfaces of at most this many pixels drop their render targets at readback.
constexpr std::int64_t kSmallSurfacePixels = 65536;

// Gives a render target back: to the pool when nobody else holds it, else its GL objects go.
void ReleaseRenderTexture(std::shared_ptr<Gfx::RenderTexture>& slot) {
    if (!slot) return;
    gpuBytes -= TextureBytes(*slot);
    if (slot.use_count() != 1 || !RenderTexturePool::TryPoolRenderTexture(slot)) slot->Release();
    slot.reset();
}

void DropRenderTexture(std::shared_ptr<Gfx::RenderTexture>& slot) {
    if (!slot) return;
    gpuBytes -= TextureBytes(*slot);
    slot->Release();
    slot.reset();
}

void ReleaseResources(SwfBitmapSurface::GpuResources& gpu) {
    if (gpu.texture) {
        gpuBytes -= TextureBytes(*gpu.texture);
        gpu.texture.reset();
    }
    ReleaseRenderTexture(gpu.current);
    ReleaseRenderTexture(gpu.draw);
    ReleaseRenderTexture(gpu.straight);
}

// Pass 0 premultiplies, pass 1 returns to straight colour; null without the shader.
Gfx::Material* AlphaConvertMaterial() {
    // Never destroyed: a blit leaves its source texture in the material.
    static const auto* material = new std::shared_ptr<Gfx::Material>([] {
        auto shader = Gfx::Shader::Find("Hidden/Veltrane/AlphaConvert");
        return shader ? std::make_shared<Gfx::Material>(shader) : nullptr;
    }());
    return material->get();
}

void Convert(Gfx::Texture* source, Gfx::RenderTexture* destination, bool premultiply) {
    if (Gfx::Material* material = AlphaConvertMaterial())
        Gfx::Graphics::BlitWithMaterial(source, destination, material, premultiply ? 0 : 1);
    else
        Gfx::Graphics::Blit(source, destination);
}

void CountCpu(SwfBitmapSurface& s) {
    const std::int64_t bytes = std::int64_t(s.pixels.capacity()) * 4;
    cpuBytes += bytes - s.cpuBytesCounted;
    s.cpuBytesCounted = bytes;
}

std::uint32_t SwapRedBlue(std::uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); }

std::uint32_t TableUnpremultiply(std::uint32_t p, std::uint32_t a) {
    return std::min<std::uint32_t>(255, (p * SwfBitmapSurface::UnpremultiplyTable[a] + 32768) >> 16);
}

}  // namespace SwfBitmapSurfaceDetail

// 16.16 factors close to 255 / alpha; data, not a formula (entry 255 is 0xFF80).
const std::uint32_t SwfBitmapSurface::UnpremultiplyTable[256] = {
    0x0,      0xFE8000, 0x7F4000, 0x54D556, 0x3FA000, 0x32E667, 0x2A6AAB, 0x246AAB, 0x1FD556, 0x1C5000, 0x197334,
    0x172AAB, 0x153A2F, 0x139C72, 0x123556, 0x10F778, 0xFEDB7,  0xEF879,  0xE2800,  0xD6AAB,  0xCBC3D,  0xC238F,
    0xB9556,  0xB1556,  0xA9E1F,  0xA3217,  0x9CDEA,  0x970F1,  0x91AAB,  0x8CAAB,  0x87BBC,  0x83852,  0x7F778,
    0x7B9CF,  0x77C3D,  0x74889,  0x714A6,  0x6E319,  0x6B4F8,  0x688D4,  0x65F2E,  0x637CC,  0x611C8,  0x5EDB7,
    0x5CAEE,  0x5A9AD,  0x58AAB,  0x56BA3,  0x54F92,  0x533E5,  0x518E4,  0x4FD7E,  0x4E6F5,  0x4CEC5,  0x4B7A7,
    0x4A1E2,  0x48CCD,  0x478E4,  0x464ED,  0x451C8,  0x43EEB,  0x42DE4,  0x41BD4,  0x40BDB,  0x3FBDF,  0x3EBCB,
    0x3DCE8,  0x3CDEA,  0x3BF04,  0x3B1F4,  0x3A3EF,  0x396ED,  0x389B3,  0x37DF0,  0x371F9,  0x365F8,  0x359E0,
    0x34EFB,  0x343E1,  0x339E8,  0x32FC3,  0x324FB,  0x31BE6,  0x311EC,  0x308EF,  0x2FE7F,  0x2F6FD,  0x2EDF3,
    0x2E4F6,  0x2DCF4,  0x2D4D7,  0x2CC82,  0x2C4CD,  0x2BCF4,  0x2B5E6,  0x2AEEF,  0x2A7E6,  0x29FAC,  0x299F9,
    0x292F7,  0x28BE9,  0x285F5,  0x27EBF,  0x278FD,  0x272FC,  0x26CFA,  0x266F5,  0x261F6,  0x25BF2,  0x255F9,
    0x250FB,  0x24BEF,  0x245FA,  0x240FD,  0x23BF4,  0x236DC,  0x231FC,  0x22CFA,  0x228E9,  0x223F5,  0x21FBA,
    0x21AE5,  0x216FA,  0x211FC,  0x20DFC,  0x209F5,  0x205FC,  0x201F9,  0x1FDF8,  0x1F9F7,  0x1F5FC,  0x1F1F4,
    0x1EDF3,  0x1E9F8,  0x1E6FE,  0x1E2FD,  0x1DFC2,  0x1DBF7,  0x1D8FA,  0x1D4FC,  0x1D1F8,  0x1CDF7,  0x1CAFE,
    0x1C7F0,  0x1C4FF,  0x1C1FB,  0x1BEF8,  0x1BBF7,  0x1B8FD,  0x1B5FD,  0x1B2FC,  0x1AFE3,  0x1ACF3,  0x1A9F8,
    0x1A6FF,  0x1A4F6,  0x1A1FC,  0x19EFC,  0x19CFC,  0x199F9,  0x197F2,  0x194FC,  0x191F8,  0x18FE7,  0x18DF7,
    0x18AFF,  0x188FC,  0x185FA,  0x183F9,  0x181FD,  0x17F40,  0x17CFD,  0x17AFB,  0x178FD,  0x176FA,  0x174FE,
    0x171F9,  0x16FE9,  0x16DF9,  0x16BFB,  0x169FB,  0x167F5,  0x165FB,  0x163F9,  0x161FD,  0x15FD4,  0x15DFD,
    0x15CFE,  0x15AFD,  0x158FE,  0x156FC,  0x154FE,  0x153FA,  0x151FB,  0x14FEA,  0x14DFB,  0x14CFD,  0x14AFC,
    0x148FE,  0x147F4,  0x145FA,  0x143F9,  0x142FD,  0x140FD,  0x13FB0,  0x13DFD,  0x13BF9,  0x13AFE,  0x138FF,
    0x137F6,  0x135FA,  0x134FF,  0x132FE,  0x131FC,  0x130FD,  0x12EFD,  0x12DFC,  0x12BFB,  0x12AFD,  0x129FC,
    0x127F6,  0x126FE,  0x125FE,  0x123FC,  0x122FD,  0x121FE,  0x11FDB,  0x11EFE,  0x11DFE,  0x11CFF,  0x11AFF,
    0x119FD,  0x118FF,  0x117F7,  0x115FE,  0x114FF,  0x113FB,  0x112FF,  0x111FC,  0x110FE,  0x10FEF,  0x10DFC,
    0x10CFD,  0x10BFB,  0x10AFE,  0x109FD,  0x108FF,  0x107F8,  0x106FE,  0x105FE,  0x104FD,  0x103FC,  0x102FE,
    0x101FE,  0x100FF,  0xFF80,
};

SwfBitmapSurface::SwfBitmapSurface(std::int32_t w, std::int32_t h, bool isTransparent, std::uint32_t fillArgb) {
    w = w < 2 ? 1 : w;
    h = h < 2 ? 1 : h;
    const std::int32_t m = MaxTextureSize();
    if (w > m || h > m) {
        if (std::uint64_t(w) * std::uint64_t(h) <= MaxOversizedPixels) {
            oversized = true;
        } else {
            w = std::min(w, m);
            h = std::min(h, m);
        }
    }
    width = w;
    height = h;
    transparent = isTransparent;
    uniform = true;
    fillColor = ArgbToStored(fillArgb, isTransparent);
    version = 1;
}

SwfBitmapSurface::~SwfBitmapSurface() { SwfBitmapSurfaceDetail::cpuBytes -= cpuBytesCounted; }

SwfBitmapSurface::GpuResources::~GpuResources() = default;

std::int32_t SwfBitmapSurface::MaxTextureSize() {
    const std::int32_t forced = SwfBitmapSurfaceDetail::maxTextureSizeOverride.load();
    if (forced > 0) return forced;
    static const std::int32_t cached = [] {
        const std::int32_t reported = Gfx::SystemInfo::GetMaxTextureSize();
        if (reported <= 0) return 4096;
        return std::clamp(reported, 2048, 16384);
    }();
    return cached;
}

void SwfBitmapSurface::SetMaxTextureSizeForTesting(std::int32_t size) {
    SwfBitmapSurfaceDetail::maxTextureSizeOverride.store(size);
}

std::uint32_t SwfBitmapSurface::ArgbToStored(std::uint32_t argb, bool isTransparent) {
    const std::uint32_t stored = SwfBitmapSurfaceDetail::SwapRedBlue(argb);
    return isTransparent ? stored : (stored | 0xFF000000u);
}

std::uint32_t SwfBitmapSurface::StoredToArgb(std::uint32_t stored) {
    return SwfBitmapSurfaceDetail::SwapRedBlue(stored);
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::CreateEmptyPlaceholder() {
    auto surface = std::make_shared<SwfBitmapSurface>(1, 1, true, 0);
    surface->emptyPlaceholder = true;
    return surface;
}

std::vector<std::uint32_t>& SwfBitmapSurface::EnsureCpuPixels() {
    if (lazySource) {
        std::shared_ptr<Gfx::Texture2D> source = std::move(lazySource);
        lazySource.reset();
        lazySourceData = nullptr;
        lazySourceLength = 0;
        if (source->IsReadable()) {
            std::vector<std::uint32_t> taken = source->GetPixels32();
            if (taken.size() == std::size_t(width) * std::size_t(height)) {
                pixels = std::move(taken);
                cpuDirty = true;
                SwfBitmapSurfaceDetail::CountCpu(*this);
                return pixels;
            }
        }
    }
    pixels.assign(std::size_t(width) * std::size_t(height), 0u);
    if (fillColor != 0) std::fill(pixels.begin(), pixels.end(), fillColor);
    SwfBitmapSurfaceDetail::CountCpu(*this);
    return pixels;
}

std::vector<std::uint32_t>& SwfBitmapSurface::CpuPixels() {
    SyncToCpu();
    cpuTouched = true;
    if (pixels.empty()) EnsureCpuPixels();
    return pixels;
}

void SwfBitmapSurface::MarkCpuModified() {
    if (lazySource) {
        cpuTouched = true;
        if (pixels.empty()) EnsureCpuPixels();
    }
    cpuDirty = true;
    alphaKnownOpaque = false;
    uniform = false;
}

std::uint32_t SwfBitmapSurface::ReadStoredPixel(std::int32_t index) {
    if (!pixels.empty()) {
        cpuTouched = true;
        return pixels[static_cast<std::size_t>(index)];
    }
    if (lazySource && lazySource->IsReadable()) {
        const std::int32_t format = lazySource->GetFormat();
        // The byte formats: 1 is RGB, 2 RGBA, 7 ARGB.
        const std::size_t bytesPerPixel = format == 1 ? 3 : ((format == 2 || format == 7) ? 4 : 0);
        if (bytesPerPixel != 0) {
            if (lazySourceData == nullptr) {
                lazySourceData = lazySource->GetRawTextureData().data();
                lazySourceLength = lazySource->GetRawTextureData().size();
            }
            if (index >= 0 && (std::size_t(index) + 1) * bytesPerPixel <= lazySourceLength) {
                const std::uint8_t* p = lazySourceData + std::size_t(index) * bytesPerPixel;
                if (format == 1) return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | 0xFF000000u;
                if (format == 2)
                    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                           (std::uint32_t(p[3]) << 24);
                return p[1] | (std::uint32_t(p[2]) << 8) | (std::uint32_t(p[3]) << 16) | (std::uint32_t(p[0]) << 24);
            }
        }
    }
    cpuTouched = true;
    if (pixels.empty()) EnsureCpuPixels();
    return pixels[static_cast<std::size_t>(index)];
}

void SwfBitmapSurface::Dispose() {
    lazySource.reset();
    lazySourceData = nullptr;
    lazySourceLength = 0;
    SwfBitmapSurfaceDetail::ReleaseResources(*gpu);
    gpuAuthoritative = false;
    gpuPremultiplied = false;
    cpuDirty = true;
}

std::uint32_t SwfBitmapSurface::GetPixel32(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    std::uint32_t s = 0;
    if (!ReadPixelFromGpu(x, y, s)) {
        SyncToCpu();
        s = ReadStoredPixel(x + (height - 1 - y) * width);
    }
    if (!transparent) return StoredToArgb(s);
    return StoredToArgbRoundTrip(s);
}

void SwfBitmapSurface::SetPixel32(std::int32_t x, std::int32_t y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    CpuPixels();
    At(x, y) = ArgbToStored(argb, transparent);
    MarkCpuModified();
    ++version;
}

void SwfBitmapSurface::SetPixel(std::int32_t x, std::int32_t y, std::uint32_t rgb) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    CpuPixels();
    std::uint32_t& p = At(x, y);
    const std::uint32_t alpha = transparent ? (p & 0xFF000000u) : 0xFF000000u;
    p = (ArgbToStored(rgb, true) & 0x00FFFFFFu) | alpha;
    MarkCpuModified();
    ++version;
}

std::uint32_t SwfBitmapSurface::Premultiply(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    return (a << 24) | (PM((argb >> 16) & 0xFF, a) << 16) | (PM((argb >> 8) & 0xFF, a) << 8) | PM(argb & 0xFF, a);
}

std::uint32_t SwfBitmapSurface::Unpremultiply(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    auto channel = [&](int shift) {
        return SwfBitmapSurfaceDetail::TableUnpremultiply(PM((argb >> shift) & 0xFF, a), a) << shift;
    };
    return (a << 24) | channel(16) | channel(8) | channel(0);
}

std::uint32_t SwfBitmapSurface::StoredToArgbRoundTrip(std::uint32_t stored) {
    const std::uint32_t a = stored >> 24;
    if (a == 255) return StoredToArgb(stored);
    if (a == 0) return 0;
    return Unpremultiply(StoredToArgb(stored));
}

std::uint32_t SwfBitmapSurface::UnpremultiplyChannel(std::uint32_t p, std::uint32_t a, std::uint32_t factor) {
    const std::uint32_t q = std::min(p, a);
    const std::int32_t s = static_cast<std::int32_t>(std::min<std::uint32_t>(255, (factor * q + 32768) >> 16));
    static constexpr std::int32_t kOffsets[7] = {0, 1, -1, 2, -2, 3, -3};
    for (std::int32_t offset : kOffsets) {
        const std::int32_t v = s + offset;
        if (v < 0 || v > 255) continue;
        if (PM(static_cast<std::uint32_t>(v), a) == q) return static_cast<std::uint32_t>(v);
    }
    return static_cast<std::uint32_t>(s);
}

std::uint32_t SwfBitmapSurface::UnpremultiplyExact(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    if (a == 0) return 0;
    if (a == 255) return r | (g << 8) | (b << 16) | 0xFF000000u;
    const std::uint32_t factor = UnpremultiplyTable[a];
    return UnpremultiplyChannel(r, a, factor) | (UnpremultiplyChannel(g, a, factor) << 8) |
           (UnpremultiplyChannel(b, a, factor) << 16) | (a << 24);
}

void SwfBitmapSurface::UnpremultiplyInPlace(std::uint32_t* buffer, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t s = buffer[i];
        const std::uint32_t a = s >> 24;
        if (a == 255) continue;
        if (a == 0) {
            if (s != 0) buffer[i] = 0;
            continue;
        }
        buffer[i] = UnpremultiplyExact(s & 0xFF, (s >> 8) & 0xFF, (s >> 16) & 0xFF, a);
    }
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::CreateFromPixels(std::int32_t w, std::int32_t h,
                                                                     const std::vector<std::uint32_t>& source,
                                                                     bool isTransparent) {
    auto surface = std::make_shared<SwfBitmapSurface>(w, h, isTransparent, 0);
    surface->CpuPixels();
    if (source.size() == surface->pixels.size()) std::memcpy(surface->pixels.data(), source.data(), source.size() * 4);
    surface->MarkCpuModified();
    ++surface->version;
    return surface;
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::CreateCopy(const std::shared_ptr<SwfBitmapSurface>& source,
                                                               bool isTransparent) {
    auto surface = std::make_shared<SwfBitmapSurface>(source->width, source->height, isTransparent, 0);
    const std::vector<std::uint32_t>& from = source->CpuPixels();
    std::vector<std::uint32_t>& to = surface->CpuPixels();
    std::memcpy(to.data(), from.data(), std::min(from.size(), to.size()) * 4);
    if (!isTransparent) {
        for (std::uint32_t& p : to) p |= 0xFF000000u;
    }
    surface->MarkCpuModified();
    ++surface->version;
    return surface;
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::Clone() {
    auto surface = std::make_shared<SwfBitmapSurface>(width, height, transparent, 0);
    if (!lazySource) {
        const std::vector<std::uint32_t>& from = CpuPixels();
        surface->CpuPixels() = from;
        surface->MarkCpuModified();
    } else {
        AttachLazySource(*surface, lazySource);
    }
    ++surface->version;
    return surface;
}

void SwfBitmapSurface::AttachLazySource(SwfBitmapSurface& surface, std::shared_ptr<Gfx::Texture2D> texture) {
    surface.lazySource = std::move(texture);
    surface.lazySourceData = nullptr;
    surface.lazySourceLength = 0;
    surface.uniform = false;
    surface.cpuDirty = true;
    auto& list = SwfBitmapSurfaceDetail::LazySurfaces();
    if (!list.empty() && list.size() % 256 == 0) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const std::weak_ptr<SwfBitmapSurface>& entry) {
                                      const auto alive = entry.lock();
                                      return !alive || !alive->lazySource;
                                  }),
                   list.end());
    }
    list.push_back(surface.weak_from_this());
}

void SwfBitmapSurface::ReleaseLazySourcesOf(const Gfx::Texture2D* texture) {
    auto& list = SwfBitmapSurfaceDetail::LazySurfaces();
    for (std::size_t i = list.size(); i-- > 0;) {
        const auto surface = list[i].lock();
        if (surface && surface->lazySource && surface->lazySource.get() != texture) continue;
        if (surface && surface->lazySource) {
            surface->cpuTouched = true;
            if (surface->pixels.empty()) surface->EnsureCpuPixels();
        }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::int32_t SwfBitmapSurface::DownscaleFactor() const {
    if (!oversized) return 1;
    const std::int32_t m = MaxTextureSize();
    return std::max(1, (std::max(width, height) + m - 1) / m);
}

std::vector<std::uint32_t>& SwfBitmapSurface::BuildDownscaledPixels() {
    const std::int32_t d = DownscaleFactor();
    const std::int32_t dw = (width + d - 1) / d;
    const std::int32_t dh = (height + d - 1) / d;
    if (downscaledPixels.size() != std::size_t(dw) * std::size_t(dh))
        downscaledPixels.assign(std::size_t(dw) * std::size_t(dh), 0u);
    const std::vector<std::uint32_t>& source = CpuPixels();
    for (std::int32_t y = 0; y < dh; ++y) {
        const std::int32_t sy = std::min(d * y, height - 1);
        const std::uint32_t* in = source.data() + std::size_t(height - 1 - sy) * std::size_t(width);
        std::uint32_t* out = downscaledPixels.data() + std::size_t(dh - 1 - y) * std::size_t(dw);
        for (std::int32_t x = 0; x < dw; ++x) out[x] = in[std::min(d * x, width - 1)];
    }
    return downscaledPixels;
}

std::shared_ptr<Gfx::Texture2D> SwfBitmapSurface::CreateSnapshotTexture() {
    const std::int32_t d = DownscaleFactor();
    const std::int32_t w = (width + d - 1) / d;
    const std::int32_t h = (height + d - 1) / d;
    auto texture = Gfx::Texture2D::CreateGpuOnly(w, h, 2, false, true);
    texture->SetWrapMode(1);
    texture->SetFilterMode(1);
    const std::vector<std::uint32_t>& picture = oversized ? BuildDownscaledPixels() : CpuPixels();
    texture->UploadPixels32(picture.data(), picture.size());
    RegisterLogicalTextureSize(texture, width, height);
    SwfBitmapSurfaceDetail::PruneSnapshots();
    SwfBitmapSurfaceDetail::Snapshots()[texture.get()] = {texture, shared_from_this()};
    return texture;
}

std::shared_ptr<SwfBitmapSurface> SwfBitmapSurface::CreateFromTexture(const std::shared_ptr<Gfx::Texture2D>& texture,
                                                                      bool isTransparent) {
    if (!texture) return nullptr;
    auto& snapshots = SwfBitmapSurfaceDetail::Snapshots();
    if (auto found = snapshots.find(texture.get()); found != snapshots.end()) {
        if (!found->second.texture.expired()) return CreateCopy(found->second.surface, isTransparent);
        snapshots.erase(found);
    }
    auto surface = std::make_shared<SwfBitmapSurface>(texture->GetWidth(), texture->GetHeight(), isTransparent, 0);
    const bool sameSize = surface->width == texture->GetWidth() && surface->height == texture->GetHeight();
    if (sameSize && texture->IsReadable() && (isTransparent || texture->GetFormat() == 1)) {
        AttachLazySource(*surface, texture);
        ++surface->version;
        return surface;
    }
    if (texture->IsReadable()) {
        std::vector<std::uint32_t> taken = texture->GetPixels32();
        std::vector<std::uint32_t>& p = surface->CpuPixels();
        if (taken.size() == p.size()) std::memcpy(p.data(), taken.data(), p.size() * 4);
        if (!isTransparent) {
            for (std::uint32_t& word : p) word |= 0xFF000000u;
        }
        surface->MarkCpuModified();
        ++surface->version;
    }
    return surface;
}

void SwfBitmapSurface::CopyRectToTexture(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                         Gfx::Texture2D& texture, bool premultiply) {
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || std::int64_t(x) + w > width || std::int64_t(y) + h > height) return;
    const std::vector<std::uint32_t>& p = CpuPixels();
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    for (std::int32_t i = 0; i < h; ++i) {
        const std::uint32_t* row = p.data() + std::size_t(height - y - h + i) * std::size_t(width) + x;
        for (std::int32_t k = 0; k < w; ++k) {
            std::uint32_t word = row[k];
            const std::uint32_t a = word >> 24;
            if (premultiply && a != 255)
                word = PM(word & 0xFF, a) | (PM((word >> 8) & 0xFF, a) << 8) | (PM((word >> 16) & 0xFF, a) << 16) |
                       (a << 24);
            out[std::size_t(i) * w + k] = word;
        }
    }
    texture.SetPixels32(out);
    texture.Apply(false, false);
}

void SwfBitmapSurface::CopyRectFromTexture(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                           const Gfx::Texture2D& texture, bool unpremultiply) {
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || std::int64_t(x) + w > width || std::int64_t(y) + h > height) return;
    const std::vector<std::uint8_t>& bytes = texture.GetRawTextureData();
    if (bytes.size() < std::size_t(w) * std::size_t(h) * 4) return;
    std::vector<std::uint32_t>& p = CpuPixels();
    for (std::int32_t i = 0; i < h; ++i) {
        std::uint32_t* row = p.data() + std::size_t(height - y - h + i) * std::size_t(width) + x;
        for (std::int32_t k = 0; k < w; ++k) {
            const std::uint8_t* b = bytes.data() + (std::size_t(i) * w + k) * 4;
            std::uint32_t word =
                b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
            if (unpremultiply && b[3] != 255) word = b[3] == 0 ? 0 : UnpremultiplyExact(b[0], b[1], b[2], b[3]);
            row[k] = word;
        }
    }
    MarkCpuModified();
    ++version;
}

std::shared_ptr<Gfx::Texture2D> SwfBitmapSurface::GetUploadedTexture() {
    if (lazySource && !gpuAuthoritative) return lazySource;
    SyncToCpu();
    if (!gpu->texture) {
        if (!registered) {
            registered = true;
            SwfBitmapSurfaceDetail::Registry().push_back({weak_from_this(), gpu});
        }
        const std::int32_t d = DownscaleFactor();
        auto texture = Gfx::Texture2D::CreateGpuOnly((width + d - 1) / d, (height + d - 1) / d, 2, false, true);
        texture->SetName("Veltrane BitmapData Texture");
        texture->SetWrapMode(1);
        texture->SetFilterMode(1);
        if (oversized) RegisterLogicalTextureSize(texture, width, height);
        SwfBitmapSurfaceDetail::gpuBytes += SwfBitmapSurfaceDetail::TextureBytes(*texture);
        gpu->texture = std::move(texture);
        cpuDirty = true;
    }
    if (cpuDirty) {
        const std::vector<std::uint32_t>& picture = oversized ? BuildDownscaledPixels() : CpuPixels();
        gpu->texture->UploadPixels32(picture.data(), picture.size());
        cpuDirty = false;
    }
    return gpu->texture;
}

std::shared_ptr<Gfx::RenderTexture> SwfBitmapSurface::CreateRenderTexture(const char* suffix) {
    std::shared_ptr<Gfx::RenderTexture> texture = RenderTexturePool::TakePooledRenderTexture(width, height, 0);
    if (texture) {
        const Gfx::RenderTextureRef saved = Gfx::RenderTexture::GetActive();
        Gfx::RenderTexture::SetActivePointer(texture.get());
        const float clear[4] = {0, 0, 0, 0};
        Gfx::GL::Clear(false, true, clear, 1.0f);
        Gfx::RenderTexture::SetActive(saved);
    } else {
        texture = std::make_shared<Gfx::RenderTexture>(width, height, 0, 0, 1);
        texture->SetAntiAliasing(1);
        texture->Create();
    }
    texture->SetName(std::string("Veltrane BitmapData ") + suffix);
    texture->SetWrapMode(1);
    texture->SetFilterMode(1);
    SwfBitmapSurfaceDetail::gpuBytes += SwfBitmapSurfaceDetail::TextureBytes(*texture);
    return texture;
}

void SwfBitmapSurface::EnsureCurrentTarget() {
    if (gpu->current && gpu->current->GetWidth() == width && gpu->current->GetHeight() == height) return;
    SwfBitmapSurfaceDetail::ReleaseRenderTexture(gpu->current);
    SwfBitmapSurfaceDetail::ReleaseRenderTexture(gpu->draw);
    SwfBitmapSurfaceDetail::ReleaseRenderTexture(gpu->straight);
    if (!registered) {
        registered = true;
        SwfBitmapSurfaceDetail::Registry().push_back({weak_from_this(), gpu});
    }
    gpu->current = CreateRenderTexture("Current");
    gpuAuthoritative = false;
    gpuPremultiplied = false;
    straightValid = false;
}

void SwfBitmapSurface::EnsureDrawTarget() {
    if (gpu->draw && gpu->draw->GetWidth() == width && gpu->draw->GetHeight() == height) return;
    SwfBitmapSurfaceDetail::ReleaseRenderTexture(gpu->draw);
    gpu->draw = CreateRenderTexture("Draw");
}

bool SwfBitmapSurface::TryClearToFill(Gfx::RenderTexture& target, bool premultiplied) {
    std::uint32_t c = fillColor;
    const std::uint32_t a = c >> 24;
    if (premultiplied && transparent && a != 255 && a != 0) return false;
    if (premultiplied && a == 0) c = 0;
    if (!uniform) return false;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = (c >> (8 * k)) & 0xFF;
        if (v != 0 && v != 255) return false;
    }
    const Gfx::RenderTextureRef saved = Gfx::RenderTexture::GetActive();
    Gfx::RenderTexture::SetActivePointer(&target);
    const float colour[4] = {float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float((c >> 16) & 0xFF) / 255,
                             float(c >> 24) / 255};
    Gfx::GL::Clear(false, true, colour, 1.0f);
    Gfx::RenderTexture::SetActive(saved);
    return true;
}

void SwfBitmapSurface::FillFromCpu(Gfx::RenderTexture& target, bool premultiplied) {
    const bool cleared = TryClearToFill(target, premultiplied);
    if (!cleared) {
        std::shared_ptr<Gfx::Texture2D> texture = GetUploadedTexture();
        if (premultiplied)
            SwfBitmapSurfaceDetail::Convert(texture.get(), &target, true);
        else
            Gfx::Graphics::Blit(texture.get(), &target);
    }
    dirtyRectValid = cleared;
    dirtyRect = {};
    outsideColor = fillColor;
}

Gfx::RenderTexture* SwfBitmapSurface::BeginGpuDraw(bool useDrawTarget, bool premultiplied) {
    const bool p = premultiplied && transparent;
    lastGpuUse = SwfBitmapSurfaceDetail::Now();
    EnsureCurrentTarget();
    opRectPending = false;
    if (useDrawTarget) {
        EnsureDrawTarget();
        if (gpuAuthoritative) {
            if (transparent && gpuPremultiplied != p && SwfBitmapSurfaceDetail::AlphaConvertMaterial() != nullptr)
                SwfBitmapSurfaceDetail::Convert(gpu->current.get(), gpu->draw.get(), p);
            else
                Gfx::Graphics::Blit(gpu->current.get(), gpu->draw.get());
        } else {
            FillFromCpu(*gpu->draw, p);
        }
        gpuPremultiplied = p;
        drawPending = true;
        return gpu->draw.get();
    }
    if (!gpuAuthoritative) {
        FillFromCpu(*gpu->current, p);
    } else if (transparent && gpuPremultiplied != p) {
        EnsureDrawTarget();
        SwfBitmapSurfaceDetail::Convert(gpu->current.get(), gpu->draw.get(), p);
        std::swap(gpu->current, gpu->draw);
    }
    gpuPremultiplied = p;
    drawPending = false;
    return gpu->current.get();
}

void SwfBitmapSurface::ReportOperationRect(const Types::RectInt& rect) {
    opRect = rect;
    opRectPending = true;
}

void SwfBitmapSurface::EndGpuDraw() {
    if (!gpu->current) return;
    if (drawPending) {
        std::swap(gpu->current, gpu->draw);
        drawPending = false;
    }
    if (dirtyRectValid) {
        if (opRectPending) {
            if (dirtyRect.width < 1 || dirtyRect.height < 1) {
                dirtyRect = opRect;
            } else {
                const std::int64_t x0 = std::min(opRect.x, dirtyRect.x);
                const std::int64_t y0 = std::min(opRect.y, dirtyRect.y);
                const std::int64_t x1 = std::max({std::int64_t(opRect.x) + opRect.width, std::int64_t(opRect.x),
                                                  std::int64_t(dirtyRect.x) + dirtyRect.width});
                const std::int64_t y1 = std::max({std::int64_t(opRect.y) + opRect.height, std::int64_t(opRect.y),
                                                  std::int64_t(dirtyRect.y) + dirtyRect.height});
                dirtyRect = {std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0)};
            }
        } else {
            dirtyRectValid = false;
        }
    }
    opRectPending = false;
    cpuDirty = false;
    gpuAuthoritative = true;
    lastGpuUse = SwfBitmapSurfaceDetail::Now();
    uniform = false;
    lazySource.reset();
    lazySourceData = nullptr;
    lazySourceLength = 0;
    straightValid = false;
    ++version;
    if (gpu->texture && !uploadTextureDropped) {
        SwfBitmapSurfaceDetail::gpuBytes -= SwfBitmapSurfaceDetail::TextureBytes(*gpu->texture);
        gpu->texture.reset();
        uploadTextureDropped = true;
    }
}

void SwfBitmapSurface::SyncToCpu() {
    if (!gpuAuthoritative || !gpu->current) return;
    if (cpuReleasedToGpu) cpuPinned = true;
    ++SwfBitmapSurfaceDetail::readbacks;
    SwfBitmapSurfaceDetail::readbackPixels += std::int64_t(width) * height;
    cpuTouched = true;
    if (pixels.empty()) {
        // The GPU picture replaces it whole: no fill from a stale colour or source.
        lazySource.reset();
        pixels.assign(std::size_t(width) * std::size_t(height), 0u);
        SwfBitmapSurfaceDetail::CountCpu(*this);
    }
    if (pixels.size() == std::size_t(width) * std::size_t(height)) {
        bool read = false;
        {
            const SwfBitmapSurfaceDetail::ReadbackTimer timer;
            read = gpu->current->ReadPixels32(0, 0, width, height, pixels.data());
        }
        if (read && transparent && gpuPremultiplied) UnpremultiplyInPlace(pixels.data(), pixels.size());
    }
    cpuDirty = true;
    gpuAuthoritative = false;
    alphaKnownOpaque = false;
    uniform = false;
    if (std::int64_t(width) * height <= SwfBitmapSurfaceDetail::kSmallSurfacePixels) {
        SwfBitmapSurfaceDetail::DropRenderTexture(gpu->current);
        SwfBitmapSurfaceDetail::DropRenderTexture(gpu->draw);
        SwfBitmapSurfaceDetail::DropRenderTexture(gpu->straight);
        straightValid = false;
    }
}

bool SwfBitmapSurface::TryGetUniformColor(std::uint32_t& stored) const {
    if (!uniform || gpuAuthoritative) return false;
    stored = fillColor;
    return true;
}

std::shared_ptr<Gfx::Texture> SwfBitmapSurface::GetSamplingTexture() {
    if (!gpuAuthoritative || !gpu->current) return GetUploadedTexture();
    if (transparent && gpuPremultiplied) {
        lastStraightUse = SwfBitmapSurfaceDetail::Now();
        if (!gpu->straight || gpu->straight->GetWidth() != width || gpu->straight->GetHeight() != height) {
            SwfBitmapSurfaceDetail::ReleaseRenderTexture(gpu->straight);
            gpu->straight = CreateRenderTexture("Straight");
            straightValid = false;
        } else if (straightValid) {
            return gpu->straight;
        }
        SwfBitmapSurfaceDetail::Convert(gpu->current.get(), gpu->straight.get(), false);
        straightValid = true;
        return gpu->straight;
    }
    return gpu->current;
}

namespace SwfBitmapSurfaceDetail {

// One-pixel reads land in this 1 x 1 texture's CPU copy; made on first use,
// never destroyed (see Registry).
std::shared_ptr<Gfx::Texture2D>& PixelReadTexture() {
    static auto& texture = *new std::shared_ptr<Gfx::Texture2D>;
    return texture;
}

}  // namespace SwfBitmapSurfaceDetail

bool SwfBitmapSurface::ReadPixelFromGpu(std::int32_t x, std::int32_t y, std::uint32_t& stored) {
    namespace S = SwfBitmapSurfaceDetail;
    stored = 0;
    if (!gpuAuthoritative || !gpu->current || oversized || std::int64_t(width) * height < 1024) return false;
    // A target without a colour buffer cannot be read: the whole readback decides then.
    if (gpu->current->GetColorFormat() == 0) return false;
    if (version == pixelReadVersion) {
        if (pixelReadCount++ > 3) return false;
    } else {
        pixelReadVersion = version;
        pixelReadCount = 1;
    }
    std::shared_ptr<Gfx::Texture2D>& readTexture = S::PixelReadTexture();
    if (!readTexture) {
        readTexture = std::make_shared<Gfx::Texture2D>(1, 1, 2, false, true);
        readTexture->SetName("Veltrane BitmapData pixel read");
    }
    ++S::readbacks;
    ++S::readbackPixels;
    {
        const S::ReadbackTimer timer;
        const Gfx::RenderTextureRef saved = Gfx::RenderTexture::GetActive();
        Gfx::RenderTexture::SetActivePointer(gpu->current.get());
        readTexture->ReadPixels(float(x), float(height - 1 - y), 1, 1, 0, 0, false);
        Gfx::RenderTexture::SetActive(saved);
    }
    const std::vector<std::uint8_t>& bytes = readTexture->GetRawTextureData();
    if (bytes.size() < 4) return false;
    const std::uint32_t r = bytes[0], g = bytes[1], b = bytes[2], a = bytes[3];
    if (!transparent || !gpuPremultiplied || a == 255)
        stored = r | (g << 8) | (b << 16) | (a << 24);
    else if (a != 0)
        stored = UnpremultiplyExact(r, g, b, a);
    return true;
}

namespace SwfBitmapSurfaceDetail {

// Per thread: the last region read and its id; ids come from one process-wide counter.
thread_local std::vector<std::uint32_t> regionBuffer;
thread_local std::int64_t regionId = 0;
std::atomic<std::int64_t> nextRegionId{0};

}  // namespace SwfBitmapSurfaceDetail

const std::uint32_t* SwfBitmapSurface::ReadRegionFromGpu(const Types::RectInt& rect, std::int32_t& stride) {
    namespace S = SwfBitmapSurfaceDetail;
    if (!gpuAuthoritative || !gpu->current || rect.x < 0 || rect.y < 0 || rect.width < 1 || rect.height < 1 ||
        oversized || std::int64_t(rect.x) + rect.width > width || std::int64_t(rect.y) + rect.height > height)
        return nullptr;
    const Types::RectInt& c = regionCacheRect;
    if (regionCacheId != 0 && regionCacheId == S::regionId && regionCacheVersion == version && rect.x >= c.x &&
        rect.y >= c.y && rect.x + rect.width <= c.x + c.width && rect.y + rect.height <= c.y + c.height) {
        stride = c.width;
        return S::regionBuffer.data() + std::size_t(c.y + c.height - (rect.y + rect.height)) * std::size_t(c.width) +
               std::size_t(rect.x - c.x);
    }
    if (version == regionReadVersion) {
        if (regionReadCount++ > 1) return nullptr;
    } else {
        regionReadVersion = version;
        regionReadCount = 1;
    }
    S::regionBuffer.resize(std::size_t(rect.width) * std::size_t(rect.height));
    S::regionId = 0;
    ++S::readbacks;
    S::readbackPixels += std::int64_t(rect.width) * rect.height;
    bool read = false;
    {
        const S::ReadbackTimer timer;
        read = gpu->current->ReadPixels32(rect.x, height - (rect.y + rect.height), rect.width, rect.height,
                                          S::regionBuffer.data());
    }
    if (!read) return nullptr;
    if (transparent && gpuPremultiplied) UnpremultiplyInPlace(S::regionBuffer.data(), S::regionBuffer.size());
    const std::int64_t id = ++S::nextRegionId;
    S::regionId = id;
    regionCacheId = id;
    regionCacheVersion = version;
    regionCacheRect = rect;
    stride = rect.width;
    return S::regionBuffer.data();
}

bool SwfBitmapSurface::ReadCurrentRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                       std::uint32_t* out) {
    if (!gpu->current) return false;
    ++SwfBitmapSurfaceDetail::readbacks;
    SwfBitmapSurfaceDetail::readbackPixels += std::int64_t(w) * h;
    const SwfBitmapSurfaceDetail::ReadbackTimer timer;
    return gpu->current->ReadPixels32(x, y, w, h, out);
}

std::int64_t SwfBitmapSurface::ReadbackCount() { return SwfBitmapSurfaceDetail::readbacks; }

std::int64_t SwfBitmapSurface::ReadbackPixels() { return SwfBitmapSurfaceDetail::readbackPixels; }

std::int64_t SwfBitmapSurface::ReadbackNanoseconds() { return SwfBitmapSurfaceDetail::readbackNanoseconds; }

std::int64_t SwfBitmapSurface::GpuStallNanoseconds() {
    return SwfBitmapSurfaceDetail::gpuStallNanoseconds.load(std::memory_order_relaxed);
}

void SwfBitmapSurface::AddNativeDrawingNanoseconds(std::int64_t nanoseconds) {
    if (nanoseconds > 0)
        SwfBitmapSurfaceDetail::nativeDrawingNanoseconds.fetch_add(nanoseconds, std::memory_order_relaxed);
}

std::int64_t SwfBitmapSurface::NativeDrawingNanoseconds() {
    return SwfBitmapSurfaceDetail::nativeDrawingNanoseconds.load(std::memory_order_relaxed);
}

std::int64_t SwfBitmapSurface::ScriptExcludedNanoseconds() {
    return GpuStallNanoseconds() + NativeDrawingNanoseconds();
}

std::shared_ptr<Gfx::Texture> SwfBitmapSurface::GetDrawTexture(bool& premultiplied) {
    premultiplied = false;
    if (gpuAuthoritative && gpu->current && transparent && gpuPremultiplied) {
        // The renderers' shaders take premultiplied colour: no conversion pass.
        premultiplied = true;
        return gpu->current;
    }
    return GetSamplingTexture();
}

void SwfBitmapSurface::ReleaseIdleCpuPixels(std::int64_t now) {
    if (cpuTouched) {
        cpuTouched = false;
        lastCpuUse = now;
        return;
    }
    if (pixels.empty() || gpuAuthoritative || cpuDirty || oversized || lazySource || cpuPinned ||
        std::int64_t(width) * height < SwfBitmapSurfaceDetail::kReleasablePixels ||
        now - lastCpuUse < SwfBitmapSurfaceDetail::kCpuIdle)
        return;
    // A picture other than one colour moves to a GPU copy first.
    if (!uniform) {
        if (!gpu->texture) return;
        EnsureCurrentTarget();
        if (!gpu->current) return;
        Gfx::Graphics::Blit(gpu->texture.get(), gpu->current.get());
        gpuAuthoritative = true;
        dirtyRectValid = false;
        gpuPremultiplied = false;
        straightValid = false;
        lastGpuUse = now;
        SwfBitmapSurfaceDetail::gpuBytes -= SwfBitmapSurfaceDetail::TextureBytes(*gpu->texture);
        gpu->texture.reset();
        cpuReleasedToGpu = true;
    }
    std::vector<std::uint32_t>().swap(pixels);
    SwfBitmapSurfaceDetail::CountCpu(*this);
    cpuTouched = false;
}

void SwfBitmapSurface::Housekeeping() {
    namespace S = SwfBitmapSurfaceDetail;
    DropPerlinCache();
    const bool overBudget = IsOverMemoryBudget();
    if (overBudget) {
        GcHeap::Instance().CollectNow(false);
        ++S::pressureCollections;
    }
    const std::int64_t now = S::Now();
    S::lastHousekeeping = now;
    auto& registry = S::Registry();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < registry.size(); ++i) {
        if (auto surface = registry[i].surface.lock()) {
            surface->ReleaseIdleCpuPixels(now);
            if (now - surface->lastGpuUse >= S::kGpuIdle) {
                GpuResources& g = *surface->gpu;
                if (surface->gpuAuthoritative) {
                    if (g.texture) {
                        S::gpuBytes -= S::TextureBytes(*g.texture);
                        g.texture.reset();
                    }
                    S::DropRenderTexture(g.draw);
                    if (g.straight && now - surface->lastStraightUse >= S::kGpuIdle) {
                        S::DropRenderTexture(g.straight);
                        surface->straightValid = false;
                    }
                } else if (g.current) {
                    S::ReleaseRenderTexture(g.current);
                    S::ReleaseRenderTexture(g.draw);
                    S::ReleaseRenderTexture(g.straight);
                    surface->straightValid = false;
                }
            }
            if (kept != i) registry[kept] = std::move(registry[i]);  // a weak_ptr moved onto itself empties
            ++kept;
            continue;
        }
        S::ReleaseResources(*registry[i].gpu);
    }
    registry.resize(kept);
    if (overBudget) {
        S::gpuBaseline = S::gpuBytes;
        S::cpuBaseline = S::cpuBytes;
    } else {
        S::gpuBaseline = std::min(S::gpuBaseline, S::gpuBytes);
        S::cpuBaseline = std::min(S::cpuBaseline, S::cpuBytes);
    }
    S::PruneSnapshots();
    PruneLogicalTextureSizes();
}

namespace SwfBitmapSurfaceDetail {
std::atomic<bool> webPlayerPlatform{false};
}

void SwfBitmapSurface::SetWebPlayerPlatform(bool webPlayer) {
    SwfBitmapSurfaceDetail::webPlayerPlatform.store(webPlayer, std::memory_order_relaxed);
}

std::int64_t SwfBitmapSurface::MemoryBudget() {
    return SwfBitmapSurfaceDetail::webPlayerPlatform.load(std::memory_order_relaxed) ? WebPlayerMemoryBudgetBytes
                                                                                     : MemoryBudgetBytes;
}

bool SwfBitmapSurface::IsOverMemoryBudget() {
    namespace S = SwfBitmapSurfaceDetail;
    return (S::gpuBytes + S::cpuBytes) - (S::gpuBaseline + S::cpuBaseline) > MemoryBudget();
}

bool SwfBitmapSurface::HousekeepingOverdue() {
    return SwfBitmapSurfaceDetail::Now() - SwfBitmapSurfaceDetail::lastHousekeeping >= SwfBitmapSurfaceDetail::kOverdue;
}

void SwfBitmapSurface::ReleaseAllGpuResources() {
    namespace S = SwfBitmapSurfaceDetail;
    for (auto& entry : S::Registry()) {
        if (auto surface = entry.surface.lock()) {
            surface->registered = false;
            surface->cpuDirty = true;
            surface->gpuAuthoritative = false;
        }
        S::ReleaseResources(*entry.gpu);
    }
    S::Registry().clear();
    RenderTexturePool::TrimRenderTexturePool(-1);
    S::gpuBaseline = S::gpuBytes;
    S::cpuBaseline = S::cpuBytes;
}

std::string SwfBitmapSurface::FormatStatistics() {
    namespace S = SwfBitmapSurfaceDetail;
    const std::int64_t now = S::Now();
    std::map<std::string, std::int32_t> counts;
    std::int32_t idle = 0;
    for (const auto& entry : S::Registry()) {
        const auto surface = entry.surface.lock();
        std::string key = surface ? (surface->gpuAuthoritative ? "G " : "C ") : "dead ";
        key += entry.gpu->current ? "C" : "-";
        key += entry.gpu->draw ? "D" : "-";
        key += entry.gpu->straight ? "S" : "-";
        key += entry.gpu->texture ? "T" : "-";
        ++counts[key];
        if (surface && now - surface->lastGpuUse >= S::kGpuIdle) ++idle;
    }
    std::string line = std::to_string(S::Registry().size()) + " tracked, " + std::to_string(idle) + " idle:";
    for (const auto& [key, count] : counts) line += " [" + key + "] " + std::to_string(count);
    return line;
}

std::int64_t SwfBitmapSurface::GpuBytes() { return SwfBitmapSurfaceDetail::gpuBytes; }

std::int64_t SwfBitmapSurface::CpuBytes() { return SwfBitmapSurfaceDetail::cpuBytes; }

std::int32_t SwfBitmapSurface::PressureCollections() { return SwfBitmapSurfaceDetail::pressureCollections; }

void SwfBitmapSurface::SetClockForTesting(std::function<std::int64_t()> clock) {
    SwfBitmapSurfaceDetail::Clock() = std::move(clock);
}

}  // namespace Veltrane::Display
