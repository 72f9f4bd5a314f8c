#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "tests/tags/ParserTestSupport.h"

using namespace Veltrane;

namespace {

const char* const kHaxeMain = R"(class Main extends flash.display.Sprite {
    public function new() {
        super();
        graphics.beginFill(0xFF0000);
        graphics.drawRect(0, 0, 100, 100);
        trace("hello");
    }
    static function main() {
        flash.Lib.current.addChild(new Main());
    }
}
)";

bool HaxeAvailable()
{
    return std::system("haxe -version >/dev/null 2>&1") == 0;
}

}  // namespace

TEST(SwfHaxeMovieTest, CompiledMovieParsesToFramesAndAbc)
{
    if (!HaxeAvailable())
        GTEST_SKIP() << "haxe is not installed; skipping the compiled-movie test";
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("veltrane-haxe-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "Main.hx") << kHaxeMain;
    const std::string command = "cd '" + dir.string() + "' && haxe -swf out.swf -main Main -D native_trace >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "haxe failed to compile the test movie";
    std::ifstream in(dir / "out.swf", std::ios::binary);
    const Testing::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    ASSERT_GT(file.size(), 8u);

    const ParserTesting::ParsedMovie parsed = ParserTesting::ParseMovieBytes(file);
    const Tags::SwfMovie& movie = *parsed.movie;
    EXPECT_TRUE(movie.IsActionScript3);
    EXPECT_GE(movie.MainTimeline->Frames.size(), 1u);
    ASSERT_FALSE(movie.AbcBlocks.empty());
    for (const auto& block : movie.AbcBlocks) {
        ASSERT_TRUE(block->Data);
        // An ABC file starts with its minor and major version: 16, 46.
        ASSERT_GE(block->Data->size(), 4u);
        EXPECT_EQ((*block->Data)[2], 46);
        EXPECT_EQ((*block->Data)[3], 0);
    }
    ASSERT_TRUE(movie.DocumentClass.has_value());
    EXPECT_FALSE(movie.DocumentClass->empty());
    EXPECT_EQ(parsed.sink->IssueCount(Core::SwfDiagnosticCategories::Parser, ""), 0);
    for (const auto& line : parsed.sink->IssueLines())
        EXPECT_EQ(line.find("malformed"), std::string::npos) << line;
}
