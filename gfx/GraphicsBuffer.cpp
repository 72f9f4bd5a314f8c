#include "gfx/GraphicsBuffer.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture.h"

namespace Veltrane::Gfx {

GraphicsBuffer::GraphicsBuffer(int32_t target, int32_t count, int32_t stride)
    : target_(target), count_(std::max(count, 0)) {
    int32_t working = stride < 5 ? 4 : stride;
    if (stride % 4 != 0) Log::Warning("GraphicsBuffer stride %d is not a multiple of 4; rounded up.", stride);
    working = (working + 3) / 4 * 4;
    stride_ = working;
    texelSize_ = (stride_ == 8 || stride_ == 16) ? stride_ : 4;
    data_.assign(static_cast<size_t>(count_) * static_cast<size_t>(stride_), 0);
    const int64_t texels = static_cast<int64_t>(data_.size()) / texelSize_;
    rows_ = static_cast<int32_t>(std::max<int64_t>(1, (texels + kTextureWidth - 1) / kTextureWidth));
    dirtyStart_ = 0;
    dirtyEnd_ = rows_;
}

GraphicsBuffer::~GraphicsBuffer() { ReleaseGL(); }

void GraphicsBuffer::SetData(const void* source, int64_t offset, int64_t byteCount) {
    const auto size = static_cast<int64_t>(data_.size());
    if (offset < 0 || byteCount <= 0 || offset >= size || source == nullptr) return;
    const int64_t copied = std::min(byteCount, size - offset);
    std::memcpy(data_.data() + offset, source, static_cast<size_t>(copied));
    const int64_t rowBytes = static_cast<int64_t>(texelSize_) * kTextureWidth;
    const auto first = static_cast<int32_t>(offset / rowBytes);
    const auto end = static_cast<int32_t>((offset + copied + rowBytes - 1) / rowBytes);
    if (dirtyStart_ < dirtyEnd_) {
        dirtyStart_ = std::min(dirtyStart_, first);
        dirtyEnd_ = std::max(dirtyEnd_, end);
    } else {
        dirtyStart_ = first;
        dirtyEnd_ = end;
    }
    indexBufferDirty_ = true;
}

void GraphicsBuffer::ReleaseGL() {
    if (texture_ != 0) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
        GLState::ForgetTextureBindings();
    }
    if (indexBuffer_ != 0) {
        glDeleteBuffers(1, &indexBuffer_);
        indexBuffer_ = 0;
    }
}

void GraphicsBuffer::Release() {
    ReleaseGL();
    dirtyStart_ = 0;
    dirtyEnd_ = rows_;
    indexBufferDirty_ = true;
    std::vector<uint8_t>().swap(data_);
    count_ = 0;
}

uint32_t GraphicsBuffer::GetNativeTexture() {
    GLenum internalFormat = GL_R32UI;
    GLenum format = GL_RED_INTEGER;
    if (texelSize_ == 8) {
        internalFormat = GL_RG32UI;
        format = GL_RG_INTEGER;
    } else if (texelSize_ == 16) {
        internalFormat = GL_RGBA32UI;
        format = GL_RGBA_INTEGER;
    }
    if (texture_ == 0) {
        // A texture taller than the device allows would fail inside GL and
        // leave shaders reading nothing; refuse it where it can be seen.
        const SystemInfo::DeviceRecord& device = SystemInfo::GetDeviceRecord();
        const int32_t maxRows = device.initialized ? std::min(device.maxTextureSize, kMaxRows) : kMaxRows;
        if (rows_ > maxRows) {
            if (!tooTallReported_) {
                Log::Error("GraphicsBuffer of %d rows is taller than the %d rows a texture can hold.", rows_, maxRows);
                tooTallReported_ = true;
            }
            return 0;
        }
        texture_ = GenTextureName();
        GLState::BindTextureForUpload(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), kTextureWidth, rows_, 0, format,
                     GL_UNSIGNED_INT, nullptr);
        dirtyStart_ = 0;
        dirtyEnd_ = rows_;
    } else if (dirtyStart_ >= dirtyEnd_) {
        return texture_;
    }
    if (!data_.empty()) {
        GLState::BindTextureForUpload(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const int64_t rowBytes = static_cast<int64_t>(texelSize_) * kTextureWidth;
        const auto size = static_cast<int64_t>(data_.size());
        int32_t row = std::max(dirtyStart_, 0);
        const int32_t end = std::min(dirtyEnd_, rows_);
        while (row < end) {
            const int64_t remaining = size - row * rowBytes;
            if (remaining <= 0) break;
            if (remaining >= rowBytes) {
                const auto whole = static_cast<int32_t>(std::min<int64_t>(remaining / rowBytes, end - row));
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, kTextureWidth, whole, format, GL_UNSIGNED_INT,
                                data_.data() + row * rowBytes);
                row += whole;
            } else {
                const auto texels = static_cast<int32_t>(remaining / texelSize_);
                if (texels >= 1) {
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, texels, 1, format, GL_UNSIGNED_INT,
                                    data_.data() + row * rowBytes);
                }
                row += 1;
            }
        }
    }
    dirtyStart_ = 0;
    dirtyEnd_ = 0;
    return texture_;
}

uint32_t GraphicsBuffer::GetNativeIndexBuffer() {
    if (indexBuffer_ == 0) {
        glGenBuffers(1, &indexBuffer_);
        indexBufferDirty_ = true;
    }
    if (indexBufferDirty_) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data_.size()),
                     data_.empty() ? nullptr : data_.data(), GL_DYNAMIC_DRAW);
        indexBufferDirty_ = false;
    }
    return indexBuffer_;
}

}  // namespace Veltrane::Gfx
