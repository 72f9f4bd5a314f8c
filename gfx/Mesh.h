// Geometry on the CPU mirrored into one vertex array with a buffer per
// attribute and one index buffer; uploads are lazy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane::Gfx {

enum class MeshTopology : int32_t { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 };
enum class IndexFormat : int32_t { UInt16 = 0, UInt32 = 1 };

struct MeshBounds {
    float center[3] = {0, 0, 0};
    float extents[3] = {0, 0, 0};
};

struct SubMesh {
    std::vector<uint32_t> indices;
    MeshTopology topology = MeshTopology::Triangles;
    int32_t baseVertex = 0;
    MeshBounds bounds;
    uint64_t indexStart = 0;
    uint64_t indexCount = 0;
};

struct SubMeshDrawInfo {
    uint32_t mode = 0;
    uint32_t indexType = 0;
    uint64_t byteOffset = 0;
    uint64_t indexCount = 0;
};

struct MeshMemoryStats {
    int64_t meshes = 0;
    uint64_t cpuBytes = 0;
    uint64_t gpuBytes = 0;
};

using Vector2 = std::array<float, 2>;
using Vector3 = std::array<float, 3>;
using Vector4 = std::array<float, 4>;
using Color32Bytes = std::array<uint8_t, 4>;

class Mesh {
public:
    Mesh();
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    void Clear(bool keepVertexLayout);
    void SetVertices(const std::vector<Vector3>& vertices);
    void SetColors(const std::vector<Color32Bytes>& colors);
    void SetUVs(int32_t channel, const std::vector<Vector2>& uvs);
    void SetUVs(int32_t channel, const std::vector<Vector3>& uvs);
    void SetTriangles(const std::vector<int32_t>& indices, int32_t subMesh, bool calculateBounds, int32_t baseVertex);
    void SetIndices(const std::vector<int32_t>& indices, MeshTopology topology, int32_t subMesh, bool calculateBounds,
                    int32_t baseVertex);
    void SetSubMeshCount(int32_t count);
    void SetIndexFormat(IndexFormat format);
    void MarkDynamic() { dynamic_ = true; }
    void MarkNoLongerReadable(bool release);
    void RecalculateBounds();

    void UploadMeshData();
    // Uploads now when the mesh has data and no GPU buffers yet or changed
    // data, so a mesh built between frames does not cost its first draw the
    // upload. True when it uploaded; does nothing (false) while no device
    // has been set up.
    bool UploadIfNeeded();
    bool BindForDraw();
    bool GetSubMeshDrawInfo(int32_t subMesh, SubMeshDrawInfo& info) const;
    // One draw for |count| sub-meshes from |first|: false unless they share a
    // topology and their uploaded indices follow each other without a gap.
    bool GetSubMeshRangeDrawInfo(int32_t first, int32_t count, SubMeshDrawInfo& info) const;

    int32_t GetVertexCount() const;
    int32_t GetSubMeshCount() const { return static_cast<int32_t>(subMeshes_.size()); }
    const SubMesh& GetSubMesh(int32_t index) const { return subMeshes_[static_cast<size_t>(index)]; }
    const MeshBounds& GetBounds() const { return bounds_; }
    IndexFormat GetIndexFormat() const { return indexFormat_; }
    bool UsesInt32Indices() const { return int32Indices_; }
    bool IsReadable() const { return readable_; }
    uint64_t GetGpuVertexBytes() const { return gpuVertexBytes_; }
    uint64_t GetGpuIndexBytes() const { return gpuIndexBytes_; }
    int32_t GetUVDimension(int32_t channel) const { return uvDimension_[channel]; }
    const std::vector<Vector4>& GetUVs(int32_t channel) const { return uv_[channel]; }
    const std::vector<Color32Bytes>& GetColors() const { return colors32_; }
    const std::vector<Vector3>& GetVertices() const { return vertices_; }
    bool IsAttributeEnabled(int32_t location) const { return attributeEnabled_[location]; }

    static int64_t GetLiveCount();
    static MeshMemoryStats GetMemoryStats();

    std::string name;
    int32_t hideFlags = 0;

private:
    bool NeedsUpload() const;
    void UploadToGpu();
    void ComputeSubMeshBounds(SubMesh& subMesh) const;
    void SetUVChannel(int32_t channel, size_t count, int32_t dimension, const float* data, int32_t stride);
    uint64_t CpuBytes() const;

    std::vector<Vector3> vertices_;
    std::vector<Vector3> normals_;
    std::vector<Vector4> tangents_;
    std::vector<Color32Bytes> colors32_;
    std::vector<Vector4> colors_;
    bool floatColors_ = false;
    std::vector<Vector4> uv_[4];
    int32_t uvDimension_[4] = {0, 0, 0, 0};
    std::vector<SubMesh> subMeshes_;
    IndexFormat indexFormat_ = IndexFormat::UInt16;
    MeshBounds bounds_;
    bool dynamic_ = false;
    bool readable_ = true;
    bool releaseAfterUpload_ = false;
    uint32_t uploadedVertexCount_ = 0;
    uint64_t gpuVertexBytes_ = 0;
    uint64_t gpuIndexBytes_ = 0;
    uint32_t vertexArray_ = 0;
    uint32_t attributeBuffers_[8] = {};
    uint32_t indexBuffer_ = 0;
    bool verticesDirty_ = true;
    bool indicesDirty_ = true;
    bool layoutDirty_ = true;
    bool attributeEnabled_[8] = {};
    int32_t attributeComponents_[8] = {};
    bool int32Indices_ = false;
};

}  // namespace Veltrane::Gfx
