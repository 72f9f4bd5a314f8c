#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GraphicsBuffer.h"
#include "gfx/Mesh.h"
#include "gfx/SystemInfo.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

std::vector<Vector3> MeshTestVertices(size_t count) {
    std::vector<Vector3> vertices(count);
    for (size_t i = 0; i < count; ++i) vertices[i] = {static_cast<float>(i), 0.0f, 0.0f};
    return vertices;
}

class MeshTest : public Testing::GLContextTest {};

TEST_F(MeshTest, SetterChecksLogAndKeepTheMesh) {
    Mesh mesh;
    mesh.SetVertices(MeshTestVertices(3));
    mesh.SetColors({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}});
    testing::internal::CaptureStderr();
    mesh.SetColors({{0, 0, 0, 0}, {0, 0, 0, 0}});
    mesh.SetUVs(4, std::vector<Vector2>{{0, 0}, {0, 0}, {0, 0}});
    mesh.SetTriangles({0, 1, 2, 0}, 0, false, 0);
    mesh.SetTriangles({0, 1, 3}, 0, false, 0);
    mesh.SetTriangles({0, 1, 2}, 0, false, 1);
    mesh.SetTriangles({0, 1, 2}, 1, false, 0);
    mesh.SetIndices({0, 1, 2}, MeshTopology::Triangles, -1, false, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        log.find("[Veltrane] error: Mesh.colors is out of bounds. The supplied array needs to be the same size as "
                 "the Mesh.vertices array."),
        std::string::npos);
    EXPECT_NE(log.find("Mesh.SetUVs: channel 4 is out of range (this backend keeps four)."), std::string::npos);
    EXPECT_NE(log.find("Mesh.SetTriangles: the number of supplied triangle indices must be a multiple of 3."),
              std::string::npos);
    EXPECT_NE(log.find("Failed setting triangles. Some indices are referencing out of bounds vertices."),
              std::string::npos);
    EXPECT_NE(log.find("Failed setting triangles. Submesh index is out of bounds (1 of 1)."), std::string::npos);
    EXPECT_NE(log.find("Mesh.SetIndices: submesh index -1 is negative."), std::string::npos);
    EXPECT_EQ(mesh.GetColors().size(), 3u);
    EXPECT_TRUE(mesh.GetSubMesh(0).indices.empty());
    mesh.SetIndices({0, 1, 2, 1}, MeshTopology::Lines, 0, false, 0);
    EXPECT_EQ(mesh.GetSubMesh(0).indices.size(), 4u);
    mesh.SetUVs(3, std::vector<Vector2>{{0, 0}, {1, 1}, {2, 2}});
    EXPECT_EQ(mesh.GetUVDimension(3), 2);
}

TEST_F(MeshTest, NegativeBaseVertexIsRejected) {
    Mesh mesh;
    mesh.SetVertices(MeshTestVertices(4));
    testing::internal::CaptureStderr();
    mesh.SetTriangles({1, 2, 3}, 0, false, -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Some indices are referencing out of bounds vertices."),
              std::string::npos);
    EXPECT_TRUE(mesh.GetSubMesh(0).indices.empty());
}

TEST_F(MeshTest, StaleIndicesAfterShrinkingTheVerticesNeverReachTheGpu) {
    Mesh mesh;
    mesh.SetVertices(MeshTestVertices(6));
    mesh.SetTriangles({3, 4, 5}, 0, false, 0);
    mesh.UploadMeshData();
    SubMeshDrawInfo info;
    ASSERT_TRUE(mesh.GetSubMeshDrawInfo(0, info));
    EXPECT_EQ(info.indexCount, 3u);
    mesh.SetVertices(MeshTestVertices(3));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(mesh.BindForDraw());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("its indices were dropped"), std::string::npos);
    EXPECT_FALSE(mesh.GetSubMeshDrawInfo(0, info));
}

// Meshes built between frames are uploaded at once, and only when they have
// new data; with no device set up nothing is touched.
TEST_F(MeshTest, UploadIfNeededUploadsNewOrChangedDataOnce) {
    Mesh empty;
    EXPECT_FALSE(empty.UploadIfNeeded());

    Mesh mesh;
    mesh.SetVertices(MeshTestVertices(4));
    mesh.SetTriangles({0, 1, 2, 0, 2, 3}, 0, false, 0);
    SystemInfo::DeviceRecord& device = SystemInfo::GetDeviceRecord();
    device.initialized = false;
    EXPECT_FALSE(mesh.UploadIfNeeded());
    EXPECT_EQ(mesh.GetGpuVertexBytes(), 0u);
    device.initialized = true;

    EXPECT_TRUE(mesh.UploadIfNeeded());
    EXPECT_GT(mesh.GetGpuVertexBytes(), 0u);
    EXPECT_EQ(mesh.GetGpuIndexBytes(), 12u);
    EXPECT_FALSE(mesh.UploadIfNeeded());

    mesh.SetTriangles({0, 1, 2}, 0, false, 0);
    EXPECT_TRUE(mesh.UploadIfNeeded());
    EXPECT_EQ(mesh.GetGpuIndexBytes(), 6u);

    // A mesh that drops its CPU copy after the upload has nothing to upload later.
    mesh.SetVertices(MeshTestVertices(5));
    mesh.MarkNoLongerReadable(true);
    EXPECT_TRUE(mesh.UploadIfNeeded());
    EXPECT_TRUE(mesh.GetVertices().empty());
    EXPECT_FALSE(mesh.UploadIfNeeded());
    EXPECT_EQ(mesh.GetVertexCount(), 5);
}

