// Script that recurses deep enough to go on on a deep-stack helper thread
// draws into a BitmapData there, in the built program: the drawing needs the
// window's OpenGL context on the helper, and the main thread needs it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/PlayerProcess.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace Avm1DeepStackDrawRunTestsDetail {

namespace fs = std::filesystem;
using Veltrane::Testing::Avm1Assembler;
using Veltrane::Testing::Avm1Int;
using Veltrane::Testing::Avm1Null;
using Veltrane::Testing::Avm1Op;
using Veltrane::Testing::Avm1Register;
using Veltrane::Testing::Bytes;
using Veltrane::Testing::SwfRect;
using Veltrane::Testing::SwfWriter;

// The program's main stack, in KiB: small enough that the recursion below
// leaves it for a helper (about 1.6 KiB a level; the interpreter moves on
// with 128 KiB left), large enough for start-up. Sanitizer builds keep 1 MiB
// in reserve and have larger frames.
// Their levels are many times larger too: fewer of them still leave the
// main stack and fit in the helpers.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMainStackKib = 4096;
constexpr int kLevels = 300;
constexpr int kStep = 50;
#else
constexpr int kMainStackKib = 2048;
constexpr int kLevels = 3000;
constexpr int kStep = 250;
#endif
constexpr int kRed = 0xFF0000;

// Draws _root into a new 120 x 120 white bitmap and traces the label and the
// pixel at (100, 100), inside the red polygon.
void DrawAndTrace(Avm1Assembler& f, const Veltrane::Testing::Avm1PushValue& label, uint8_t bitmapRegister) {
    f.Push({Avm1Int{0xFFFFFF}, false, Avm1Int{120}, Avm1Int{120}, Avm1Int{4}, std::string("flash")})
        .Op(Avm1Op::GetVariable);
    f.Push({std::string("display")}).Op(Avm1Op::GetMember);
    f.Push({std::string("BitmapData")}).Op(Avm1Op::NewMethod).StoreRegister(bitmapRegister).Op(Avm1Op::Pop);
    f.Push({std::string("_root")}).Op(Avm1Op::GetVariable);
    f.Push({Avm1Int{1}, Avm1Register{bitmapRegister}, std::string("draw")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
    f.Push({label, std::string(":"), Avm1Int{100}, Avm1Int{100}, Avm1Int{2}, Avm1Register{bitmapRegister},
            std::string("getPixel")})
        .Op(Avm1Op::CallMethod);
    f.Op(Avm1Op::Add2).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    f.Push({Avm1Int{0}, Avm1Register{bitmapRegister}, std::string("dispose")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
}

// f(n): every kStep levels draws and traces "n:pixel"; calls itself through
// Function.call, a native level each, up to kLevels. After it, the frame
// script draws once more on the main thread.
Bytes DeepDrawingMovie() {
    SwfWriter writer(8, SwfRect{0, 4000, 0, 3000}, 12.0);
    // ScriptLimits: no recursion limit, so only the native stack decides.
    writer.Tag(65, Bytes{0, 0, 60, 0});
    // Many edges: a plain rectangle would be drawn without the GPU.
    writer.DefinePolygon(1, 24, Veltrane::Testing::SwfRgba{255, 0, 0, 255});
    Veltrane::Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    writer.PlaceObject2(place);
    Avm1Assembler as;
    as.DefineFunction2("f", 3, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        auto skip = f.NewLabel();
        auto recurse = f.NewLabel();
        f.Push({Avm1Register{1}, Avm1Int{kStep}}).Op(Avm1Op::Modulo).Push({Avm1Int{0}}).Op(Avm1Op::Equals2);
        f.Op(Avm1Op::Not).If(skip);
        DrawAndTrace(f, Avm1Register{1}, 2);
        f.Bind(skip);
        f.Push({Avm1Register{1}, Avm1Int{kLevels}}).Op(Avm1Op::Less2).If(recurse);
        f.Push({Avm1Int{0}}).Op(Avm1Op::Return);
        f.Bind(recurse);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Add2);
        f.Push({Avm1Null{}, Avm1Int{2}, std::string("f")}).Op(Avm1Op::GetVariable);
        f.Push({std::string("call")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Return);
    });
    as.Push({Avm1Int{1}, Avm1Int{1}, std::string("f")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    as.DefineFunction2("after", 2, 0, {}, [](Avm1Assembler& f) { DrawAndTrace(f, std::string("after"), 1); });
    as.Push({Avm1Int{0}, std::string("after")}).Op(Avm1Op::CallFunction).Op(Avm1Op::Pop);
    writer.DoAction(as.Build()).ShowFrame();
    return writer.Build();
}

TEST(Avm1DeepStackDrawRun, DrawingOnAHelperThreadUsesTheWindowsContext) {
    if (Veltrane::PlayerProcess::ProgramPath().empty()) GTEST_SKIP() << "run through ctest";
    char pattern[] = "/tmp/veltrane-deep-draw-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string movie = root + "/deep.swf";
    const Bytes bytes = DeepDrawingMovie();
    std::ofstream(movie, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string out = root + "/out.txt";
    // The shell lowers the stack limit the program's main thread gets.
    const Veltrane::PlayerProcess::Run run = Veltrane::PlayerProcess::Start(
        "/bin/sh",
        {"-c", "ulimit -s " + std::to_string(kMainStackKib) + " && exec \"$0\" \"$@\"",
         Veltrane::PlayerProcess::ProgramPath(), movie},
        {"HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "VELTRANE_CONFORM=1", "VELTRANE_CONFORM_OUT=" + out});
    std::ifstream file(out);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    fs::remove_all(root);

    std::string expected;
    for (int n = kStep; n <= kLevels; n += kStep) expected += std::to_string(n) + ":" + std::to_string(kRed) + "\n";
    expected += "after:" + std::to_string(kRed) + "\n";
    // The exit too: nothing that drew calls into the driver once it is gone.
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(text, expected) << run.log;
    EXPECT_EQ(run.log.find("incomplete"), std::string::npos) << run.log;
}

}  // namespace Avm1DeepStackDrawRunTestsDetail
