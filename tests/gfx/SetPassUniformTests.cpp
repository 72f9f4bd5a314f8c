#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/Matrix4x4.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/Texture2D.h"
#include "gfx/shaders/BuiltinShaders.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

// Full-target triangle; the fragment writes the probed values scaled by _Scale.
const char kUniformProbeVertex[] = R"GLSL(void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(2.0 * corner - 1.0, 0.0, 1.0);
}
)GLSL";

const char kUniformProbeFragment[] = R"GLSL(uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform vec4 _MainTex_Region;
uniform vec4 _Scale;
uniform int _Mode;
uniform int _Count;
uniform float _Probe;
uniform float _GlobalOnly;
uniform float _DeclaredGlobal;
layout(location = 0) out vec4 SV_Target0;
void main() {
    vec4 keep = texture(_MainTex, vec2(0.5)) * 0.0;
    if (_Mode == 0) SV_Target0 = _MainTex_TexelSize * _Scale + keep;
    else if (_Mode == 1) SV_Target0 = _MainTex_Region * _Scale + keep;
    else if (_Mode == 2) SV_Target0 = vec4(float(_Count + 3) / 8.0, 0.0, 0.0, 1.0);
    else SV_Target0 = vec4(_Probe, _GlobalOnly, _DeclaredGlobal, 1.0);
}
)GLSL";

const ShaderDefinition* UniformProbeDefinition() {
    static const ShaderDefinition definition = [] {
        ShaderDefinition d;
        d.name = "Test/UniformProbe";
        d.properties.push_back(BuiltinShaders::TextureProperty("_MainTex", "grey"));
        d.properties.push_back(BuiltinShaders::FloatProperty("_Probe", 0.25f));
        d.properties.push_back(BuiltinShaders::FloatProperty("_DeclaredGlobal", 0.25f));
        ShaderPassDefinition pass;
        BuiltinShaders::SetPlainState(pass);
        pass.vertexSource = kUniformProbeVertex;
        pass.fragmentSource = kUniformProbeFragment;
        d.passes.push_back(pass);
        return d;
    }();
    return &definition;
}

class SetPassUniformTest : public Testing::GLContextTest {
protected:
    void SetUp() override {
        Testing::GLContextTest::SetUp();
        target_ = std::make_shared<RenderTexture>(1, 1, 0, 0);
        ASSERT_TRUE(target_->Create());
        material_ = std::make_shared<Material>(std::make_shared<Shader>(UniformProbeDefinition()));
    }
    void TearDown() override {
        GLState::SetRenderTarget(nullptr, 0, -1);
        GLState::Reset();
    }

    void ExpectProbe(int r, int g, int b, int a, const MaterialPropertyBlock* block = nullptr) {
        GLState::SetRenderTarget(target_.get(), 0, -1);
        GLState::SetViewport(0, 0, 1, 1);
        const Matrix4x4 identity;
        ASSERT_TRUE(Material::SetPass(material_.get(), 0, block, identity.m));
        Graphics::DrawProceduralNow(0, 3, 1);
        uint32_t pixel = 0;
        ASSERT_TRUE(target_->ReadPixels32(0, 0, 1, 1, &pixel));
        const int got[4] = {static_cast<int>(pixel & 255), static_cast<int>((pixel >> 8) & 255),
                            static_cast<int>((pixel >> 16) & 255), static_cast<int>(pixel >> 24)};
        const int want[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(std::abs(got[i] - want[i]), 1) << i << ": " << got[i] << " vs " << want[i];
    }

    int32_t Id(const char* name) { return Shader::PropertyToID(name); }

    std::shared_ptr<RenderTexture> target_;
    std::shared_ptr<Material> material_;
};

TEST_F(SetPassUniformTest, TexelSizeFollowsTheBoundTexture) {
    material_->properties.SetFloat(Id("_Mode"), 0);
    material_->properties.SetVector(Id("_Scale"), 2, 2, 1.0f / 8, 1.0f / 8);
    ExpectProbe(128, 128, 128, 128);  // the default 4 x 4 grey texture
    auto texture = std::make_shared<Texture2D>(256, 128, 2);
    material_->properties.SetTexture(Id("_MainTex"), texture);
    material_->properties.SetVector(Id("_Scale"), 128, 64, 1.0f / 512, 1.0f / 256);
    ExpectProbe(128, 128, 128, 128);
}

TEST_F(SetPassUniformTest, RegionOfAPaddedTemporary) {
    material_->properties.SetFloat(Id("_Mode"), 1);
    material_->properties.SetVector(Id("_Scale"), 1, 1, 100, 50);
    auto padded = std::make_shared<RenderTexture>(100, 50, 0, 0);
    padded->SetStorageSize(128, 64);
    material_->properties.SetTexture(Id("_MainTex"), padded);
    ExpectProbe(199, 199, 128, 128);
    auto plain = std::make_shared<RenderTexture>(100, 50, 0, 0);
    material_->properties.SetTexture(Id("_MainTex"), plain);
    material_->properties.SetVector(Id("_Scale"), 1, 1, 0, 0);
    ExpectProbe(255, 255, 0, 0);
}

TEST_F(SetPassUniformTest, IntUniformsTruncateTowardZero) {
    material_->properties.SetFloat(Id("_Mode"), 2);
    material_->properties.SetFloat(Id("_Count"), 2.9f);
    ExpectProbe(159, 0, 0, 255);
    material_->properties.SetFloat(Id("_Count"), -2.9f);
    ExpectProbe(32, 0, 0, 255);
}

TEST_F(SetPassUniformTest, LookupOrderBlockMaterialDefaultsGlobals) {
    material_->properties.SetFloat(Id("_Mode"), 3);
    GetGlobalShaderProperties().SetFloat(Id("_GlobalOnly"), 1.0f);
    GetGlobalShaderProperties().SetFloat(Id("_DeclaredGlobal"), 1.0f);
    GetGlobalShaderProperties().SetFloat(Id("_Probe"), 1.0f);
    ExpectProbe(64, 255, 64, 255);
    material_->properties.SetFloat(Id("_Probe"), 0.5f);
    ExpectProbe(128, 255, 64, 255);
    MaterialPropertyBlock block;
    block.SetFloat(Id("_Probe"), 0.75f);
    ExpectProbe(191, 255, 64, 255, &block);
    ExpectProbe(128, 255, 64, 255);
    GetGlobalShaderProperties().Remove(Id("_GlobalOnly"));
    GetGlobalShaderProperties().Remove(Id("_DeclaredGlobal"));
    GetGlobalShaderProperties().Remove(Id("_Probe"));
}

}  // namespace
}  // namespace Veltrane::Gfx
