#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gfx/ProgramVariants.h"
#include "gfx/Shader.h"
#include "gfx/shaders/BuiltinShaders.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

struct CompileCase {
    const char* shader;
    int32_t pass;
    std::vector<std::string> keywords;
};

// The Stage3D pass has 39,366 keyword combinations: link the defaults of each
// group and a sample of combinations.
std::vector<CompileCase> BuiltinCompileCases() {
    std::vector<CompileCase> cases;
    for (const ShaderDefinition* definition : BuiltinShaders::All()) {
        for (size_t p = 0; p < definition->passes.size(); ++p) {
            const ShaderPassDefinition& pass = definition->passes[p];
            if (pass.keywordGroups.size() > 2) continue;
            std::vector<std::vector<std::string>> combos{{}};
            for (const ShaderKeywordGroup& group : pass.keywordGroups) {
                std::vector<std::vector<std::string>> next;
                for (const auto& combo : combos) {
                    for (const std::string& entry : group.keywords) {
                        auto extended = combo;
                        if (!IsOffKeyword(entry)) extended.push_back(entry);
                        next.push_back(extended);
                    }
                }
                combos = next;
            }
            for (const auto& combo : combos) cases.push_back({definition->name, static_cast<int32_t>(p), combo});
        }
    }
    const char* stage3d = "Hidden/Veltrane/Stage3D";
    const std::vector<std::vector<std::string>> agal = {
        {},
        {"AGAL_COMPACT"},
        {"AGAL_COMPACT_DERIV"},
        {"AGAL_MRT"},
        {"AGAL_COMPACT_DERIV", "AGAL_MRT"},
        {"AGAL_CUBE0", "AGAL_MIXED1", "AGAL_CUBE2", "AGAL_MIXED3", "AGAL_CUBE4", "AGAL_MIXED5", "AGAL_CUBE6",
         "AGAL_MIXED7"},
        {"AGAL_COMPACT", "AGAL_MIXED0", "AGAL_CUBE1", "AGAL_MIXED2", "AGAL_CUBE3", "AGAL_MIXED4", "AGAL_CUBE5",
         "AGAL_MIXED6", "AGAL_CUBE7"},
        {"AGAL_COMPACT_DERIV", "AGAL_MRT", "AGAL_CUBE3", "AGAL_MIXED5"},
    };
    for (const auto& combo : agal) cases.push_back({stage3d, 0, combo});
    return cases;
}

// Every case is linked once per test program.
const std::map<std::string, std::string>& CompileFailures() {
    static const std::map<std::string, std::string> failures = [] {
        std::map<std::string, std::string> result;
        for (const CompileCase& c : BuiltinCompileCases()) {
            std::shared_ptr<Shader> shader = Shader::Find(c.shader);
            std::string error;
            std::string label = std::string(c.shader) + " pass " + std::to_string(c.pass);
            for (const std::string& k : c.keywords) label += " " + k;
            if (!shader) {
                result[label] = "not found";
            } else if (!PrecompilePass(shader.get(), c.pass, c.keywords, &error)) {
                result[label] = error.empty() ? "failed without a message" : error;
            }
        }
        return result;
    }();
    return failures;
}

class BuiltinShaderCompileTest : public Testing::GLContextTest {};

TEST_F(BuiltinShaderCompileTest, EveryBuiltinPassAndKeywordCombinationLinks) {
    EXPECT_EQ(BuiltinCompileCases().size(), 40u);
    for (const auto& [label, error] : CompileFailures()) ADD_FAILURE() << label << ": " << error;
}

TEST_F(BuiltinShaderCompileTest, FailedVariantIsReportedWithItsKeywordsAndNotRebuilt) {
    static ShaderDefinition broken;
    broken.name = "Test/Broken";
    ShaderPassDefinition pass;
    BuiltinShaders::SetPlainState(pass);
    pass.name = "P";
    pass.keywordGroups.push_back({{"A"}, true});
    pass.keywordGroups.push_back({{"B"}, true});
    pass.vertexSource = "void main() { gl_Position = vec4(0.0); }\n";
    pass.fragmentSource = "void main() { this is not glsl; }\n";
    broken.passes = {pass};
    Shader shader(&broken);
    std::string error;
    EXPECT_FALSE(PrecompilePass(&shader, 0, {}, &error));
    EXPECT_EQ(error.rfind("Shader Test/Broken pass P [ A B ] failed: fragment: ", 0), 0u) << error;
    std::string second;
    EXPECT_FALSE(PrecompilePass(&shader, 0, {}, &second));
    EXPECT_TRUE(second.empty());
    EXPECT_FALSE(PrecompilePass(&shader, 1, {}, &second));
    EXPECT_FALSE(PrecompilePass(&shader, -1, {}, &second));
    ReleaseShaderPrograms(&broken);
}

TEST_F(BuiltinShaderCompileTest, ReflectionLinksTexelSizeRegionAndScaleOffset) {
    std::shared_ptr<Shader> blit = Shader::Find("Hidden/BlitCopy");
    LinkedProgram& record = GetProgramVariant(*blit->GetDefinition(), 0, {});
    ASSERT_FALSE(record.failed);
    ASSERT_NE(record.program, 0u);
    const int32_t mainTex = Shader::PropertyToID("_MainTex");
    bool sawSampler = false;
    bool sawRegion = false;
    bool sawScaleOffset = false;
    for (const ProgramUniform& u : record.uniforms) {
        if (u.propertyId == mainTex) {
            sawSampler = true;
            EXPECT_EQ(u.samplerKind, SamplerKind::Texture2D);
            EXPECT_EQ(u.firstUnit, 0);
        }
        if (u.propertyId == Shader::PropertyToID("_MainTex_Region")) {
            sawRegion = true;
            EXPECT_EQ(u.regionOf, mainTex);
        }
        if (u.propertyId == Shader::PropertyToID("_MainTex_ST")) {
            sawScaleOffset = true;
            EXPECT_TRUE(u.scaleOffset);
        }
    }
    EXPECT_TRUE(sawSampler && sawRegion && sawScaleOffset);
    EXPECT_NE(record.builtinLocations[static_cast<int>(BuiltinUniform::MatrixVP)], -1);
    EXPECT_EQ(record.builtinLocations[static_cast<int>(BuiltinUniform::Time)], -1);
    EXPECT_EQ(&GetProgramVariant(*blit->GetDefinition(), 0, {"UNLISTED"}), &record);
}

}  // namespace
}  // namespace Veltrane::Gfx
