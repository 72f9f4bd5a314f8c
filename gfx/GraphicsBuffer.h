// A block of 32-bit words that shaders read through a 2048-texel-wide integer
// texture and that can also serve as an index buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Gfx {

class GraphicsBuffer {
public:
    static constexpr int32_t kTextureWidth = 2048;
    // The tallest buffer texture made; taller buffers have no texture.
    static constexpr int32_t kMaxRows = 16384;

    GraphicsBuffer(int32_t target, int32_t count, int32_t stride);
    ~GraphicsBuffer();
    GraphicsBuffer(const GraphicsBuffer&) = delete;
    GraphicsBuffer& operator=(const GraphicsBuffer&) = delete;

    // Copies into the CPU copy; writes past the end are clipped, and a write
    // at a negative offset or beyond the end is ignored.
    void SetData(const void* source, int64_t offset, int64_t byteCount);
    void Release();
    uint32_t GetNativeTexture();
    uint32_t GetNativeIndexBuffer();

    int32_t GetTarget() const { return target_; }
    int32_t GetCount() const { return count_; }
    int32_t GetStride() const { return stride_; }
    int32_t GetTexelSize() const { return texelSize_; }
    int32_t GetRows() const { return rows_; }
    int32_t GetDirtyStart() const { return dirtyStart_; }
    int32_t GetDirtyEnd() const { return dirtyEnd_; }
    const std::vector<uint8_t>& GetData() const { return data_; }

    std::string name;

private:
    void ReleaseGL();

    int32_t target_;
    int32_t count_;
    int32_t stride_;
    std::vector<uint8_t> data_;
    uint32_t texture_ = 0;
    int32_t texelSize_ = 4;
    int32_t rows_ = 1;
    bool tooTallReported_ = false;
    int32_t dirtyStart_ = 0;
    int32_t dirtyEnd_ = 0;
    uint32_t indexBuffer_ = 0;
    bool indexBufferDirty_ = true;
};

}  // namespace Veltrane::Gfx
