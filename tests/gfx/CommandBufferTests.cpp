#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gfx/Color.h"
#include "gfx/CommandBuffer.h"
#include "gfx/CommandBufferCommands.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/Matrix4x4.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/Texture2D.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

size_t CommandTestUsedTemporaries() {
    size_t used = 0;
    for (const auto& entry : RenderTexture::TemporaryPool()) used += entry.inUse ? 1 : 0;
    return used;
}

size_t CommandTestFreeTemporaries() {
    size_t free = 0;
    for (const auto& entry : RenderTexture::TemporaryPool()) free += entry.inUse ? 0 : 1;
    return free;
}

TEST(CommandBufferRecordingTest, NullArgumentsAreRejectedWithTheirMessages) {
    CommandBuffer buffer;
    auto material = std::make_shared<Material>(Shader::Find("Hidden/BlitCopy"));
    testing::internal::CaptureStderr();
    buffer.DrawMesh(std::make_shared<Mesh>(), Matrix4x4(), nullptr, 0, 0, nullptr);
    buffer.DrawMesh(nullptr, Matrix4x4(), material, 0, 0, nullptr);
    buffer.DrawProcedural(Matrix4x4(), nullptr, 0, 0, 3, 1, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(buffer.GetCommandCount(), 0u);
    EXPECT_EQ(log,
              "[Veltrane] error: CommandBuffer.DrawMesh: mesh and material must not be null.\n"
              "[Veltrane] error: CommandBuffer.DrawMesh: mesh and material must not be null.\n"
              "[Veltrane] error: CommandBuffer.DrawProcedural: material must not be null.\n");
}

TEST(CommandBufferRecordingTest, ClearFlagsPropertiesAndSizes) {
    CommandBuffer buffer;
    const float color[4] = {0, 0, 0, 1};
    buffer.ClearRenderTarget(true, false, color, 1);
    buffer.ClearRenderTarget(true, true, color, 1);
    using namespace CommandBufferCommands;
    EXPECT_EQ(dynamic_cast<const ClearCommand&>(buffer.GetCommand(0)).flags, 6);
    EXPECT_EQ(dynamic_cast<const ClearCommand&>(buffer.GetCommand(1)).flags, 7);
    EXPECT_EQ(buffer.GetCommand(0).ApproximateSize(), 40);

    auto material = std::make_shared<Material>(Shader::Find("Hidden/BlitCopy"));
    MaterialPropertyBlock block;
    buffer.DrawMesh(std::make_shared<Mesh>(), Matrix4x4(), material, 0, -1, &block);
    const auto& empty = dynamic_cast<const DrawMeshCommand&>(buffer.GetCommand(2));
    EXPECT_EQ(empty.properties, nullptr);
    EXPECT_EQ(empty.ApproximateSize(), 168);
    block.SetFloat(7, 2.5f);
    buffer.DrawProcedural(Matrix4x4(), material, 0, 0, 3, 1, &block);
    block.SetFloat(7, 9.0f);
    const auto& copied = dynamic_cast<const DrawProceduralCommand&>(buffer.GetCommand(3));
    EXPECT_TRUE(copied.hasProperties);
    EXPECT_EQ(copied.properties.Find(7)->vector[0], 2.5f);
    EXPECT_EQ(copied.ApproximateSize(), 176 + 208);
    buffer.SetRenderTarget({RenderTargetIdentifier(3), RenderTargetIdentifier(4)}, RenderTargetIdentifier(5));
    EXPECT_EQ(buffer.GetCommand(4).ApproximateSize(), 104 + 96);
    buffer.Clear();
    EXPECT_EQ(buffer.GetCommandCount(), 0u);
    buffer.Clear();
}

// Mesh draws with equal values share one recorded copy; a later change to
// the caller's block makes a new copy and leaves the recorded ones alone.
TEST(CommandBufferRecordingTest, MeshDrawsShareEqualPropertyValues) {
    using namespace CommandBufferCommands;
    CommandBuffer buffer;
    auto material = std::make_shared<Material>(Shader::Find("Hidden/BlitCopy"));
    auto mesh = std::make_shared<Mesh>();
    auto texture = std::make_shared<Texture2D>(2, 2, 2);
    MaterialPropertyBlock block;
    block.SetVector(3, 1, 2, 3, 4);
    block.SetTexture(4, texture);
    buffer.DrawMesh(mesh, Matrix4x4(), material, 0, 0, &block);
    block.Clear();
    block.SetVector(3, 1, 2, 3, 4);
    block.SetTexture(4, texture);
    buffer.DrawMesh(mesh, Matrix4x4(), material, 0, 0, &block);
    block.SetVector(3, 1, 2, 3, 5);
    buffer.DrawMesh(mesh, Matrix4x4(), material, 0, 0, &block);
    block.SetTexture(4, std::make_shared<Texture2D>(2, 2, 2));
    buffer.DrawMesh(mesh, Matrix4x4(), material, 0, 0, &block);
    const auto& first = dynamic_cast<const DrawMeshCommand&>(buffer.GetCommand(0));
    const auto& second = dynamic_cast<const DrawMeshCommand&>(buffer.GetCommand(1));
    const auto& third = dynamic_cast<const DrawMeshCommand&>(buffer.GetCommand(2));
    const auto& fourth = dynamic_cast<const DrawMeshCommand&>(buffer.GetCommand(3));
    ASSERT_NE(first.properties, nullptr);
    EXPECT_EQ(first.properties, second.properties);
    ASSERT_NE(third.properties, nullptr);
    EXPECT_NE(third.properties, second.properties);
    EXPECT_EQ(first.properties->Find(3)->vector[3], 4.0f);
    EXPECT_EQ(third.properties->Find(3)->vector[3], 5.0f);
    ASSERT_NE(fourth.properties, nullptr);
    EXPECT_NE(fourth.properties, third.properties);
    EXPECT_EQ(third.properties->Find(4)->texture, texture.get());
    EXPECT_NE(fourth.properties->Find(4)->texture, texture.get());
}

// The flat block keeps set, replace, remove and find consistent.
TEST(CommandBufferRecordingTest, PropertyBlockSetRemoveFind) {
    MaterialPropertyBlock block;
    for (int32_t id = 1; id <= 6; ++id) block.SetFloat(id, static_cast<float>(id));
    block.SetVector(3, 7, 8, 9, 10);
    EXPECT_EQ(block.Count(), 6u);
    EXPECT_EQ(block.Find(3)->kind, 2u);
    EXPECT_EQ(block.Find(3)->vector[3], 10.0f);
    block.Remove(2);
    block.Remove(42);
    EXPECT_EQ(block.Count(), 5u);
    EXPECT_EQ(block.Find(2), nullptr);
    for (int32_t id : {1, 4, 5, 6}) EXPECT_EQ(block.Find(id)->vector[0], static_cast<float>(id)) << id;
    MaterialPropertyBlock copy = block;
    EXPECT_TRUE(copy.SameValues(block));
    copy.SetFloat(6, 6.5f);
    EXPECT_FALSE(copy.SameValues(block));
    block.Clear();
    EXPECT_TRUE(block.Empty());
    EXPECT_EQ(block.Find(1), nullptr);
}

TEST(CommandBufferRecordingTest, IdentifierResolution) {
    const RenderTargetIdentifier empty(std::shared_ptr<Texture>(), 2, 3, 4);
    EXPECT_EQ(empty.kind, 0);
    EXPECT_EQ(empty.type, 0);
    EXPECT_EQ(empty.GetTexture(nullptr), nullptr);
    EXPECT_FALSE(empty.IsBackbuffer());
    EXPECT_FALSE(RenderTargetIdentifier(static_cast<Texture*>(nullptr)).IsBackbuffer());
    const RenderTargetIdentifier camera(BuiltinRenderTextureType::CameraTarget);
    EXPECT_TRUE(camera.IsBackbuffer());
    auto texture = std::make_shared<Texture2D>(2, 2, 2);
    const RenderTargetIdentifier raw(texture.get());
    EXPECT_EQ(raw.kind, 1);
    EXPECT_EQ(raw.type, -2);
    EXPECT_EQ(raw.textureRef, texture);
    const RenderTargetIdentifier named(Shader::PropertyToID("_CommandTestUnnamed"));
    EXPECT_EQ(named.type, -4);
    EXPECT_EQ(named.GetTexture(nullptr), nullptr);
}

class CommandBufferExecutionTest : public Testing::GLContextTest {
protected:
    void TearDown() override {
        GLState::SetCameraTarget(nullptr);
        GLState::SetRenderTarget(nullptr, 0, -1);
        GLState::Reset();
    }
};

TEST_F(CommandBufferExecutionTest, UnreleasedTemporariesAreReturnedAfterTheLastCommand) {
    const int32_t id = Shader::PropertyToID("_CommandTestTemp");
    CommandBuffer buffer;
    RenderTextureDescriptor descriptor(64, 64, 0, 0);
    buffer.GetTemporaryRT(id, descriptor, 0);
    buffer.GetTemporaryRT(id, descriptor, 0);
    const size_t freeBefore = CommandTestFreeTemporaries();
    const size_t usedBefore = CommandTestUsedTemporaries();
    testing::internal::CaptureStderr();
    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(FindNamedTemporary(id), nullptr);
    EXPECT_EQ(GetGlobalShaderProperties().Find(id), nullptr);
    EXPECT_EQ(CommandTestUsedTemporaries(), usedBefore);
    EXPECT_GE(CommandTestFreeTemporaries(), freeBefore + 1);

    CommandBuffer release;
    release.ReleaseTemporaryRT(Shader::PropertyToID("_CommandTestNeverGot"));
    testing::internal::CaptureStderr();
    Graphics::ExecuteCommandBuffer(release);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CommandBufferExecutionTest, GlobalTextureReplacesTheTemporaryReference) {
    const int32_t id = Shader::PropertyToID("_CommandTestGlobal");
    auto texture = std::make_shared<Texture2D>(2, 2, 2);
    CommandBuffer buffer;
    buffer.GetTemporaryRT(id, RenderTextureDescriptor(32, 32, 0, 0), 0);
    buffer.SetGlobalTexture(id, RenderTargetIdentifier(texture.get()));
    buffer.ReleaseTemporaryRT(id);
    Graphics::ExecuteCommandBuffer(buffer);
    const ShaderPropertyValue* value = GetGlobalShaderProperties().Find(id);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->texture, texture.get());
    GetGlobalShaderProperties().Remove(id);
}