TEST_F(MeshTest, IndexWidthQuadsAndOffsets) {
    Mesh big;
    big.SetVertices(MeshTestVertices(70000));
    big.SetTriangles({1, 1, 1}, 0, false, 65535);
    testing::internal::CaptureStderr();
    big.UploadMeshData();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[Veltrane] warning: Mesh index exceeds 65535 with IndexFormat.UInt16; uploading 32-bit indices."),
              std::string::npos);
    EXPECT_TRUE(big.UsesInt32Indices());

    Mesh quads;
    quads.SetVertices(MeshTestVertices(8));
    quads.SetSubMeshCount(2);
    quads.SetTriangles({0, 1, 2, 0, 2, 3}, 0, false, 0);
    quads.SetIndices({4, 5, 6, 7, 1, 2}, MeshTopology::Quads, 1, false, 0);
    testing::internal::CaptureStderr();
    quads.UploadMeshData();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(quads.UsesInt32Indices());
    SubMeshDrawInfo info;
    ASSERT_TRUE(quads.GetSubMeshDrawInfo(1, info));
    EXPECT_EQ(info.mode, static_cast<uint32_t>(GL_TRIANGLES));
    EXPECT_EQ(info.byteOffset, 12u);
    EXPECT_EQ(info.indexCount, 6u);
    EXPECT_EQ(info.indexType, static_cast<uint32_t>(GL_UNSIGNED_SHORT));
    EXPECT_EQ(quads.GetGpuIndexBytes(), 24u);
}

// Adjacent sub-meshes draw as one index range only when they share a topology.
TEST_F(MeshTest, SubMeshRangesJoinAdjacentIndices) {
    Mesh mesh;
    mesh.SetVertices(MeshTestVertices(8));
    mesh.SetSubMeshCount(4);
    mesh.SetTriangles({0, 1, 2, 0, 2, 3}, 0, false, 0);
    mesh.SetTriangles({4, 5, 6}, 1, false, 0);
    mesh.SetTriangles({5, 6, 7}, 2, false, 0);
    mesh.SetIndices({0, 7}, MeshTopology::Lines, 3, false, 0);
    mesh.UploadMeshData();
    SubMeshDrawInfo info;
    ASSERT_TRUE(mesh.GetSubMeshRangeDrawInfo(0, 3, info));
    EXPECT_EQ(info.byteOffset, 0u);
    EXPECT_EQ(info.indexCount, 12u);
    ASSERT_TRUE(mesh.GetSubMeshRangeDrawInfo(1, 2, info));
    EXPECT_EQ(info.byteOffset, 12u);
    EXPECT_EQ(info.indexCount, 6u);
    ASSERT_TRUE(mesh.GetSubMeshRangeDrawInfo(3, 1, info));
    EXPECT_EQ(info.mode, static_cast<uint32_t>(GL_LINES));
    EXPECT_FALSE(mesh.GetSubMeshRangeDrawInfo(2, 2, info));
    EXPECT_FALSE(mesh.GetSubMeshRangeDrawInfo(1, 4, info));
    EXPECT_FALSE(mesh.GetSubMeshRangeDrawInfo(-1, 2, info));
    EXPECT_FALSE(mesh.GetSubMeshRangeDrawInfo(0, 0, info));
}

TEST_F(MeshTest, ReleasedMeshKeepsItsUploadedVertexCount) {
    Mesh mesh;
    mesh.SetVertices(MeshTestVertices(3));
    mesh.SetUVs(0, std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}});
    mesh.SetTriangles({0, 1, 2}, 0, true, 0);
    mesh.MarkNoLongerReadable(true);
    ASSERT_TRUE(mesh.BindForDraw());
    EXPECT_TRUE(mesh.GetVertices().empty());
    EXPECT_EQ(mesh.GetVertexCount(), 3);
    EXPECT_TRUE(mesh.BindForDraw());
    EXPECT_TRUE(mesh.IsAttributeEnabled(4));
    EXPECT_FALSE(mesh.IsAttributeEnabled(3));
    mesh.SetVertices(MeshTestVertices(4));
    EXPECT_TRUE(mesh.IsReadable());
    EXPECT_EQ(mesh.GetUVDimension(0), 0);
}

