#include "gfx/SharedDepthBufferPool.h"

#include <algorithm>
#include <unordered_set>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/SystemInfo.h"

namespace Veltrane::Gfx {

namespace {

int32_t DepthPoolRound64(int32_t value) {
    int64_t rounded = (static_cast<int64_t>(value) + 63) / 64 * 64;
    return rounded > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

struct FramebufferConfigHash {
    size_t operator()(const FramebufferConfig& c) const {
        uint64_t h = static_cast<uint64_t>(c.variant & 0xF) | (static_cast<uint64_t>(c.colorFormat & 0xFFFF) << 4) |
                     (static_cast<uint64_t>(c.depthFormat & 0xFFFF) << 20) |
                     (static_cast<uint64_t>(c.samples & 0xFF) << 36) | (static_cast<uint64_t>(c.cubeMap) << 44) |
                     (static_cast<uint64_t>(c.depthIsTexture) << 45);
        uint64_t sizes = (static_cast<uint64_t>(static_cast<uint32_t>(c.width)) << 32) ^
                         static_cast<uint32_t>(c.height) ^
                         (static_cast<uint64_t>(static_cast<uint32_t>(c.depthWidth)) << 16) ^
                         (static_cast<uint64_t>(static_cast<uint32_t>(c.depthHeight)) << 48);
        h ^= sizes * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

struct FramebufferConfigEqual {
    bool operator()(const FramebufferConfig& a, const FramebufferConfig& b) const {
        return a.variant == b.variant && a.colorFormat == b.colorFormat && a.depthFormat == b.depthFormat &&
               a.samples == b.samples && a.cubeMap == b.cubeMap && a.depthIsTexture == b.depthIsTexture &&
               a.width == b.width && a.height == b.height && a.depthWidth == b.depthWidth &&
               a.depthHeight == b.depthHeight;
    }
};

using FramebufferConfigSet = std::unordered_set<FramebufferConfig, FramebufferConfigHash, FramebufferConfigEqual>;

FramebufferConfigSet& CompleteFramebufferConfigs() {
    static FramebufferConfigSet set = [] {
        FramebufferConfigSet s;
        s.max_load_factor(1.0f);
        return s;
    }();
    return set;
}

int64_t& FramebufferStatusChecks() {
    static int64_t count = 0;
    return count;
}

uint32_t DepthPoolNewRenderbuffer(uint32_t internalFormat, int32_t samples, int32_t width, int32_t height) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples >= 2) {
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    }
    return name;
}

}  // namespace

SharedDepthBufferPool& SharedDepthBufferPool::Instance() {
    static SharedDepthBufferPool* pool = new SharedDepthBufferPool();
    return *pool;
}

void SharedDepthBufferPool::SwitchSharingOff() {
    if (sharingOff_) return;
    sharingOff_ = true;
    Log::Write(LogLevel::Info, "Framebuffers here refuse a larger depth buffer: temporaries get their own.");
}

const DepthBufferRecord* SharedDepthBufferPool::FindInUse(uint32_t renderbuffer) const {
    for (const DepthBufferRecord& r : inUse_) {
        if (r.renderbuffer == renderbuffer) return &r;
    }
    return nullptr;
}

uint32_t SharedDepthBufferPool::Acquire(uint32_t internalFormat, int32_t samples, int32_t width, int32_t height) {
    int32_t s = std::max(samples, 1);
    size_t best = free_.size();
    int64_t bestArea = 0;
    for (size_t i = 0; i < free_.size(); ++i) {
        const DepthBufferRecord& r = free_[i];
        if (r.internalFormat != internalFormat || r.samples != s || r.width < width || r.height < height) continue;
        int64_t area = static_cast<int64_t>(r.width) * r.height;
        if (best == free_.size() || area < bestArea) {
            best = i;
            bestArea = area;
        }
    }
    DepthBufferRecord record;
    if (best != free_.size()) {
        record = free_[best];
        free_.erase(free_.begin() + static_cast<ptrdiff_t>(best));
    } else {
        int32_t limit = std::max(SystemInfo::GetMaxTextureSize(), 1);
        int32_t w = std::max(std::min(DepthPoolRound64(width), limit), width);
        int32_t h = std::max(std::min(DepthPoolRound64(height), limit), height);
        record = {DepthPoolNewRenderbuffer(internalFormat, samples, w, h), internalFormat, s, w, h};
    }
    inUse_.push_back(record);
    return record.renderbuffer;
}

void SharedDepthBufferPool::ResetForTests() {
    for (const DepthBufferRecord& r : free_) {
        GLuint name = r.renderbuffer;
        glDeleteRenderbuffers(1, &name);
    }
    free_.clear();
    sharingOff_ = false;
}

void ReleaseDepthBuffer(uint32_t& slot) {
    if (slot == 0) return;
    SharedDepthBufferPool& pool = SharedDepthBufferPool::Instance();
    std::vector<DepthBufferRecord>& inUse = pool.InUseList();
    auto it =
        std::find_if(inUse.begin(), inUse.end(), [&](const DepthBufferRecord& r) { return r.renderbuffer == slot; });
    if (it == inUse.end()) {
        GLuint name = slot;
        glDeleteRenderbuffers(1, &name);
    } else {
        std::vector<DepthBufferRecord>& freeList = pool.FreeList();
        freeList.push_back(*it);
        inUse.erase(it);
        if (freeList.size() > SharedDepthBufferPool::MaxFree) {
            GLuint name = freeList.front().renderbuffer;
            glDeleteRenderbuffers(1, &name);
            freeList.erase(freeList.begin());
        }
    }
    slot = 0;
}

uint32_t CheckFramebufferStatusCached(const FramebufferConfig& config) {
    FramebufferConfigSet& cache = CompleteFramebufferConfigs();
    if (!config.allocationFailed && cache.count(config)) return GL_FRAMEBUFFER_COMPLETE;
    ++FramebufferStatusChecks();
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE && !config.allocationFailed) cache.insert(config);
    return status;
}

int64_t GetFramebufferStatusCheckCount() { return FramebufferStatusChecks(); }

}  // namespace Veltrane::Gfx
