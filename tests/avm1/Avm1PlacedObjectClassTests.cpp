// Buttons and text fields a timeline places take their script class at once:
// a class function a script put in place of Button or TextField runs on each
// as it is placed, before the placing frame's script.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/avm1/Avm1HostTestMovies.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1::PlacedObjectClassTesting {
namespace {

using Testing::Avm1Assembler;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfPlaceObject;
using Testing::SwfRect;
using Testing::SwfRgba;
using Testing::SwfWriter;

// _global[kind] = function () { trace(label + this._name); };
// _global[kind].prototype.kind = kindText;
void ReplaceClass(Avm1Assembler& as, const std::string& kind, const std::string& label, const std::string& kindText) {
    as.Push({std::string("_global")}).Op(Avm1Op::GetVariable).Push({kind});
    as.DefineFunction("", {}, [&label](Avm1Assembler& f) {
        f.Push({label, std::string("this")}).Op(Avm1Op::GetVariable);
        f.Push({std::string("_name")}).Op(Avm1Op::GetMember).Op(Avm1Op::Add2).Op(Avm1Op::Trace);
    });
    as.Op(Avm1Op::SetMember);
    as.Push({std::string("_global")}).Op(Avm1Op::GetVariable).Push({kind}).Op(Avm1Op::GetMember);
    as.Push({std::string("prototype")}).Op(Avm1Op::GetMember);
    as.Push({std::string("kind"), kindText}).Op(Avm1Op::SetMember);
}

// trace(name.kind)
void TraceKind(Avm1Assembler& as, const std::string& name) {
    as.Push({name}).Op(Avm1Op::GetVariable).Push({std::string("kind")}).Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
}

SwfPlaceObject Named(uint16_t depth, uint16_t id, const std::string& name) {
    SwfPlaceObject place;
    place.depth = depth;
    place.characterId = id;
    place.name = name;
    return place;
}

// Frame 1 replaces the classes when |replace|; frame 2 places button "b"
// and field "t" and traces their "kind".
Bytes ButtonAndFieldMovie(bool replace) {
    SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DefineShape(1, SwfRect{0, 1000, 0, 1000}, SwfRgba{255, 0, 0, 255});
    Avm1Assembler press;
    press.Trace(std::string("press"));
    writer.Tag(34, Avm1HostTesting::DefineButton2(2, 1, {{0x0004, press.Build()}}));
    Testing::SwfByteWriter edit;
    edit.U16(3).Rect(SwfRect{0, 2000, 0, 400}).U8(0x80).U8(0x00).String("").String("hello");
    writer.Tag(37, edit.Data());

    Avm1Assembler first;
    if (replace) {
        ReplaceClass(first, "Button", "button class ", "scripted button");
        ReplaceClass(first, "TextField", "field class ", "scripted field");
    }
    first.Trace(std::string("root f1"));
    writer.DoAction(first.Build()).ShowFrame();

    writer.PlaceObject2(Named(1, 2, "b"));
    writer.PlaceObject2(Named(2, 3, "t"));
    Avm1Assembler second;
    TraceKind(second, "b");
    TraceKind(second, "t");
    second.Trace(std::string("root f2"));
    second.Op(Avm1Op::Stop);
    writer.DoAction(second.Build()).ShowFrame();
    return writer.Build();
}

class Avm1PlacedObjectClassTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    std::vector<std::string> TakeTraced() { return std::exchange(traced, {}); }
};

TEST_F(Avm1PlacedObjectClassTest, ReplacedClassesRunOnPlacedButtonsAndFieldsBeforeTheFramesScript) {
    Load(ButtonAndFieldMovie(true));
    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"root f1"}));
    Frame();
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"button class b", "field class t", "scripted button",
                                                      "scripted field", "root f2"}));
}

TEST_F(Avm1PlacedObjectClassTest, TheBuiltinClassesRunNothing) {
    Load(ButtonAndFieldMovie(false));
    Frame();
    Frame();
    // Trace writes undefined as "undefined" in every version.
    EXPECT_EQ(TakeTraced(), (std::vector<std::string>{"root f1", "undefined", "undefined", "root f2"}));
}

}  // namespace
}  // namespace Veltrane::Avm1::PlacedObjectClassTesting
