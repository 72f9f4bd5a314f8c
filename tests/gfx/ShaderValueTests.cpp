#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "gfx/Color.h"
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

std::shared_ptr<Texture2D> ShaderValueTexel(Color32 color) {
    auto texture = std::make_shared<Texture2D>(1, 1, 2);
    texture->SetFilterMode(0);
    texture->SetPixels32({color});
    texture->Apply(false);
    return texture;
}

class ShaderValueTest : public Testing::GLContextTest {
protected:
    void SetUp() override {
        Testing::GLContextTest::SetUp();
        target_ = std::make_shared<RenderTexture>(2, 2, 0, 0);
        ASSERT_TRUE(target_->Create());
        GLState::SetRenderTarget(target_.get(), 0, -1);
        GLState::SetViewport(0, 0, 2, 2);
        const float clear[4] = {0, 0, 0, 0};
        GLState::Clear(1, clear, 0, 1);
    }
    void TearDown() override {
        GLState::SetRenderTarget(nullptr, 0, -1);
        GLState::Reset();
    }
    void ExpectPixel(int r, int g, int b, int a) {
        uint32_t pixel = 0;
        ASSERT_TRUE(target_->ReadPixels32(1, 1, 1, 1, &pixel));
        const int got[4] = {static_cast<int>(pixel & 255), static_cast<int>((pixel >> 8) & 255),
                            static_cast<int>((pixel >> 16) & 255), static_cast<int>(pixel >> 24)};
        const int want[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(std::abs(got[i] - want[i]), 1) << i << ": " << got[i] << " vs " << want[i];
    }
    std::shared_ptr<RenderTexture> target_;
};

TEST_F(ShaderValueTest, AlphaMaskIsFlashsEightBitShift) {
    auto material = std::make_shared<Material>(Shader::Find("Veltrane/Filter"));
    auto source = ShaderValueTexel(MakeColor32(255, 255, 255, 255));
    material->properties.SetTexture(Shader::PropertyToID("_AuxTex"), ShaderValueTexel(MakeColor32(0, 0, 0, 128)));
    Graphics::BlitWithMaterial(source.get(), target_.get(), material.get(), 10);
    ExpectPixel(127, 127, 127, 127);
    material->properties.SetTexture(Shader::PropertyToID("_AuxTex"), ShaderValueTexel(MakeColor32(0, 0, 0, 255)));
    Graphics::BlitWithMaterial(source.get(), target_.get(), material.get(), 10);
    ExpectPixel(255, 255, 255, 255);
}

TEST_F(ShaderValueTest, BlurOfEvenSizeHalvesTheOuterTapsAndTruncates) {
    auto material = std::make_shared<Material>(Shader::Find("Veltrane/Filter"));
    std::vector<Color32> row(7, MakeColor32(0, 0, 0, 0));
    row[3] = MakeColor32(255, 255, 255, 255);
    auto source = std::make_shared<Texture2D>(7, 1, 2);
    source->SetFilterMode(0);
    source->SetPixels32(row);
    source->Apply(false);
    auto wide = std::make_shared<RenderTexture>(7, 1, 0, 0);
    ASSERT_TRUE(wide->Create());
    material->properties.SetFloat(Shader::PropertyToID("_BlurSize"), 4);
    material->properties.SetVector(Shader::PropertyToID("_BlurDirection"), 1, 0, 0, 0);
    material->properties.SetVector(Shader::PropertyToID("_SourceTexelSize"), 1.0f / 7, 1, 7, 1);
    Graphics::BlitWithMaterial(source.get(), wide.get(), material.get(), 0);
    std::vector<uint32_t> pixels(7);
    ASSERT_TRUE(wide->ReadPixels32(0, 0, 7, 1, pixels.data()));
    // Weights 0.5, 1, 1, 1, 0.5 over a sum of 4: 255/4 -> 63 and 127.5/4 -> 31.
    const int expected[7] = {0, 31, 63, 63, 63, 31, 0};
    for (int x = 0; x < 7; ++x) EXPECT_EQ(static_cast<int>(pixels[x] >> 24), expected[x]) << x;
}

TEST_F(ShaderValueTest, OpeningVideoLevels) {
    auto material = std::make_shared<Material>(Shader::Find("Veltrane/Opening Video"));
    const auto chroma = ShaderValueTexel(MakeColor32(128, 128, 128, 255));
    material->properties.SetTexture(Shader::PropertyToID("_UTex"), chroma);
    material->properties.SetTexture(Shader::PropertyToID("_VTex"), chroma);
    auto black = ShaderValueTexel(MakeColor32(16, 16, 16, 255));
    Graphics::BlitWithMaterial(black.get(), target_.get(), material.get(), 0);
    ExpectPixel(0, 0, 0, 255);
    auto white = ShaderValueTexel(MakeColor32(235, 235, 235, 255));
    Graphics::BlitWithMaterial(white.get(), target_.get(), material.get(), 0);
    ExpectPixel(255, 255, 255, 255);
}

TEST_F(ShaderValueTest, VectorStraightTexelIsQuantisedAsFlashPremultiplied) {
    auto material = std::make_shared<Material>(Shader::Find("Veltrane/Vector"));
    material->EnableKeyword("VELTRANE_TEXTURE");
    material->properties.SetTexture(Shader::PropertyToID("_MainTex"), ShaderValueTexel(MakeColor32(200, 0, 0, 128)));
    material->properties.SetVector(Shader::PropertyToID("_BitmapSampling"), 0, 0, 0, 0);
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    mesh->SetUVs(0, std::vector<Vector2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->SetTriangles({0, 1, 2, 0, 2, 3}, 0, true, 0);
    Matrix4x4 projection;
    projection[0] = 2;
    projection[5] = 2;
    projection[10] = -1;
    projection[12] = -1;
    projection[13] = -1;
    GLState::SetViewMatrix(Matrix4x4::Identity());
    GLState::SetProjectionMatrix(projection);
    const Matrix4x4 identity;
    ASSERT_TRUE(Material::SetPass(material.get(), 0, nullptr, identity.m));
    Graphics::DrawMeshNow(mesh.get(), 0, 1);
    // 8-bit premultiplied 100 at alpha 128: straight 100/128, stored premultiplied again.
    ExpectPixel(100, 0, 0, 128);
}

}  // namespace
}  // namespace Veltrane::Gfx
