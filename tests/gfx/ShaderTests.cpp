#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/LinkedProgram.h"
#include "gfx/Shader.h"
#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx {
namespace {

TEST(ShaderPropertyIdTest, NewNamesGetTheNextIdAndKeepIt) {
    const int32_t first = Shader::PropertyToID("_ShaderTestFreshNameA");
    const int32_t second = Shader::PropertyToID("_ShaderTestFreshNameB");
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Shader::PropertyToID("_ShaderTestFreshNameA"), first);
    EXPECT_EQ(Shader::PropertyToID("_ShaderTestFreshNameB"), second);
    const int32_t empty = Shader::PropertyToID("");
    EXPECT_GT(empty, 0);
    EXPECT_EQ(Shader::PropertyToID(""), empty);
}

TEST(ShaderLookupTest, FindAndLoadResourceAreExact) {
    const auto& all = BuiltinShaders::All();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(Shader::Find("Hidden/BlitCopy")->GetDefinition(), all[9]);
    EXPECT_EQ(Shader::LoadResource("Hidden/BlitCopy"), nullptr);
    EXPECT_EQ(Shader::LoadResource("VeltraneFilter")->GetDefinition(), all[2]);
    EXPECT_EQ(Shader::Find("hidden/blitcopy"), nullptr);
    EXPECT_EQ(Shader::Find(""), nullptr);
    EXPECT_NE(Shader::Find("Veltrane/Library Glass"), nullptr);
    EXPECT_EQ(Shader::LoadResource("Veltrane/Library Glass"), nullptr);
    EXPECT_EQ(Shader::Find("Veltrane/Library/VeltraneLibraryGlass"), nullptr);
    EXPECT_NE(Shader::LoadResource("Veltrane/Library/VeltraneLibraryGlass"), nullptr);
    EXPECT_EQ(Shader::Find("Veltrane/Vector"), Shader::Find("Veltrane/Vector"));
    Shader own(all[0]);
    EXPECT_NE(&own, Shader::Find("Veltrane/Vector").get());
    EXPECT_EQ(own.GetName(), "Veltrane/Vector");
}

TEST(BuiltinShadersTest, ListOrderPropertyAndPassCounts) {
    struct Row {
        const char* name;
        size_t properties;
        size_t passes;
        uint32_t queue;
    };
    const Row rows[10] = {
        {"Veltrane/Vector", 22, 1, 3000},
        {"Veltrane/Vector AVM2", 22, 1, 3000},
        {"Veltrane/Filter", 17, 11, 3000},
        {"Hidden/Veltrane/Stage3D", 36, 3, 2000},
        {"Hidden/Veltrane/SurfaceBlit", 7, 1, 4000},
        {"Hidden/Veltrane/PresentationCopy", 3, 1, 4000},
        {"Hidden/Veltrane/AlphaConvert", 1, 2, 2000},
        {"Veltrane/Library Glass", 1, 4, 2000},
        {"Veltrane/Opening Video", 4, 1, 2000},
        {"Hidden/BlitCopy", 1, 1, 2000},
    };
    const auto& all = BuiltinShaders::All();
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(all[i]->name, rows[i].name);
        EXPECT_EQ(all[i]->properties.size(), rows[i].properties);
        EXPECT_EQ(all[i]->passes.size(), rows[i].passes);
        EXPECT_EQ(all[i]->renderQueue, rows[i].queue);
        EXPECT_EQ(all[i]->resourceNames.size(), i == 9 ? 0u : 1u);
    }
    EXPECT_STREQ(all[2]->passes[9].name, "BLEND_DESTINATION");
    EXPECT_STREQ(all[3]->passes[2].name, "COPY");
    EXPECT_EQ(all[3]->passes[0].keywordGroups.size(), 10u);
    EXPECT_EQ(all[1]->passes[0].keywordGroups.size(), 2u);
    EXPECT_EQ(std::string(all[1]->passes[0].vertexSource).rfind("#define VELTRANE_VECTOR_AVM2 1\n", 0), 0u);
    EXPECT_EQ(std::string(all[1]->passes[0].fragmentSource).rfind("#define VELTRANE_VECTOR_AVM2 1\n", 0), 0u);
}

TEST(BuiltinShadersTest, PlainAndPropertyDrivenStates) {
    const ShaderPassDefinition& plain = BuiltinShaders::BlitCopy()->passes[0];
    EXPECT_FALSE(plain.blendEnabled);
    EXPECT_FALSE(plain.stencilEnabled);
    EXPECT_EQ(plain.state[kStateZTest].value, 8);
    EXPECT_EQ(plain.state[kStateColorMask].value, 15);
    EXPECT_EQ(plain.state[kStateStencilReadMask].value, 255);
    for (const RenderStateValue& entry : plain.state) EXPECT_EQ(entry.property, nullptr);
    const ShaderPassDefinition& driven = BuiltinShaders::Vector()->passes[0];
    EXPECT_TRUE(driven.blendEnabled);
    EXPECT_TRUE(driven.stencilEnabled);
    EXPECT_STREQ(driven.state[kStateStencilCompBack].property, "_StencilComp");
    EXPECT_STREQ(driven.state[kStateStencilPassFront].property, "_StencilOp");
    EXPECT_EQ(driven.state[kStateStencilFailFront].property, nullptr);
    EXPECT_STREQ(driven.state[kStateDstBlendAlpha].property, "_DstBlendA");
}

