#include "gfx/Mesh.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/SystemInfo.h"

namespace Veltrane::Gfx {

namespace MeshDetail {

struct LiveMeshes {
    std::mutex mutex;
    std::unordered_set<Mesh*> meshes;
};

LiveMeshes& Live() {
    static LiveMeshes* live = new LiveMeshes();
    return *live;
}

const char kOutOfBoundsIndices[] = "Failed setting triangles. Some indices are referencing out of bounds vertices.";

template <typename T>
uint64_t CapacityBytes(const std::vector<T>& list) {
    return static_cast<uint64_t>(list.capacity()) * sizeof(T);
}

template <typename T>
void FreeList(std::vector<T>& list) {
    std::vector<T>().swap(list);
}

}  // namespace MeshDetail

Mesh::Mesh() {
    subMeshes_.emplace_back();
    MeshDetail::LiveMeshes& live = MeshDetail::Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.meshes.insert(this);
}

Mesh::~Mesh() {
    if (vertexArray_ != 0) {
        GLState::ForgetVertexArray(vertexArray_);
        glDeleteVertexArrays(1, &vertexArray_);
    }
    for (uint32_t& buffer : attributeBuffers_) {
        if (buffer != 0) glDeleteBuffers(1, &buffer);
    }
    if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
    MeshDetail::LiveMeshes& live = MeshDetail::Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.meshes.erase(this);
}

int32_t Mesh::GetVertexCount() const {
    if (!readable_ && vertices_.empty()) return static_cast<int32_t>(uploadedVertexCount_);
    return static_cast<int32_t>(vertices_.size());
}

void Mesh::Clear(bool keepVertexLayout) {
    releaseAfterUpload_ = false;
    vertices_.clear();
    normals_.clear();
    tangents_.clear();
    colors32_.clear();
    colors_.clear();
    for (auto& channel : uv_) channel.clear();
    for (SubMesh& subMesh : subMeshes_) {
        subMesh.indices.clear();
        subMesh.baseVertex = 0;
        subMesh.bounds = MeshBounds();
    }
    if (!keepVertexLayout) {
        floatColors_ = false;
        for (int32_t& dimension : uvDimension_) dimension = 0;
    }
    bounds_ = MeshBounds();
    readable_ = true;
    uploadedVertexCount_ = 0;
    verticesDirty_ = indicesDirty_ = layoutDirty_ = true;
}

void Mesh::SetVertices(const std::vector<Vector3>& vertices) {
    const size_t previous = vertices_.size();
    vertices_ = vertices;
    const size_t n = vertices_.size();
    if (n != previous) {
        if (normals_.size() != n) normals_.clear();
        if (tangents_.size() != n) tangents_.clear();
        if (colors32_.size() != n) colors32_.clear();
        if (colors_.size() != n) colors_.clear();
        for (int c = 0; c < 4; ++c) {
            if (uv_[c].size() != n) {
                uv_[c].clear();
                uvDimension_[c] = 0;
            }
        }
        layoutDirty_ = true;
        // Index lists may now reach past the vertices; the upload checks them again.
        indicesDirty_ = true;
    }
    readable_ = true;
    verticesDirty_ = true;
}

void Mesh::SetColors(const std::vector<Color32Bytes>& colors) {
    if (!colors.empty() && colors.size() != vertices_.size()) {
        Log::Write(LogLevel::Error,
                   "Mesh.colors is out of bounds. The supplied array needs to be the same size as the "
                   "Mesh.vertices array.");
        return;
    }
    if (floatColors_ || colors32_.empty() != colors.empty()) layoutDirty_ = true;
    floatColors_ = false;
    colors_.clear();
    colors32_ = colors;
    verticesDirty_ = true;
}

void Mesh::SetUVChannel(int32_t channel, size_t count, int32_t dimension, const float* data, int32_t stride) {
    if (channel < 0 || channel > 3) {
        Log::Error("Mesh.SetUVs: channel %d is out of range (this backend keeps four).", channel);
        return;
    }
    if (count != 0 && count != vertices_.size()) {
        Log::Write(LogLevel::Error,
                   "Mesh.uv is out of bounds. The supplied array needs to be the same size as the "
                   "Mesh.vertices array.");
        return;
    }
    const int32_t newDimension = count == 0 ? 0 : dimension;
    if (newDimension != uvDimension_[channel]) layoutDirty_ = true;
    std::vector<Vector4>& target = uv_[channel];
    target.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const float* v = data + i * static_cast<size_t>(stride);
        target[i] = {v[0], v[1], dimension >= 3 ? v[2] : 0.0f, 0.0f};
    }
    uvDimension_[channel] = newDimension;
    verticesDirty_ = true;
}