class GraphicsBufferTest : public Testing::GLContextTest {};

TEST_F(GraphicsBufferTest, StrideRounding) {
    struct Case {
        int32_t stride;
        int32_t working;
        int32_t texel;
        bool warns;
    };
    const Case cases[] = {{6, 8, 8, true}, {3, 4, 4, true}, {0, 4, 4, false}, {12, 12, 4, false}, {16, 16, 16, false}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        GraphicsBuffer buffer(0, 10, c.stride);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(buffer.GetStride(), c.working) << c.stride;
        EXPECT_EQ(buffer.GetTexelSize(), c.texel) << c.stride;
        EXPECT_EQ(log.find("GraphicsBuffer stride " + std::to_string(c.stride) +
                           " is not a multiple of 4; rounded up.") != std::string::npos,
                  c.warns);
    }
}

TEST_F(GraphicsBufferTest, DirtyRowsAndIgnoredWrites) {
    GraphicsBuffer buffer(0, 3000, 4);
    EXPECT_EQ(buffer.GetRows(), 2);
    buffer.GetNativeTexture();
    EXPECT_EQ(buffer.GetDirtyStart(), buffer.GetDirtyEnd());
    const uint32_t words[2] = {0xDEADBEEF, 7};
    buffer.SetData(words, 8192, 8);
    EXPECT_EQ(buffer.GetDirtyStart(), 1);
    EXPECT_EQ(buffer.GetDirtyEnd(), 2);
    buffer.GetNativeTexture();
    buffer.SetData(words, 12000, 8);
    buffer.SetData(words, 0, 0);
    buffer.SetData(words, -4, 8);
    buffer.SetData(words, INT64_MIN, 8);
    EXPECT_EQ(buffer.GetDirtyStart(), buffer.GetDirtyEnd());
    EXPECT_EQ(std::memcmp(buffer.GetData().data(), "\0\0\0\0", 4), 0);
    buffer.SetData(words, 11996, 8);
    uint32_t last = 0;
    std::memcpy(&last, buffer.GetData().data() + 11996, 4);
    EXPECT_EQ(last, 0xDEADBEEFu);
}

TEST_F(GraphicsBufferTest, PartialRowUploadReadsBack) {
    GraphicsBuffer buffer(0, 3000, 4);
    buffer.GetNativeTexture();
    const uint32_t words[2] = {0x12345678, 0x9ABCDEF0};
    buffer.SetData(words, 8192, 8);
    const uint32_t texture = buffer.GetNativeTexture();
    ASSERT_NE(texture, 0u);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    uint32_t read[4] = {};
    glReadPixels(0, 1, 4, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, read);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(read[0], 0x12345678u);
    EXPECT_EQ(read[1], 0x9ABCDEF0u);
    EXPECT_EQ(read[2], 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    buffer.Release();
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_TRUE(buffer.GetData().empty());
    EXPECT_NE(buffer.GetNativeTexture(), 0u);
}

TEST_F(GraphicsBufferTest, BuffersTallerThanATextureFailWithAnError) {
    const SystemInfo::DeviceRecord saved = SystemInfo::GetDeviceRecord();
    {
        GraphicsBuffer tooTall(0, GraphicsBuffer::kTextureWidth * 16384 + 1, 4);
        ASSERT_EQ(tooTall.GetRows(), 16385);
        testing::internal::CaptureStderr();
        EXPECT_EQ(tooTall.GetNativeTexture(), 0u);
        EXPECT_EQ(tooTall.GetNativeTexture(), 0u);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string message = "GraphicsBuffer of 16385 rows is taller than the 16384 rows a texture can hold.";
        EXPECT_NE(log.find(message), std::string::npos) << log;
        EXPECT_EQ(log.find(message), log.rfind(message)) << "reported once";
    }
    // A smaller device limit counts too; a buffer at the limit still works.
    SystemInfo::GetDeviceRecord().initialized = true;
    SystemInfo::GetDeviceRecord().maxTextureSize = 64;
    GraphicsBuffer atLimit(0, GraphicsBuffer::kTextureWidth * 64, 4);
    GraphicsBuffer overLimit(0, GraphicsBuffer::kTextureWidth * 64 + 1, 4);
    testing::internal::CaptureStderr();
    EXPECT_NE(atLimit.GetNativeTexture(), 0u);
    EXPECT_EQ(overLimit.GetNativeTexture(), 0u);
    testing::internal::GetCapturedStderr();
    SystemInfo::GetDeviceRecord() = saved;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace Veltrane::Gfx
