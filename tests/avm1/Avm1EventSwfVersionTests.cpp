// A function called by the host with no script running binds by the rules of
// the movie the event belongs to: from a SWF 5 movie, a SWF 6+ function runs
// on the clip it was called on, not on the one that defined it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1 {
namespace Avm1EventSwfVersionTestsDetail {

using Testing::Avm1Assembler;
using Testing::Avm1Op;
using Testing::SwfPlaceObject;
using Testing::SwfRect;
using Testing::SwfTagStream;
using Testing::SwfWriter;

class Avm1EventSwfVersionTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    // The main movie of `version`: an empty clip "holder"; the root sets x.
    void LoadMain(uint8_t version) {
        SwfWriter writer(version, SwfRect{0, 4000, 0, 4000}, 12.0);
        SwfTagStream sprite;
        sprite.ShowFrame().End();
        writer.DefineSprite(2, 1, sprite);
        SwfPlaceObject place;
        place.depth = 1;
        place.characterId = 2;
        place.name = "holder";
        writer.PlaceObject2(place);
        Avm1Assembler frame;
        frame.SetVariable("x", std::string("root"));
        frame.Op(Avm1Op::Stop);
        writer.DoAction(frame.Build()).ShowFrame();
        writer.End();
        Load(writer.Build());
        Frame();
    }
    // A SWF 8 movie loaded into the holder defines f there, which traces x.
    void LoadLibraryIntoHolder() {
        SwfWriter writer(8, SwfRect{0, 2000, 0, 2000}, 12.0);
        Avm1Assembler frame;
        frame.SetVariable("x", std::string("holder"));
        frame.DefineFunction2("f", 1, 0, {}, [](Avm1Assembler& f) {
            f.Push({std::string("x")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Trace);
        });
        frame.Op(Avm1Op::Stop);
        writer.DoAction(frame.Build()).ShowFrame();
        writer.End();
        Display::DisplayObject* holder = runtime->rootClip->ResolvePath(u"holder");
        ASSERT_NE(holder, nullptr);
        Avm1Context* context = host->Context();
        ASSERT_TRUE(context->loadMovieIntoClip);
        ASSERT_TRUE(context->loadMovieIntoClip(
            holder->AsMovieClip(), std::make_shared<std::vector<std::uint8_t>>(writer.Build()), u"library.swf"));
        Frame();
    }
};

TEST_F(Avm1EventSwfVersionTest, ATextLinkOfASwfFiveMovieCallsBySwfFiveRules) {
    struct Case {
        uint8_t mainVersion;
        const char* traced;
    };
    for (const Case& test : {Case{5, "root\n"}, Case{6, "holder\n"}}) {
        LoadMain(test.mainVersion);
        LoadLibraryIntoHolder();
        Avm1Context* context = host->Context();
        Avm1Object* holder = context->WrapDisplayObject(runtime->rootClip->ResolvePath(u"holder"));
        Avm1Object* root = context->WrapDisplayObject(runtime->rootClip);
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(root, nullptr);
        // The root gets the library's function; a text link on the root calls it.
        root->SetMember(u"f", holder->GetMember(u"f", context), context);
        traced.clear();
        host->ExecuteTextLink(*runtime->rootClip, u"f");
        EXPECT_EQ(Traced(), test.traced) << int(test.mainVersion);
    }
}

}  // namespace Avm1EventSwfVersionTestsDetail
}  // namespace Veltrane::Avm1