void Mesh::SetUVs(int32_t channel, const std::vector<Vector2>& uvs) {
    SetUVChannel(channel, uvs.size(), 2, uvs.empty() ? nullptr : uvs[0].data(), 2);
}

void Mesh::SetUVs(int32_t channel, const std::vector<Vector3>& uvs) {
    SetUVChannel(channel, uvs.size(), 3, uvs.empty() ? nullptr : uvs[0].data(), 3);
}

void Mesh::SetTriangles(const std::vector<int32_t>& indices, int32_t subMesh, bool calculateBounds,
                        int32_t baseVertex) {
    SetIndices(indices, MeshTopology::Triangles, subMesh, calculateBounds, baseVertex);
}

void Mesh::ComputeSubMeshBounds(SubMesh& subMesh) const {
    subMesh.bounds = MeshBounds();
    float lo[3] = {0, 0, 0};
    float hi[3] = {0, 0, 0};
    bool any = false;
    for (uint32_t index : subMesh.indices) {
        const int64_t v = static_cast<int64_t>(index) + subMesh.baseVertex;
        if (v < 0 || v >= static_cast<int64_t>(vertices_.size())) continue;
        const Vector3& p = vertices_[static_cast<size_t>(v)];
        for (int a = 0; a < 3; ++a) {
            lo[a] = any ? std::min(lo[a], p[a]) : p[a];
            hi[a] = any ? std::max(hi[a], p[a]) : p[a];
        }
        any = true;
    }
    if (!any) return;
    for (int a = 0; a < 3; ++a) {
        subMesh.bounds.center[a] = (lo[a] + hi[a]) / 2;
        subMesh.bounds.extents[a] = (hi[a] - lo[a]) / 2;
    }
}

void Mesh::SetIndices(const std::vector<int32_t>& indices, MeshTopology topology, int32_t subMesh, bool calculateBounds,
                      int32_t baseVertex) {
    if (subMesh < 0) {
        Log::Error("Mesh.SetIndices: submesh index %d is negative.", subMesh);
        return;
    }
    if (topology == MeshTopology::Triangles && indices.size() % 3 != 0) {
        Log::Write(LogLevel::Error,
                   "Mesh.SetTriangles: the number of supplied triangle indices must be a multiple of 3.");
        return;
    }
    if (static_cast<size_t>(subMesh) >= subMeshes_.size()) {
        Log::Error("Failed setting triangles. Submesh index is out of bounds (%d of %d).", subMesh,
                   static_cast<int>(subMeshes_.size()));
        return;
    }
    // A negative base vertex would wrap below vertex 0 at upload.
    const int64_t limit = static_cast<int64_t>(GetVertexCount()) - baseVertex;
    bool outOfBounds = baseVertex < 0;
    for (int32_t index : indices) {
        if (index < 0 || index >= limit) outOfBounds = true;
    }
    if (outOfBounds) {
        Log::Write(LogLevel::Error, MeshDetail::kOutOfBoundsIndices);
        return;
    }
    SubMesh& target = subMeshes_[static_cast<size_t>(subMesh)];
    target.indices.assign(indices.begin(), indices.end());
    target.topology = topology;
    target.baseVertex = baseVertex;
    ComputeSubMeshBounds(target);
    indicesDirty_ = true;
    if (calculateBounds) RecalculateBounds();
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = MeshBounds();
        return;
    }
    float lo[3] = {vertices_[0][0], vertices_[0][1], vertices_[0][2]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (const Vector3& p : vertices_) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        bounds_.center[a] = (lo[a] + hi[a]) / 2;
        bounds_.extents[a] = (hi[a] - lo[a]) / 2;
    }
    for (SubMesh& subMesh : subMeshes_) ComputeSubMeshBounds(subMesh);
}

