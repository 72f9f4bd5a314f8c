// The linked-program cache: its file format refuses anything that is not a
// whole file of the asked key, and a program built twice comes from the file
// the second time (or from source when the file is stale or damaged).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/ProgramBinaryCache.h"
#include "gfx/ProgramVariants.h"
#include "gfx/Shader.h"
#include "gfx/shaders/BuiltinShaders.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

TEST(ProgramBinaryCacheTest, OnlyAWholeFileOfTheKeyIsRead) {
    const std::vector<std::uint8_t> binary{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<std::uint8_t> file = ProgramBinaryCache::EncodeFile(0x1234, 77, binary);
    std::uint32_t format = 0;
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ProgramBinaryCache::DecodeFile(file, 0x1234, format, read));
    EXPECT_EQ(format, 77u);
    EXPECT_EQ(read, binary);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint64_t key;
    };
    std::vector<Case> cases;
    cases.push_back({"another key", file, 0x1235});
    cases.push_back({"empty", {}, 0x1234});
    cases.push_back({"header only", std::vector<std::uint8_t>(file.begin(), file.begin() + 32), 0x1234});
    cases.push_back({"cut short", std::vector<std::uint8_t>(file.begin(), file.end() - 1), 0x1234});
    auto longer = file;
    longer.push_back(0);
    cases.push_back({"longer", longer, 0x1234});
    auto magic = file;
    magic[0] = 'X';
    cases.push_back({"magic", magic, 0x1234});
    auto version = file;
    version[4] = 9;
    cases.push_back({"version", version, 0x1234});
    auto flipped = file;
    flipped.back() ^= 0x40;
    cases.push_back({"payload changed", flipped, 0x1234});
    auto huge = file;
    huge[23] = 0x7F;  // a length far past the bytes there are
    cases.push_back({"length", huge, 0x1234});
    for (const Case& c : cases) EXPECT_FALSE(ProgramBinaryCache::DecodeFile(c.bytes, c.key, format, read)) << c.what;
}

class ProgramBinaryCacheGLTest : public Testing::GLContextTest {
protected:
    void SetUp() override {
        Testing::GLContextTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("veltrane-programs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        ProgramBinaryCache::SetFolder(folder.string());
        definition.name = "Test/ProgramCache";
        ShaderPassDefinition pass;
        BuiltinShaders::SetPlainState(pass);
        pass.vertexSource = "void main() { gl_Position = UnityObjectToClipPos(in_POSITION); }\n";
        pass.fragmentSource =
            "uniform vec4 _Tint;\nlayout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = _Tint; }\n";
        definition.passes = {pass};
    }
    void TearDown() override {
        ReleaseShaderPrograms(&definition);
        ProgramBinaryCache::SetFolder({});
        std::filesystem::remove_all(folder);
    }
    // Builds the pass afresh (the in-memory variant forgotten first).
    bool Build() {
        ReleaseShaderPrograms(&definition);
        Shader shader(&definition);
        std::string error;
        return PrecompilePass(&shader, 0, {}, &error) && error.empty();
    }
    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        }
        return files;
    }

    std::filesystem::path folder;
    ShaderDefinition definition;
};

TEST_F(ProgramBinaryCacheGLTest, ASecondBuildLoadsTheStoredProgram) {
    if (!ProgramBinaryCache::Enabled()) GTEST_SKIP() << "the driver offers no program binaries";
    const ProgramBinaryCache::Stats before = ProgramBinaryCache::GetStats();
    ASSERT_TRUE(Build());
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(ProgramBinaryCache::GetStats().stored, before.stored + 1);
    ASSERT_TRUE(Build());
    EXPECT_EQ(ProgramBinaryCache::GetStats().loaded, before.loaded + 1);
    // The loaded program knows its uniforms as the linked one did.
    const LinkedProgram& record = GetProgramVariant(definition, 0, {});
    EXPECT_FALSE(record.failed);
    EXPECT_NE(record.program, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ProgramBinaryCacheGLTest, ADamagedFileIsIgnoredAndReplaced) {
    if (!ProgramBinaryCache::Enabled()) GTEST_SKIP() << "the driver offers no program binaries";
    ASSERT_TRUE(Build());
    ASSERT_EQ(Files().size(), 1u);
    const std::filesystem::path file = Files().front();
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(40);
        bytes.put('\x5A');
        bytes.put('\xA5');
    }
    const ProgramBinaryCache::Stats before = ProgramBinaryCache::GetStats();
    ASSERT_TRUE(Build());
    EXPECT_EQ(ProgramBinaryCache::GetStats().refused, before.refused + 1);
    EXPECT_EQ(ProgramBinaryCache::GetStats().loaded, before.loaded);
    EXPECT_EQ(ProgramBinaryCache::GetStats().stored, before.stored + 1);
    // The rewritten file serves the next build.
    ASSERT_TRUE(Build());
    EXPECT_EQ(ProgramBinaryCache::GetStats().loaded, before.loaded + 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ProgramBinaryCacheGLTest, ABinaryTheDriverRefusesFallsBackToSource) {
    if (!ProgramBinaryCache::Enabled()) GTEST_SKIP() << "the driver offers no program binaries";
    ASSERT_TRUE(Build());
    ASSERT_EQ(Files().size(), 1u);
    // A well-formed file whose binary the driver cannot use (another driver's, say).
    const std::filesystem::path file = Files().front();
    const std::string name = file.filename().string();
    const std::uint64_t key = std::stoull(name.substr(0, 16), nullptr, 16);
    const std::vector<std::uint8_t> bytes =
        ProgramBinaryCache::EncodeFile(key, 0xBAD, std::vector<std::uint8_t>(64, 7));
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const ProgramBinaryCache::Stats before = ProgramBinaryCache::GetStats();
    ASSERT_TRUE(Build());
    EXPECT_EQ(ProgramBinaryCache::GetStats().refused, before.refused + 1);
    EXPECT_EQ(ProgramBinaryCache::GetStats().stored, before.stored + 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ProgramBinaryCacheGLTest, WithoutAFolderNothingIsWritten) {
    ProgramBinaryCache::SetFolder({});
    EXPECT_FALSE(ProgramBinaryCache::Enabled());
    ASSERT_TRUE(Build());
    EXPECT_TRUE(Files().empty());
}

}  // namespace
}  // namespace Veltrane::Gfx
