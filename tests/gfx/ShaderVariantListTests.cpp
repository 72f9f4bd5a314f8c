#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "gfx/Material.h"
#include "gfx/Matrix4x4.h"
#include "gfx/ProgramVariants.h"
#include "gfx/Shader.h"
#include "gfx/shaders/BuiltinShaders.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

std::string VariantListTempPath(const char* stem) {
    return "/tmp/veltrane-gfx-" + std::string(stem) + "-" + std::to_string(getpid()) + ".txt";
}

std::string VariantListRead(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ShaderVariantListTest : public Testing::GLContextTest {
protected:
    void TearDown() override { LoadShaderVariantList(""); }
};

TEST_F(ShaderVariantListTest, ReadsAtMost512DistinctWellFormedLines) {
    const std::string path = VariantListTempPath("list600");
    {
        std::ofstream file(path, std::ios::binary);
        file << "\n"
             << "OneTab\tonly\n"
             << "Hidden/BlitCopy\t0\t\r\n"
             << "Hidden/BlitCopy\t0\t\n";
        for (int i = 0; i < 600; ++i) file << "NoSuchShader\t" << i << "\tA B\n";
    }
    LoadShaderVariantList(path);
    ShaderVariantListStatus status = GetShaderVariantListStatus();
    EXPECT_EQ(status.queued, 512u);
    EXPECT_EQ(status.knownLines, 512u);
    WarmUpShaderVariants(0);
    EXPECT_EQ(GetShaderVariantListStatus().position, 1u);
    WarmUpShaderVariants(0);
    EXPECT_EQ(GetShaderVariantListStatus().position, 2u);
    std::remove(path.c_str());
}

TEST_F(ShaderVariantListTest, DrawingAppendsANewVariantOnce) {
    const std::string path = VariantListTempPath("append");
    std::remove(path.c_str());
    LoadShaderVariantList(path);
    static ShaderDefinition definition;
    definition.name = "Test/VariantListed";
    ShaderPassDefinition pass;
    BuiltinShaders::SetPlainState(pass);
    pass.keywordGroups.push_back({{"_", "A"}, true});
    pass.keywordGroups.push_back({{"_", "B"}, true});
    pass.vertexSource = "void main() { gl_Position = UnityObjectToClipPos(in_POSITION); }\n";
    pass.fragmentSource = "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(1.0); }\n";
    definition.passes = {pass};
    auto shader = std::make_shared<Shader>(&definition);
    Material material(shader);
    material.EnableKeyword("B");
    material.EnableKeyword("A");
    material.EnableKeyword("Unlisted");
    const Matrix4x4 identity;
    EXPECT_TRUE(Material::SetPass(&material, 0, nullptr, identity.m));
    EXPECT_TRUE(Material::SetPass(&material, 0, nullptr, identity.m));
    Material other(shader);
    other.EnableKeyword("A");
    other.EnableKeyword("B");
    EXPECT_TRUE(Material::SetPass(&other, 0, nullptr, identity.m));
    EXPECT_EQ(VariantListRead(path), "Test/VariantListed\t0\tA B\n");
    ReleaseShaderPrograms(&definition);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace Veltrane::Gfx
