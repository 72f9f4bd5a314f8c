// Pooled depth renderbuffers shared between temporary render targets, and
// the cache of framebuffer configurations found complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Veltrane::Gfx {

struct DepthBufferRecord {
    uint32_t renderbuffer = 0;
    uint32_t internalFormat = 0;
    int32_t samples = 1;
    int32_t width = 0;
    int32_t height = 0;
};

class SharedDepthBufferPool {
public:
    static constexpr size_t MaxFree = 16;

    static SharedDepthBufferPool& Instance();

    std::vector<DepthBufferRecord>& FreeList() { return free_; }
    std::vector<DepthBufferRecord>& InUseList() { return inUse_; }
    bool IsSharingOff() const { return sharingOff_; }
    // Switches sharing off for the rest of the process, logging why once.
    void SwitchSharingOff();
    // The in-use record of a renderbuffer, or null for an own buffer.
    const DepthBufferRecord* FindInUse(uint32_t renderbuffer) const;
    // Takes the smallest fitting free buffer, or makes one rounded up to 64.
    uint32_t Acquire(uint32_t internalFormat, int32_t samples, int32_t width, int32_t height);
    // Test hook: delete every free buffer and switch sharing back on.
    void ResetForTests();

private:
    std::vector<DepthBufferRecord> free_;
    std::vector<DepthBufferRecord> inUse_;
    bool sharingOff_ = false;
};

// Returns a depth buffer: shared ones go to the free list (the oldest beyond
// 16 is deleted), own ones are deleted. The slot becomes 0.
void ReleaseDepthBuffer(uint32_t& slot);

// Everything that decides whether a framebuffer is complete; only complete
// configurations are remembered.
struct FramebufferConfig {
    int32_t variant = 0;
    int32_t colorFormat = 0;
    int32_t depthFormat = 0;
    uint32_t samples = 1;
    bool cubeMap = false;
    bool depthIsTexture = false;
    // Storage sizes of the colour attachment and of the depth buffer.
    int32_t width = 0;
    int32_t height = 0;
    int32_t depthWidth = 0;
    int32_t depthHeight = 0;
    // Set when allocating the attachments raised a GL error: always ask GL.
    bool allocationFailed = false;
};

uint32_t CheckFramebufferStatusCached(const FramebufferConfig& config);
// Number of glCheckFramebufferStatus calls made through the cache (diagnostics and tests).
int64_t GetFramebufferStatusCheckCount();

}  // namespace Veltrane::Gfx
