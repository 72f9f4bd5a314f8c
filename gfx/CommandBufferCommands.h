// The command classes of CommandBuffer; only the buffer and its tests use them.
#pragma once

#include <memory>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Matrix4x4.h"
#include "gfx/Texture.h"

namespace Veltrane::Gfx::CommandBufferCommands {

using Command = CommandBuffer::Command;

struct SetGlobalValueCommand final : Command {
    int32_t id = 0;
    ShaderPropertyValue value;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 224; }
};

struct SetGlobalTextureCommand final : Command {
    int32_t id = 0;
    RenderTargetIdentifier identifier;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 64; }
};

struct SetRenderTargetCommand final : Command {
    std::vector<RenderTargetIdentifier> colors;
    RenderTargetIdentifier depth;
    bool hasDepth = false;
    bool overrideMipAndFace = false;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 104 + 48 * static_cast<int32_t>(colors.size()); }
};

struct ClearCommand final : Command {
    int32_t flags = 0;
    float color[4] = {0, 0, 0, 0};
    float depth = 1;
    int32_t stencil = 0;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 40; }
};

struct ViewportCommand final : Command {
    float rect[4] = {0, 0, 0, 0};
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 24; }
};

struct MatricesCommand final : Command {
    bool setView = false;
    bool setProjection = false;
    Matrix4x4 view;
    Matrix4x4 projection;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 144; }
};

struct GetTemporaryCommand final : Command {
    int32_t nameId = 0;
    RenderTextureDescriptor descriptor;
    FilterMode filterMode = 0;
    bool allowRounding = true;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 64; }
};

struct ReleaseTemporaryCommand final : Command {
    int32_t nameId = 0;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 16; }
};

struct DrawMeshCommand final : Command {
    std::shared_ptr<Mesh> mesh;
    Matrix4x4 matrix;
    std::shared_ptr<Material> material;
    int32_t subMesh = 0;
    int32_t subMeshCount = 1;
    int32_t shaderPass = -1;
    // Null without properties; immutable once recorded, so draws may share one.
    std::shared_ptr<const MaterialPropertyBlock> properties;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override {
        return 168 + 208 * static_cast<int32_t>(properties ? properties->Count() : 0);
    }
};

struct DrawProceduralCommand final : Command {
    Matrix4x4 matrix;
    std::shared_ptr<Material> material;
    int32_t shaderPass = -1;
    int32_t topology = 0;
    int32_t vertexCount = 0;
    int32_t instanceCount = 1;
    bool hasProperties = false;
    MaterialPropertyBlock properties;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 176 + 208 * static_cast<int32_t>(properties.Count()); }
};

struct BlitCommand final : Command {
    RenderTargetIdentifier source;
    RenderTargetIdentifier destination;
    std::shared_ptr<Material> material;
    int32_t pass = -1;
    float scale[2] = {1, 1};
    float offset[2] = {0, 0};
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 144; }
};

struct CopyTextureCommand final : Command {
    RenderTargetIdentifier source;
    RenderTargetIdentifier destination;
    int32_t sourceElement = 0;
    int32_t sourceMip = 0;
    int32_t destinationElement = 0;
    int32_t destinationMip = 0;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t destinationX = 0;
    int32_t destinationY = 0;
    void Execute(std::vector<int32_t>& live) override;
    int32_t ApproximateSize() const override { return 152; }
};

}  // namespace Veltrane::Gfx::CommandBufferCommands
