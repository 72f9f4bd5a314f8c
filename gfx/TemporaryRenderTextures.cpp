// The pool of temporary render textures: matching, rounding to multiples of
// 64, ageing and the memory budget.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Log.h"
#include "gfx/GLState.h"
#include "gfx/RenderTexture.h"
#include "gfx/SystemInfo.h"

namespace Veltrane::Gfx {

int64_t RenderTexture::TemporaryCreationCount = 0;

namespace {

struct TemporaryPoolClock {
    int32_t frame = 0;
    double seconds = 0.0;
    int logSwitch = -1;  // -1 not read yet
    float (*applicationTime)() = nullptr;
};

TemporaryPoolClock& PoolClock() {
    static TemporaryPoolClock clock;
    return clock;
}

double TemporarySteadySeconds() {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count()) /
           1e9;
}

int32_t TemporaryRound64(int32_t value) {
    int64_t rounded = (static_cast<int64_t>(value) + 63) / 64 * 64;
    return rounded > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

bool TemporarySameKind(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b) {
    return a.msaaSamples == b.msaaSamples && a.mipCount == b.mipCount && a.colorFormat == b.colorFormat &&
           a.depthFormat == b.depthFormat && a.dimension == b.dimension && a.useMipMap == b.useMipMap &&
           a.autoGenerateMips == b.autoGenerateMips && a.sRGB == b.sRGB;
}

int64_t TemporaryArea(int32_t w, int32_t h) { return static_cast<int64_t>(w) * static_cast<int64_t>(h); }

bool TemporaryLongLived(const RenderTexture::TemporaryEntry& e) {
    return e.rounded || e.keepSeconds > 0.0 || TemporaryArea(e.descriptor.width, e.descriptor.height) <= 65536;
}

int64_t TemporaryEntryBytes(const RenderTexture::TemporaryEntry& e) {
    const RenderTexture& t = *e.texture;
    int64_t w = t.GetStorageWidth() > 0 ? t.GetStorageWidth() : t.GetWidth();
    int64_t h = t.GetStorageHeight() > 0 ? t.GetStorageHeight() : t.GetHeight();
    int64_t perPixel = t.GetFormat() == 3 ? 8 : (t.GetFormat() == 4 ? 16 : 4);
    int64_t bytes = w * h * perPixel;
    if (t.GetMultisampleFramebuffer() != 0) bytes *= t.GetAntiAliasing() + 1;
    return bytes;
}

void TemporaryMarkHandedOut(RenderTexture::TemporaryEntry& e, bool inUse, double keepSeconds) {
    e.inUse = inUse;
    e.lastFrame = PoolClock().frame;
    e.lastTime = PoolClock().seconds;
    e.keepSeconds = keepSeconds;
}

}  // namespace

std::vector<RenderTexture::TemporaryEntry>& RenderTexture::TemporaryPool() {
    static std::vector<TemporaryEntry>* pool = new std::vector<TemporaryEntry>();
    return *pool;
}

void RenderTexture::SetApplicationTimeSource(float (*source)()) { PoolClock().applicationTime = source; }

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(const RenderTextureDescriptor& descriptor) {
    return GetTemporaryImpl(descriptor, false);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBits,
                                                           RenderTextureFormat format, int32_t antiAliasing) {
    RenderTextureDescriptor d(std::max(width, 1), std::max(height, 1), format, depthBits, -1);
    d.msaaSamples = std::max(antiAliasing, 1);
    d.autoGenerateMips = false;
    return GetTemporaryImpl(d, false);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporaryImpl(const RenderTextureDescriptor& d, bool allowRounding) {
    std::vector<TemporaryEntry>& pool = TemporaryPool();
    int32_t width = std::max(d.width, 1);
    int32_t height = std::max(d.height, 1);
    int32_t samples = std::max(d.msaaSamples, 1);
    RenderTextureDescriptor request = d;
    request.width = width;
    request.height = height;
    request.msaaSamples = samples;

    bool rounding = allowRounding && !d.useMipMap && d.dimension == 2;
    int32_t allocWidth = width;
    int32_t allocHeight = height;
    if (rounding) {
        int32_t limit = std::max(SystemInfo::GetMaxTextureSize(), 1);
        allocWidth = std::max(width, std::min(limit, TemporaryRound64(width)));
        allocHeight = std::max(height, std::min(limit, TemporaryRound64(height)));
    }

    TemporaryEntry* hit = nullptr;
    if (!rounding) {
        for (TemporaryEntry& e : pool) {
            if (e.inUse || e.rounded) continue;
            if (e.descriptor.width == width && e.descriptor.height == height &&
                TemporarySameKind(e.descriptor, request)) {
                hit = &e;
                break;
            }
        }
    } else {
        int64_t allocArea = TemporaryArea(allocWidth, allocHeight);
        int64_t bestArea = 0;
        for (TemporaryEntry& e : pool) {
            if (e.inUse || !e.rounded || !TemporarySameKind(e.descriptor, request)) continue;
            if (e.descriptor.width < allocWidth || e.descriptor.height < allocHeight) continue;
            int64_t area = TemporaryArea(e.descriptor.width, e.descriptor.height);
            if (area > 4 * allocArea) continue;
            if (hit == nullptr || area < bestArea) {
                hit = &e;
                bestArea = area;
            }
        }
        if (hit) hit->texture->SetSize(width, height);
    }
    if (hit) {
        TemporaryMarkHandedOut(*hit, true, 0.0);
        return hit->texture;
    }

    RenderTextureDescriptor made = request;
    made.width = allocWidth;
    made.height = allocHeight;
    auto texture = std::make_shared<RenderTexture>(made);
    texture->SetTemporary(true);
    if (rounding) {
        texture->SetStorageSize(allocWidth, allocHeight);
        texture->SetSize(width, height);
    }
    double started = TemporarySteadySeconds();
    texture->Create();
    double milliseconds = (TemporarySteadySeconds() - started) * 1000.0;
    ++TemporaryCreationCount;
    TemporaryPoolClock& clock = PoolClock();
    if (clock.logSwitch < 0) clock.logSwitch = std::getenv("VELTRANE_TEMP_LOG") != nullptr ? 1 : 0;
    if (clock.logSwitch == 1) {
        char line[256];
        int n = std::snprintf(line, sizeof line, "[temp] frame %d at %.6f s %.6f ms %dx%d", clock.frame,
                              clock.applicationTime ? static_cast<double>(clock.applicationTime()) : 0.0, milliseconds,
                              width, height);
        std::string text(line, static_cast<size_t>(std::max(n, 0)));
        if (rounding) {
            std::snprintf(line, sizeof line, " in %dx%d", allocWidth, allocHeight);
            text += line;
        }
        std::snprintf(line, sizeof line, " depth %d msaa %d pool %zu", Gfx::GetDepthBits(d.depthFormat), samples,
                      pool.size());
        text += line;
        Log::Write(LogLevel::Info, text);
    }
    TemporaryEntry entry;
    entry.texture = texture;
    entry.descriptor = made;
    entry.rounded = rounding;
    TemporaryMarkHandedOut(entry, true, 0.0);
    pool.push_back(std::move(entry));
    return texture;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    ReleaseTemporaryAfter(texture, 0.0);
}

void RenderTexture::ReleaseTemporaryAfter(const std::shared_ptr<RenderTexture>& texture, double seconds) {
    for (TemporaryEntry& e : TemporaryPool()) {
        if (e.texture.get() == texture.get() && texture) {
            TemporaryMarkHandedOut(e, false, std::max(seconds, 0.0));
            return;
        }
    }
}

void RenderTexture::UpdateTemporaries(int32_t frame) { UpdateTemporariesAt(frame, TemporarySteadySeconds()); }

void RenderTexture::UpdateTemporariesAt(int32_t frame, double now) {
    TemporaryPoolClock& clock = PoolClock();
    clock.frame = frame;
    clock.seconds = now;
    std::vector<TemporaryEntry>& pool = TemporaryPool();

    // A temporary whose every holder let go without releasing it would stay in
    // use forever; the pool's own reference being the last one means it is free.
    for (TemporaryEntry& e : pool) {
        if (e.inUse && e.texture.use_count() == 1) TemporaryMarkHandedOut(e, false, 0.0);
    }

    pool.erase(std::remove_if(pool.begin(), pool.end(),
                              [&](const TemporaryEntry& e) {
                                  if (e.inUse) return false;
                                  bool longLived = TemporaryLongLived(e);
                                  int32_t frameLimit = longLived ? 600 : 15;
                                  double secondLimit = longLived ? 10.0 : 0.25;
                                  return frame - e.lastFrame > frameLimit &&
                                         now - e.lastTime > std::max(e.keepSeconds, secondLimit);
                              }),
               pool.end());

    int64_t total = 0;
    int64_t recent = 0;
    for (const TemporaryEntry& e : pool) {
        if (e.inUse || !TemporaryLongLived(e)) continue;
        int64_t bytes = TemporaryEntryBytes(e);
        total += bytes;
        if (now - e.lastTime <= 0.5) recent += bytes;
    }
    int64_t screen = 48 * static_cast<int64_t>(GLState::GetBackbufferWidth()) * GLState::GetBackbufferHeight();
    int64_t budget = std::max<int64_t>({67108864, recent, screen});
    while (total > budget) {
        auto oldest = pool.end();
        for (auto it = pool.begin(); it != pool.end(); ++it) {
            if (it->inUse || !TemporaryLongLived(*it)) continue;
            if (oldest == pool.end() || it->lastFrame < oldest->lastFrame) oldest = it;
        }
        if (oldest == pool.end()) break;
        total = std::max<int64_t>(0, total - TemporaryEntryBytes(*oldest));
        pool.erase(oldest);
    }
}

}  // namespace Veltrane::Gfx