TEST_F(CommandBufferExecutionTest, NegativeWidthDividesTheCameraTarget) {
    auto camera = std::make_shared<RenderTexture>(640, 480, 0, 0);
    GLState::SetCameraTarget(camera.get());
    const int32_t id = Shader::PropertyToID("_CommandTestHalf");
    CommandBuffer buffer;
    buffer.GetTemporaryRT(id, RenderTextureDescriptor(-2, -4, 0, 0), 0);
    Graphics::ExecuteCommandBuffer(buffer);
    // The temporary was released after the run; find its pool entry by size.
    bool found = false;
    for (const auto& entry : RenderTexture::TemporaryPool()) {
        if (entry.texture && entry.texture->GetWidth() == 320 && entry.texture->GetHeight() == 120) found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(CommandBufferExecutionTest, SelfBlitKeepsThePictureAndReturnsTheTemporary) {
    auto target = std::make_shared<RenderTexture>(4, 4, 0, 0);
    ASSERT_TRUE(target->Create());
    GLState::SetRenderTarget(target.get(), 0, -1);
    GLState::SetViewport(0, 0, 4, 4);
    const float red[4] = {1, 0, 0, 1};
    GLState::Clear(1, red, 0, 1);
    const size_t usedBefore = CommandTestUsedTemporaries();
    CommandBuffer buffer;
    buffer.Blit(RenderTargetIdentifier(target.get()), RenderTargetIdentifier(target.get()));
    Graphics::ExecuteCommandBuffer(buffer);
    uint32_t pixel = 0;
    ASSERT_TRUE(target->ReadPixels32(1, 1, 1, 1, &pixel));
    EXPECT_EQ(pixel, MakeColor32(255, 0, 0, 255));
    EXPECT_EQ(CommandTestUsedTemporaries(), usedBefore);
    EXPECT_GE(CommandTestFreeTemporaries(), 1u);
}

TEST_F(CommandBufferExecutionTest, MissingTargetLogsAndKeepsThePreviousOne) {
    auto target = std::make_shared<RenderTexture>(4, 4, 0, 0);
    ASSERT_TRUE(target->Create());
    GLState::SetRenderTarget(target.get(), 0, -1);
    CommandBuffer buffer;
    buffer.SetRenderTarget(RenderTargetIdentifier(Shader::PropertyToID("_CommandTestNothing")));
    buffer.CopyTexture(RenderTargetIdentifier(Shader::PropertyToID("_CommandTestNothing")), 0, 0, 0, 0, 1, 1,
                       RenderTargetIdentifier(target.get()), 0, 0, 0, 0);
    testing::internal::CaptureStderr();
    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Veltrane] error: CommandBuffer.SetRenderTarget: the target does not exist.\n"
              "[Veltrane] error: CommandBuffer.CopyTexture: source or destination does not exist.\n");
    ASSERT_EQ(GLState::GetColorTargets().size(), 1u);
    EXPECT_EQ(GLState::GetColorTargets()[0].texture, target.get());
}

TEST_F(CommandBufferExecutionTest, AllPassesDrawInOrderAndABufferRunsTwice) {
    auto target = std::make_shared<RenderTexture>(2, 2, 0, 0);
    ASSERT_TRUE(target->Create());
    auto material = std::make_shared<Material>(Shader::Find("Hidden/Veltrane/AlphaConvert"));
    CommandBuffer buffer;
    buffer.SetRenderTarget(RenderTargetIdentifier(target.get()));
    buffer.DrawProcedural(Matrix4x4(), material, -1, 0, 3, 1, nullptr);
    const int64_t before = GLState::GetDrawCallCount();
    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(GLState::GetDrawCallCount() - before, 2);
    Graphics::ExecuteCommandBuffer(buffer);
    EXPECT_EQ(GLState::GetDrawCallCount() - before, 4);
}

}  // namespace
}  // namespace Veltrane::Gfx
