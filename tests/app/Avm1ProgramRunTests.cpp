// ActionScript 1/2 movies in the built program: conformance runs write what
// the frame scripts trace, input scripts reach buttons and key handlers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/PlayerProcess.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace {

namespace fs = std::filesystem;
using Veltrane::Testing::Avm1Assembler;
using Veltrane::Testing::Avm1Int;
using Veltrane::Testing::Avm1Op;
using Veltrane::Testing::Bytes;
using Veltrane::Testing::SwfRect;
using Veltrane::Testing::SwfWriter;

class Avm1ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Veltrane::PlayerProcess::ProgramPath().empty()) GTEST_SKIP() << "run through ctest";
        char pattern[] = "/tmp/veltrane-avm1-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A conformance run of |frames| frames; the trace file's text.
    std::string Conform(const std::string& movie, int frames, const std::vector<std::string>& args = {},
                        std::vector<std::string> settings = {}) {
        const std::string out = root + "/out.txt";
        settings.push_back("HOME=" + root);
        settings.push_back("XDG_DATA_HOME=" + root + "/data");
        settings.push_back("VELTRANE_CONFORM=" + std::to_string(frames));
        settings.push_back("VELTRANE_CONFORM_OUT=" + out);
        std::vector<std::string> all = args;
        all.push_back(movie);
        last = Veltrane::PlayerProcess::Start(Veltrane::PlayerProcess::ProgramPath(), all, settings);
        std::ifstream file(out);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    std::string root;
    Veltrane::PlayerProcess::Run last;
};

Bytes TraceBlock(const std::string& text) {
    Avm1Assembler as;
    as.Trace(text);
    return as.Build();
}

TEST_F(Avm1ProgramRunTest, FrameScriptsTraceIntoTheConformanceOutput) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 3000}, 12.0);
    writer.DoAction(TraceBlock("one")).ShowFrame();
    writer.DoAction(TraceBlock("two")).ShowFrame();
    Avm1Assembler third;
    third.SetVariable("n", Avm1Int{6});
    third.Push({std::string("n")}).Op(Avm1Op::GetVariable).Push({Avm1Int{7}}).Op(Avm1Op::Multiply);
    third.Op(Avm1Op::Trace);
    writer.DoAction(third.Build()).ShowFrame();
    const std::string text = Conform(Write("frames.swf", writer.Build()), 4);
    EXPECT_EQ(last.status, 0) << last.log;
    // The root loops: the fourth frame is the first again.
    EXPECT_EQ(text, "one\ntwo\n42\none\n") << last.log;
}

TEST_F(Avm1ProgramRunTest, FlashVarsAreRootVariablesBeforeTheFirstFrame) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 3000}, 12.0);
    Avm1Assembler as;
    as.Push({std::string("this")}).Op(Avm1Op::GetVariable).Push({std::string("who")}).Op(Avm1Op::GetMember);
    as.Op(Avm1Op::Trace);
    writer.DoAction(as.Build()).ShowFrame();
    const std::string text = Conform(Write("vars.swf", writer.Build()), 1, {"-flashvars", "who=a+b%21&x=1"});
    EXPECT_EQ(last.status, 0) << last.log;
    EXPECT_EQ(text, "a b!\n") << last.log;
}

}  // namespace
