#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gfx/Color.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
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

struct DrawPixelRgba {
    int r, g, b, a;
};

DrawPixelRgba DrawPixelRead(RenderTexture& target, int32_t x, int32_t y) {
    uint32_t pixel = 0;
    EXPECT_TRUE(target.ReadPixels32(x, y, 1, 1, &pixel));
    return {static_cast<int>(pixel & 255), static_cast<int>((pixel >> 8) & 255), static_cast<int>((pixel >> 16) & 255),
            static_cast<int>(pixel >> 24)};
}

void DrawPixelExpectNear(const DrawPixelRgba& actual, const DrawPixelRgba& expected, int tolerance) {
    EXPECT_LE(std::abs(actual.r - expected.r), tolerance) << actual.r << " vs " << expected.r;
    EXPECT_LE(std::abs(actual.g - expected.g), tolerance) << actual.g << " vs " << expected.g;
    EXPECT_LE(std::abs(actual.b - expected.b), tolerance) << actual.b << " vs " << expected.b;
    EXPECT_LE(std::abs(actual.a - expected.a), tolerance) << actual.a << " vs " << expected.a;
}

std::shared_ptr<Texture2D> DrawPixelTexture(int32_t width, int32_t height, const std::vector<Color32>& pixels) {
    auto texture = std::make_shared<Texture2D>(width, height, 2);
    texture->SetFilterMode(0);
    texture->SetPixels32(pixels);
    texture->Apply(false);
    return texture;
}

std::shared_ptr<RenderTexture> DrawPixelTarget(int32_t width, int32_t height) {
    auto target = std::make_shared<RenderTexture>(width, height, 0, 0);
    EXPECT_TRUE(target->Create());
    GLState::SetRenderTarget(target.get(), 0, -1);
    GLState::SetViewport(0, 0, static_cast<float>(width), static_cast<float>(height));
    const float clear[4] = {0, 0, 0, 0};
    GLState::Clear(1, clear, 0, 1);
    return target;
}

Matrix4x4 DrawPixelUnitProjection() {
    Matrix4x4 p;
    p[0] = 2;
    p[5] = 2;
    p[10] = -1;
    p[12] = -1;
    p[13] = -1;
    return p;
}

class DrawPixelTest : public Testing::GLContextTest {
protected:
    void TearDown() override {
        GLState::SetRenderTarget(nullptr, 0, -1);
        GLState::Reset();
    }
};

TEST_F(DrawPixelTest, BlitWithScaleAndOffsetSamplesTheRightHalf) {
    auto source = DrawPixelTexture(2, 1, {MakeColor32(255, 0, 0, 255), MakeColor32(0, 255, 0, 255)});
    auto target = DrawPixelTarget(4, 4);
    const float scale[2] = {0.5f, 1.0f};
    const float offset[2] = {0.5f, 0.0f};
    Graphics::BlitScaled(source.get(), target.get(), scale, offset);
    for (int32_t x : {0, 3}) DrawPixelExpectNear(DrawPixelRead(*target, x, 2), {0, 255, 0, 255}, 1);
    Graphics::Blit(source.get(), target.get());
    DrawPixelExpectNear(DrawPixelRead(*target, 0, 0), {255, 0, 0, 255}, 1);
    DrawPixelExpectNear(DrawPixelRead(*target, 3, 0), {0, 255, 0, 255}, 1);
}

TEST_F(DrawPixelTest, SurfaceMergeUsesFlashIntegerArithmetic) {
    struct Case {
        Color32 over;
        Color32 under;
        DrawPixelRgba expected;
    };
    const Case cases[] = {
        {MakeColor32(255, 0, 0, 128), MakeColor32(0, 0, 255, 255), {128, 0, 127, 255}},
        {MakeColor32(10, 20, 30, 0), MakeColor32(40, 50, 60, 70), {40, 50, 60, 70}},
        {MakeColor32(10, 20, 30, 255), MakeColor32(40, 50, 60, 70), {10, 20, 30, 255}},
    };
    auto material = std::make_shared<Material>(Shader::Find("Hidden/Veltrane/SurfaceBlit"));
    MaterialPropertyBlock& p = material->properties;
    p.SetFloat(Shader::PropertyToID("_Merge"), 1);
    p.SetVector(Shader::PropertyToID("_SourceRect"), 0, 0, 1, 1);
    p.SetVector(Shader::PropertyToID("_Linear"), 1, 0, 0, 1);
    p.SetVector(Shader::PropertyToID("_Translate"), 0, 0, 1, 1);
    p.SetVector(Shader::PropertyToID("_ColorMult"), 1, 1, 1, 1);
    p.SetVector(Shader::PropertyToID("_Options"), 0, 0, 1, 0);
    p.SetVector(Shader::PropertyToID("_TieRules"), 1, 1, 1, 1);
    for (const Case& c : cases) {
        auto over = DrawPixelTexture(1, 1, {c.over});
        auto under = DrawPixelTexture(1, 1, {c.under});
        p.SetTexture(Shader::PropertyToID("_MainTex"), over);
        p.SetTexture(Shader::PropertyToID("_UnderTex"), under);
        auto target = DrawPixelTarget(1, 1);
        GLState::SetViewMatrix(Matrix4x4::Identity());
        GLState::SetProjectionMatrix(DrawPixelUnitProjection());
        const Matrix4x4 identity;
        ASSERT_TRUE(Material::SetPass(material.get(), 0, nullptr, identity.m));
        Graphics::DrawProceduralNow(0, 6, 1);
        DrawPixelExpectNear(DrawPixelRead(*target, 0, 0), c.expected, 1);
    }
}

