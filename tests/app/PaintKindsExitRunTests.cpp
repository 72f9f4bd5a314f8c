// Writer-made movies with each kind of paint and drawing played headless in
// the built program: every run ends with status 0 and leaves the crash folder
// empty, so nothing that drew (meshes with texture paints, gradient ramps,
// glyph atlases, filter and cacheAsBitmap targets, BitmapData surfaces)
// calls into the driver after the context is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/PlayerProcess.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfStyledShapes.h"
#include "tests/support/SwfWriter.h"

namespace PaintKindsExitRunTestsDetail {

namespace fs = std::filesystem;
using Veltrane::Testing::Avm1Assembler;
using Veltrane::Testing::Avm1Int;
using Veltrane::Testing::Avm1Op;
using Veltrane::Testing::Avm1PushValue;
using Veltrane::Testing::Bytes;
using Veltrane::Testing::SwfPlaceObject;
using Veltrane::Testing::SwfRect;
using Veltrane::Testing::SwfRgba;
using Veltrane::Testing::SwfWriter;

// One pushed argument of a call.
using Arg = std::function<void(Avm1Assembler&)>;

Arg Value(const Avm1PushValue& value) {
    return [value](Avm1Assembler& f) { f.Push({value}); };
}

Arg Variable(const std::string& name) {
    return [name](Avm1Assembler& f) { f.Push({name}).Op(Avm1Op::GetVariable); };
}

Arg Array(const std::vector<Avm1PushValue>& values) {
    return [values](Avm1Assembler& f) {
        std::vector<Avm1PushValue> reversed(values.rbegin(), values.rend());
        reversed.emplace_back(Avm1Int{static_cast<int32_t>(values.size())});
        f.Push(reversed).Op(Avm1Op::InitArray);
    };
}

// The arguments last first, then their count.
void PushArguments(Avm1Assembler& f, const std::vector<Arg>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(f);
    f.Push({Avm1Int{static_cast<int32_t>(args.size())}});
}

// object.method(args), the result dropped.
void Call(Avm1Assembler& f, const std::string& object, const std::string& method, const std::vector<Arg>& args) {
    PushArguments(f, args);
    f.Push({object}).Op(Avm1Op::GetVariable);
    f.Push({method}).Op(Avm1Op::CallMethod).Op(Avm1Op::Pop);
}

// new flash.<package>.<type>(args), left on the stack.
Arg New(const std::string& package, const std::string& type, const std::vector<Arg>& args) {
    return [package, type, args](Avm1Assembler& f) {
        PushArguments(f, args);
        f.Push({std::string("flash")}).Op(Avm1Op::GetVariable);
        f.Push({package}).Op(Avm1Op::GetMember);
        f.Push({type}).Op(Avm1Op::NewMethod);
    };
}

void Set(Avm1Assembler& f, const std::string& name, const Arg& value) {
    f.Push({name});
    value(f);
    f.Op(Avm1Op::SetVariable);
}

void SetMember(Avm1Assembler& f, const std::string& object, const std::string& member, const Arg& value) {
    f.Push({object}).Op(Avm1Op::GetVariable);
    f.Push({member});
    value(f);
    f.Op(Avm1Op::SetMember);
}

// A square path on a drawing clip, filled as begun before.
void Square(Avm1Assembler& f, const std::string& clip, int32_t x, int32_t y, int32_t side) {
    Call(f, clip, "moveTo", {Value(Avm1Int{x}), Value(Avm1Int{y})});
    Call(f, clip, "lineTo", {Value(Avm1Int{x + side}), Value(Avm1Int{y})});
    Call(f, clip, "lineTo", {Value(Avm1Int{x + side}), Value(Avm1Int{y + side})});
    Call(f, clip, "lineTo", {Value(Avm1Int{x}), Value(Avm1Int{y + side})});
    Call(f, clip, "endFill", {});
}

void NewClip(Avm1Assembler& f, const std::string& name, int32_t depth) {
    Call(f, "_root", "createEmptyMovieClip", {Value(name), Value(Avm1Int{depth})});
}

// Timeline parts: a 24-sided solid polygon named "p" (many edges, so it is
// drawn as a mesh), a gradient rectangle and a bitmap-filled rectangle.
void PlacePolygon(SwfWriter& w) {
    w.DefinePolygon(1, 24, SwfRgba{255, 0, 0, 255});
    SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    place.name = "p";
    w.PlaceObject2(place);
}

void PlaceGradientRect(SwfWriter& w) {
    const SwfRect rect{200, 1800, 200, 1200};
    Veltrane::Testing::DefineStyledRect(
        w, 2, rect, Veltrane::Testing::LinearGradientFill(rect, SwfRgba{0, 0, 255, 255}, SwfRgba{0, 255, 0, 255}));
    Veltrane::Testing::PlaceObject3(w, Veltrane::Testing::Placement{2, 2});
}

void PlaceBitmapRect(SwfWriter& w) {
    Veltrane::Testing::DefineSolidBitmap(w, 3, 16, 16, SwfRgba{0, 128, 255, 255});
    const SwfRect rect{2000, 3600, 1500, 2800};
    Veltrane::Testing::DefineStyledRect(w, 4, rect, Veltrane::Testing::BitmapFill(3, 20, rect.xMin, rect.yMin));
    Veltrane::Testing::PlaceObject3(w, Veltrane::Testing::Placement{3, 4});
}

void Text(Avm1Assembler& f) {
    Call(f, "_root", "createTextField",
         {Value(std::string("t")), Value(Avm1Int{10}), Value(Avm1Int{4}), Value(Avm1Int{4}), Value(Avm1Int{160}),
          Value(Avm1Int{40})});
    SetMember(f, "t", "text", Value(std::string("Veltrane 0123")));
}

void Filters(Avm1Assembler& f) {
    Set(f, "blur", New("filters", "BlurFilter", {Value(Avm1Int{6}), Value(Avm1Int{6}), Value(Avm1Int{2})}));
    Set(f, "glow", New("filters", "GlowFilter", {Value(Avm1Int{0x00FF00})}));
    Set(f, "shadow", New("filters", "DropShadowFilter", {}));
    SetMember(f, "p", "filters", [](Avm1Assembler& g) {
        g.Push({std::string("shadow")}).Op(Avm1Op::GetVariable);
        g.Push({std::string("glow")}).Op(Avm1Op::GetVariable);
        g.Push({std::string("blur")}).Op(Avm1Op::GetVariable);
        g.Push({Avm1Int{3}}).Op(Avm1Op::InitArray);
    });
}

void CacheAsBitmap(Avm1Assembler& f) { SetMember(f, "p", "cacheAsBitmap", Value(true)); }

// Gradient fills of the drawing API, linear and radial.
void DrawnGradients(Avm1Assembler& f) {
    NewClip(f, "g", 30);
    Set(f, "m", New("geom", "Matrix", {}));
    Call(f, "m", "createGradientBox",
         {Value(Avm1Int{60}), Value(Avm1Int{60}), Value(Avm1Int{0}), Value(Avm1Int{10}), Value(Avm1Int{100})});
    for (const char* kind : {"linear", "radial"}) {
        Call(f, "g", "beginGradientFill",
             {Value(std::string(kind)), Array({Avm1Int{0xFF0000}, Avm1Int{0x0000FF}}),
              Array({Avm1Int{100}, Avm1Int{100}}), Array({Avm1Int{0}, Avm1Int{255}}), Variable("m")});
        Square(f, "g", kind[0] == 'l' ? 10 : 80, 100, 60);
    }
}

// A BitmapData drawn from the stage, attached, and used as a bitmap fill.
void BitmapData(Avm1Assembler& f) {
    Set(f, "b",
        New("display", "BitmapData", {Value(Avm1Int{64}), Value(Avm1Int{64}), Value(false), Value(Avm1Int{0xFF8800})}));
    Call(f, "b", "draw", {Variable("_root")});
    NewClip(f, "h", 20);
    Call(f, "h", "attachBitmap", {Variable("b"), Value(Avm1Int{1})});
    NewClip(f, "k", 21);
    Call(f, "k", "beginBitmapFill", {Variable("b")});
    Square(f, "k", 100, 10, 64);
}

struct PaintCase {
    const char* name;
    std::function<void(SwfWriter&)> timeline;
    std::function<void(Avm1Assembler&)> script;
};

void PrintTo(const PaintCase& paint, std::ostream* out) { *out << paint.name; }

const std::vector<PaintCase>& Cases() {
    static const std::vector<PaintCase> cases = {
        {"solid", PlacePolygon, nullptr},
        {"gradient", PlaceGradientRect, DrawnGradients},
        {"bitmapFill", PlaceBitmapRect, nullptr},
        {"text", PlacePolygon, Text},
        {"filters", PlacePolygon, Filters},
        {"cacheAsBitmap", PlacePolygon, CacheAsBitmap},
        {"bitmapData", PlacePolygon, BitmapData},
        {"everything",
         [](SwfWriter& w) {
             PlacePolygon(w);
             PlaceGradientRect(w);
             PlaceBitmapRect(w);
         },
         [](Avm1Assembler& f) {
             Text(f);
             Filters(f);
             CacheAsBitmap(f);
             DrawnGradients(f);
             BitmapData(f);
         }},
    };
    return cases;
}

Bytes Movie(const PaintCase& paint) {
    SwfWriter writer(8, SwfRect{0, 4000, 0, 3000}, 24.0);
    paint.timeline(writer);
    Avm1Assembler as;
    if (paint.script) paint.script(as);
    as.Trace(std::string("drawn"));
    writer.DoAction(as.Build()).ShowFrame();
    return writer.Build();
}

// Every entry below |folder|, recursively; none when it does not exist.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    if (!fs::exists(folder, error)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) names.push_back(entry.path().string());
    return names;
}

