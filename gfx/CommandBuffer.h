// Recorded rendering work, run later (and as often as wanted) on the GL context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/RenderTargetIdentifier.h"
#include "gfx/RenderTextureDescriptor.h"

namespace Veltrane::Gfx {

class Material;
class Mesh;
class MaterialPropertyBlock;
struct Matrix4x4;

class CommandBuffer {
public:
    class Command {
    public:
        virtual ~Command() = default;
        virtual void Execute(std::vector<int32_t>& liveTemporaries) = 0;
        virtual int32_t ApproximateSize() const = 0;
    };

    CommandBuffer() = default;
    ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    void SetGlobalFloat(int32_t id, float value);
    void SetGlobalVector(int32_t id, float x, float y, float z, float w);
    void SetGlobalTexture(int32_t id, const RenderTargetIdentifier& identifier);
    void SetRenderTarget(const RenderTargetIdentifier& identifier);
    void SetRenderTarget(const RenderTargetIdentifier& identifier, int32_t mipLevel, int32_t cubeFace);
    void SetRenderTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth);
    void SetRenderTarget(const std::vector<RenderTargetIdentifier>& colors, const RenderTargetIdentifier& depth);
    void ClearRenderTarget(bool clearDepth, bool clearColor, const float color[4], float depth);
    void ClearRenderTarget(int32_t flags, const float color[4], int32_t stencil, float depth);
    void SetViewport(float x, float y, float width, float height);
    void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection);
    void GetTemporaryRT(int32_t nameId, const RenderTextureDescriptor& descriptor, int32_t filterMode);
    void ReleaseTemporaryRT(int32_t nameId);
    void DrawMesh(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix, const std::shared_ptr<Material>& material,
                  int32_t subMesh, int32_t shaderPass, const MaterialPropertyBlock* properties);
    // The sub-meshes [subMesh, subMesh + subMeshCount) with one state, in order.
    void DrawMeshRange(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
                       const std::shared_ptr<Material>& material, int32_t subMesh, int32_t subMeshCount,
                       int32_t shaderPass, const MaterialPropertyBlock* properties);
    void DrawProcedural(const Matrix4x4& matrix, const std::shared_ptr<Material>& material, int32_t shaderPass,
                        int32_t topology, int32_t vertexCount, int32_t instanceCount,
                        const MaterialPropertyBlock* properties);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination);
    void CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                     int32_t sourceY, int32_t width, int32_t height, const RenderTargetIdentifier& destination,
                     int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY);
    void Clear();

    size_t GetCommandCount() const { return commands_.size(); }
    const Command& GetCommand(size_t index) const { return *commands_[index]; }
    // Runs every command in order, then releases the temporaries left allocated.
    void ExecuteNow();

    std::string name;

private:
    std::vector<std::unique_ptr<Command>> commands_;
    // The values the last mesh draw took; a following draw with equal values
    // shares them instead of copying its own.
    std::shared_ptr<const MaterialPropertyBlock> lastDrawProperties_;
};

}  // namespace Veltrane::Gfx