void Mesh::SetSubMeshCount(int32_t count) {
    subMeshes_.resize(static_cast<size_t>(std::max(count, 0)));
    indicesDirty_ = true;
}

void Mesh::SetIndexFormat(IndexFormat format) {
    if (format == indexFormat_) return;
    indexFormat_ = format;
    indicesDirty_ = true;
}

void Mesh::MarkNoLongerReadable(bool release) {
    releaseAfterUpload_ = release;
    if (release) readable_ = false;
}

bool Mesh::NeedsUpload() const {
    if (vertices_.empty() && uploadedVertexCount_ == 0) return false;
    return vertexArray_ == 0 || verticesDirty_ || indicesDirty_ || layoutDirty_;
}

void Mesh::UploadMeshData() {
    if (NeedsUpload()) UploadToGpu();
}

bool Mesh::UploadIfNeeded() {
    if (!SystemInfo::GetDeviceRecord().initialized || !NeedsUpload()) return false;
    UploadToGpu();
    return true;
}

void Mesh::UploadToGpu() {
    if (vertexArray_ == 0) {
        glGenVertexArrays(1, &vertexArray_);
        verticesDirty_ = indicesDirty_ = layoutDirty_ = true;
    }
    GLState::BindVertexArray(vertexArray_);
    const GLenum usage = dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const size_t n = vertices_.size();

    if (verticesDirty_ || layoutDirty_) {
        gpuVertexBytes_ = 0;
        for (GLuint location = 0; location < 8; ++location) {
            const void* data = nullptr;
            size_t bytes = 0;
            int32_t components = 0;
            GLenum type = GL_FLOAT;
            GLboolean normalized = GL_FALSE;
            std::vector<float> packed;
            switch (location) {
            case 0:
                if (!vertices_.empty()) {
                    data = vertices_.data();
                    bytes = n * sizeof(Vector3);
                    components = 3;
                }
                break;
            case 1:
                if (!normals_.empty() && normals_.size() == n) {
                    data = normals_.data();
                    bytes = n * sizeof(Vector3);
                    components = 3;
                }
                break;
            case 2:
                if (!tangents_.empty() && tangents_.size() == n) {
                    data = tangents_.data();
                    bytes = n * sizeof(Vector4);
                    components = 4;
                }
                break;
            case 3:
                if (floatColors_ && !colors_.empty() && colors_.size() == n) {
                    data = colors_.data();
                    bytes = n * sizeof(Vector4);
                    components = 4;
                } else if (!floatColors_ && !colors32_.empty() && colors32_.size() == n) {
                    data = colors32_.data();
                    bytes = n * sizeof(Color32Bytes);
                    components = 4;
                    type = GL_UNSIGNED_BYTE;
                    normalized = GL_TRUE;
                }
                break;
            default: {
                const int channel = static_cast<int>(location) - 4;
                const int32_t dimension = uvDimension_[channel];
                const std::vector<Vector4>& uv = uv_[channel];
                if (dimension > 0 && !uv.empty() && uv.size() == n) {
                    components = std::min(dimension, 4);
                    if (components == 4) {
                        data = uv.data();
                        bytes = n * sizeof(Vector4);
                    } else {
                        packed.resize(n * static_cast<size_t>(components));
                        for (size_t i = 0; i < n; ++i) {
                            for (int32_t c = 0; c < components; ++c) {
                                packed[i * static_cast<size_t>(components) + static_cast<size_t>(c)] =
                                    uv[i][static_cast<size_t>(c)];
                            }
                        }
                        data = packed.data();
                        bytes = packed.size() * sizeof(float);
                    }
                }
                break;
            }
            }
            if (data != nullptr) {
                if (attributeBuffers_[location] == 0) glGenBuffers(1, &attributeBuffers_[location]);
                glBindBuffer(GL_ARRAY_BUFFER, attributeBuffers_[location]);
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
                gpuVertexBytes_ += bytes;
                glEnableVertexAttribArray(location);
                glVertexAttribPointer(location, components, type, normalized, 0, nullptr);
                attributeEnabled_[location] = true;
                attributeComponents_[location] = components;
            } else if (attributeEnabled_[location]) {
                glDisableVertexAttribArray(location);
                attributeEnabled_[location] = false;
                attributeComponents_[location] = 0;
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        uploadedVertexCount_ = static_cast<uint32_t>(n);
        verticesDirty_ = false;
        layoutDirty_ = false;
    }

    if (indicesDirty_) {
        std::vector<std::vector<uint32_t>> lists(subMeshes_.size());
        uint32_t largest = 0;
        const uint64_t vertexCount = uploadedVertexCount_;
        for (size_t s = 0; s < subMeshes_.size(); ++s) {
            const SubMesh& subMesh = subMeshes_[s];
            std::vector<uint32_t>& list = lists[s];
            if (subMesh.topology == MeshTopology::Quads) {
                for (size_t q = 0; q + 4 <= subMesh.indices.size(); q += 4) {
                    const uint32_t* i = &subMesh.indices[q];
                    list.insert(list.end(), {i[0], i[1], i[2], i[0], i[2], i[3]});
                }
            } else {
                list = subMesh.indices;
            }
            // Indices checked against an earlier, larger vertex list must not reach the GPU.
            bool stale = false;
            for (uint32_t& index : list) {
                const int64_t value = static_cast<int64_t>(index) + subMesh.baseVertex;
                if (value < 0 || static_cast<uint64_t>(value) >= vertexCount) stale = true;
                index = static_cast<uint32_t>(value);
            }
            if (stale) {
                Log::Error("Mesh sub-mesh %d references vertices beyond the %u uploaded; its indices were dropped.",
                           static_cast<int>(s), static_cast<unsigned>(vertexCount));
                list.clear();
            }
            for (uint32_t index : list) largest = std::max(largest, index);
        }
        const bool use32 = indexFormat_ == IndexFormat::UInt32 || largest >= 65536;
        if (indexFormat_ == IndexFormat::UInt16 && largest > 65535) {
            Log::Write(LogLevel::Warning,
                       "Mesh index exceeds 65535 with IndexFormat.UInt16; uploading 32-bit indices.");
        }
        if (indexBuffer_ == 0) glGenBuffers(1, &indexBuffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        std::vector<uint32_t> all32;
        std::vector<uint16_t> all16;
        uint64_t total = 0;
        for (size_t s = 0; s < subMeshes_.size(); ++s) {
            subMeshes_[s].indexStart = total;
            subMeshes_[s].indexCount = lists[s].size();
            total += lists[s].size();
            for (uint32_t index : lists[s]) {
                if (use32) {
                    all32.push_back(index);
                } else {
                    all16.push_back(static_cast<uint16_t>(index));
                }
            }
        }
        const size_t indexSize = use32 ? 4 : 2;
        const void* data = use32 ? static_cast<const void*>(all32.data()) : static_cast<const void*>(all16.data());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * indexSize), total > 0 ? data : nullptr,
                     usage);
        int32Indices_ = use32;
        gpuIndexBytes_ = total * indexSize;
        indicesDirty_ = false;
    }

    if (releaseAfterUpload_) {
        releaseAfterUpload_ = false;
        MeshDetail::FreeList(vertices_);
        MeshDetail::FreeList(normals_);
        MeshDetail::FreeList(tangents_);
        MeshDetail::FreeList(colors32_);
        MeshDetail::FreeList(colors_);
        for (auto& channel : uv_) MeshDetail::FreeList(channel);
        for (SubMesh& subMesh : subMeshes_) MeshDetail::FreeList(subMesh.indices);
    }
}

bool Mesh::BindForDraw() {
    if (vertices_.empty() && uploadedVertexCount_ == 0) return false;
    if (NeedsUpload()) {
        UploadToGpu();
    } else {
        GLState::BindVertexArray(vertexArray_);
    }
    for (int32_t location = 0; location < 8; ++location) {
        if (!attributeEnabled_[location]) GLState::SetDefaultVertexAttribute(location);
    }
    return true;
}

bool Mesh::GetSubMeshDrawInfo(int32_t subMesh, SubMeshDrawInfo& info) const {
    if (subMesh < 0 || static_cast<size_t>(subMesh) >= subMeshes_.size()) return false;
    const SubMesh& s = subMeshes_[static_cast<size_t>(subMesh)];
    if (s.indexCount == 0) return false;
    switch (s.topology) {
    case MeshTopology::Lines: info.mode = GL_LINES; break;
    case MeshTopology::LineStrip: info.mode = GL_LINE_STRIP; break;
    case MeshTopology::Points: info.mode = GL_POINTS; break;
    default: info.mode = GL_TRIANGLES; break;
    }
    info.indexType = int32Indices_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    info.byteOffset = s.indexStart * (int32Indices_ ? 4 : 2);
    info.indexCount = s.indexCount;
    return true;
}

bool Mesh::GetSubMeshRangeDrawInfo(int32_t first, int32_t count, SubMeshDrawInfo& info) const {
    if (count < 1 || first < 0 || static_cast<int64_t>(first) + count > static_cast<int64_t>(subMeshes_.size()))
        return false;
    if (!GetSubMeshDrawInfo(first, info)) return false;
    const SubMesh& head = subMeshes_[static_cast<size_t>(first)];
    uint64_t end = head.indexStart + head.indexCount;
    for (int32_t i = first + 1; i < first + count; ++i) {
        const SubMesh& s = subMeshes_[static_cast<size_t>(i)];
        if (s.topology != head.topology || s.indexStart != end) return false;
        end += s.indexCount;
    }
    info.indexCount = end - head.indexStart;
    return true;
}

uint64_t Mesh::CpuBytes() const {
    uint64_t bytes = MeshDetail::CapacityBytes(vertices_) + MeshDetail::CapacityBytes(normals_) +
                     MeshDetail::CapacityBytes(tangents_) + MeshDetail::CapacityBytes(colors32_) +
                     MeshDetail::CapacityBytes(colors_);
    for (const auto& channel : uv_) bytes += MeshDetail::CapacityBytes(channel);
    for (const SubMesh& subMesh : subMeshes_) bytes += MeshDetail::CapacityBytes(subMesh.indices);
    return bytes;
}

int64_t Mesh::GetLiveCount() {
    MeshDetail::LiveMeshes& live = MeshDetail::Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    return static_cast<int64_t>(live.meshes.size());
}

MeshMemoryStats Mesh::GetMemoryStats() {
    MeshDetail::LiveMeshes& live = MeshDetail::Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    MeshMemoryStats stats;
    stats.meshes = static_cast<int64_t>(live.meshes.size());
    for (const Mesh* mesh : live.meshes) {
        stats.cpuBytes += mesh->CpuBytes();
        stats.gpuBytes += mesh->gpuVertexBytes_ + mesh->gpuIndexBytes_;
    }
    return stats;
}

}  // namespace Veltrane::Gfx