TEST(ShaderKeywordTest, VariantKeysAndActiveKeywords) {
    ShaderPassDefinition pass;
    pass.keywordGroups.push_back({{"_", "A"}, true});
    pass.keywordGroups.push_back({{"B", "C"}, true});
    pass.keywordGroups.push_back({{}, true});
    pass.keywordGroups.push_back({{"__", "D", "E"}, true});
    struct Case {
        std::vector<std::string> keywords;
        ShaderVariantKey key;
        std::vector<std::string> active;
    };
    const Case cases[] = {
        {{}, 0, {"B"}},
        {{"A"}, 1, {"A", "B"}},
        {{"C", "B"}, 0, {"B"}},
        {{"C"}, 1u << 5, {"C"}},
        {{"E", "D"}, 1u << 15, {"B", "D"}},
        {{"E", "Unknown", "_"}, 2u << 15, {"B", "E"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> active;
        EXPECT_EQ(ComputeShaderVariantKey(pass, c.keywords, &active), c.key);
        EXPECT_EQ(active, c.active);
    }
}

TEST(ShaderKeywordTest, LocalKeywordValidity) {
    const std::shared_ptr<Shader> vector = Shader::Find("Veltrane/Vector");
    EXPECT_TRUE(LocalKeyword(vector.get(), "VELTRANE_TEXTURE").IsValid());
    EXPECT_FALSE(LocalKeyword(vector.get(), "_").IsValid());
    EXPECT_FALSE(LocalKeyword(vector.get(), "__").IsValid());
    EXPECT_FALSE(LocalKeyword(vector.get(), "VELTRANE_PERSPECTIVE_UVT").IsValid());
    EXPECT_TRUE(LocalKeyword(Shader::Find("Veltrane/Vector AVM2").get(), "VELTRANE_PERSPECTIVE_UVT").IsValid());
}

TEST(ShaderSourceTest, ComposedPrefixIsExact) {
    const std::string text = ComposeShaderSource("VELTRANE_VERTEX", {"A", "B"}, "void main() {}\n");
    const std::string prefix =
        "#version 330 core\n#define VELTRANE_VERTEX 1\n#define VELTRANE_BUFFER_WIDTH 2048\n"
        "#define SHADER_API_GLCORE 1\n#define A 1\n#define B 1\n";
    ASSERT_EQ(text.rfind(prefix, 0), 0u);
    EXPECT_EQ(text, prefix + BuiltinShaders::CommonHeader() + "\n#line 1\nvoid main() {}\n");
    const std::string bare = ComposeShaderSource("VELTRANE_FRAGMENT", {}, "x");
    EXPECT_NE(bare.find("#define SHADER_API_GLCORE 1\n" + BuiltinShaders::CommonHeader() + "\n#line 1\nx"),
              std::string::npos);
}

TEST(Stage3DTextTest, GeneratedRegisterFileAndSamplerSlots) {
    std::string file;
    BuiltinShaders::GenerateAgalRegisterFile(file, "R");
    EXPECT_NE(file.find("vec4 R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13, R14, R15;"),
              std::string::npos);
    EXPECT_NE(file.find("void AgalClearR()"), std::string::npos);
    EXPECT_NE(file.find("default: return R15;"), std::string::npos);
    EXPECT_NE(file.find("// Writes v into slot i where w is set.\nvoid AgalPutR(uint i, vec4 v, bvec4 w)"),
              std::string::npos);
    EXPECT_NE(file.find("default: R15 = mix(R15, v, w);"), std::string::npos);
    std::string slots;
    BuiltinShaders::GenerateAgalSamplerSlots(slots);
    EXPECT_NE(slots.find("case 6u:"), std::string::npos);
    EXPECT_EQ(slots.find("case 7u:"), std::string::npos);
    EXPECT_NE(slots.find("default: {"), std::string::npos);
    const std::string& fragment = BuiltinShaders::BuildStage3DFragmentSource();
    EXPECT_LT(fragment.find("AgalSampleSlot"), fragment.find("void AgalClearR()"));
    EXPECT_LT(fragment.find("void AgalClearR()"), fragment.find("void AgalClearX()"));
}

}  // namespace
}  // namespace Veltrane::Gfx
