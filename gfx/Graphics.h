// Immediate draws, the blit quad, texture copies and the static drawing
// operations the rest of the program calls.
#pragma once

#include <cstdint>
#include <memory>

namespace Veltrane::Gfx {

class Material;
class Mesh;
class GraphicsBuffer;
class Texture;
class RenderTexture;
class CommandBuffer;
struct Matrix4x4;

class Graphics {
public:
    static void DrawMeshNow(Mesh* mesh, int32_t subMesh, int32_t instanceCount);
    // Adjacent sub-meshes in one call when their indices follow each other,
    // one call each otherwise; the triangles come out in the same order.
    static void DrawMeshRangeNow(Mesh* mesh, int32_t firstSubMesh, int32_t subMeshCount);
    static void DrawProceduralNow(int32_t topology, int32_t vertexCount, int32_t instanceCount);
    static void DrawProceduralIndexedNow(GraphicsBuffer* indexBuffer, int32_t topology, int32_t indexCount,
                                         int32_t instanceCount);
    static void DrawBlitQuad(Texture* source, Material* material, int32_t passIndex, const float scale[2],
                             const float offset[2]);
    static Material* GetBlitCopyMaterial();
    static void CopyTextureRegion(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                                  int32_t sourceY, int32_t width, int32_t height, Texture* destination,
                                  int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                                  int32_t destinationY);

    static void Blit(Texture* source, RenderTexture* destination);
    static void BlitScaled(Texture* source, RenderTexture* destination, const float scale[2], const float offset[2]);
    static void BlitWithMaterial(Texture* source, RenderTexture* destination, Material* material, int32_t passIndex);
    static void CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                            int32_t width, int32_t height, Texture* destination, int32_t destinationElement,
                            int32_t destinationMip, int32_t destinationX, int32_t destinationY);
    static void SetScreenSize(int32_t width, int32_t height);
    static void ExecuteCommandBuffer(CommandBuffer& buffer);
};

class GL {
public:
    static void PushMatrix();
    static void PopMatrix();
    static void LoadProjectionMatrix(const Matrix4x4& matrix);
    static void Clear(bool clearDepth, bool clearColor, const float color[4], float depth);
    static void InvalidateState();
};

}  // namespace Veltrane::Gfx