TEST_F(DrawPixelTest, AlphaConversionRoundsToEightBitPremultiplied) {
    auto material = std::make_shared<Material>(Shader::Find("Hidden/Veltrane/AlphaConvert"));
    auto source = DrawPixelTexture(1, 1, {MakeColor32(200, 255, 10, 128)});
    auto target = DrawPixelTarget(1, 1);
    Graphics::BlitWithMaterial(source.get(), target.get(), material.get(), 0);
    DrawPixelExpectNear(DrawPixelRead(*target, 0, 0), {100, 128, 5, 128}, 0);
    auto opaque = DrawPixelTexture(1, 1, {MakeColor32(200, 17, 3, 255)});
    Graphics::BlitWithMaterial(opaque.get(), target.get(), material.get(), 0);
    DrawPixelExpectNear(DrawPixelRead(*target, 0, 0), {200, 17, 3, 255}, 0);
    auto premultiplied = DrawPixelTexture(1, 1, {MakeColor32(100, 64, 0, 128)});
    Graphics::BlitWithMaterial(premultiplied.get(), target.get(), material.get(), 1);
    DrawPixelExpectNear(DrawPixelRead(*target, 0, 0), {199, 128, 0, 128}, 1);
}

TEST_F(DrawPixelTest, VectorInvertModeOutputsWhiteBeforePremultiplication) {
    auto material = std::make_shared<Material>(Shader::Find("Veltrane/Vector"));
    material->properties.SetFloat(Shader::PropertyToID("_InvertMode"), 1);
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    mesh->SetColors({{255, 0, 0, 128}, {255, 0, 0, 128}, {255, 0, 0, 128}, {255, 0, 0, 128}});
    mesh->SetTriangles({0, 1, 2, 0, 2, 3}, 0, true, 0);
    auto target = DrawPixelTarget(2, 2);
    GLState::SetViewMatrix(Matrix4x4::Identity());
    GLState::SetProjectionMatrix(DrawPixelUnitProjection());
    const Matrix4x4 identity;
    ASSERT_TRUE(Material::SetPass(material.get(), 0, nullptr, identity.m));
    Graphics::DrawMeshNow(mesh.get(), 0, 1);
    DrawPixelExpectNear(DrawPixelRead(*target, 1, 1), {128, 128, 128, 128}, 1);
}

TEST_F(DrawPixelTest, RepeatedSetPassIssuesNoStateChange) {
    auto material = std::make_shared<Material>(Shader::Find("Veltrane/Vector"));
    auto target = DrawPixelTarget(2, 2);
    const Matrix4x4 identity;
    ASSERT_TRUE(Material::SetPass(material.get(), 0, nullptr, identity.m));
    const GLPipelineCache before = GLState::Pipeline();
    EXPECT_TRUE(before.valid);
    EXPECT_TRUE(before.blendEnabled);
    EXPECT_EQ(before.blendSrcRGB, static_cast<uint32_t>(GL_ONE));
    EXPECT_EQ(before.blendDstRGB, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_FALSE(before.stencilEnabled);
    EXPECT_FALSE(before.depthTest);
    ASSERT_TRUE(Material::SetPass(material.get(), 0, nullptr, identity.m));
    EXPECT_EQ(GLState::Pipeline().program, before.program);
    material->properties.SetFloat(Shader::PropertyToID("_StencilComp"), 3);
    material->properties.SetFloat(Shader::PropertyToID("_StencilOp"), 2);
    material->properties.SetFloat(Shader::PropertyToID("_StencilRef"), 300);
    ASSERT_TRUE(Material::SetPass(material.get(), 0, nullptr, identity.m));
    EXPECT_TRUE(GLState::Pipeline().stencilEnabled);
    EXPECT_EQ(GLState::Pipeline().stencilRef, 44);
    EXPECT_EQ(GLState::Pipeline().stencilFuncFront, static_cast<uint32_t>(GL_EQUAL));
    EXPECT_EQ(GLState::Pipeline().stencilPassFront, static_cast<uint32_t>(GL_REPLACE));
}

}  // namespace
}  // namespace Veltrane::Gfx