class PaintKindsExitRun : public testing::TestWithParam<PaintCase> {};

TEST_P(PaintKindsExitRun, PlaysAndEndsCleanly) {
    if (Veltrane::PlayerProcess::ProgramPath().empty()) GTEST_SKIP() << "run through ctest";
    char pattern[] = "/tmp/veltrane-paint-exit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string movie = root + "/paint.swf";
    const Bytes bytes = Movie(GetParam());
    std::ofstream(movie, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string out = root + "/out.txt";
    const Veltrane::PlayerProcess::Run run = Veltrane::PlayerProcess::Start(
        Veltrane::PlayerProcess::ProgramPath(), {movie},
        {"SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "HOME=" + root, "XDG_DATA_HOME=" + root + "/data",
         "XDG_CONFIG_HOME=" + root + "/config", "XDG_CACHE_HOME=" + root + "/cache", "VELTRANE_CONFORM=4",
         "VELTRANE_CONFORM_OUT=" + out});
    std::ifstream file(out);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The crash reporter's folder under the data home.
    const std::vector<std::string> crashes = Entries(root + "/data/Veltrane/Crashes");
    fs::remove_all(root);

    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(crashes.empty()) << crashes.front() << "\n" << run.log;
    EXPECT_EQ(text, "drawn\n") << run.log;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PaintKindsExitRun, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

}  // namespace PaintKindsExitRunTestsDetail
