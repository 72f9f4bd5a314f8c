// A movie put into a clip by the load machinery (the context's load hook, as
// the movie-load queue calls it when the bytes arrive): the order in which
// the target clip's and the loaded movie's clip events and frame actions run,
// and a stopped target that holds its new content until it plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1HostTestMovies.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1 {
namespace Avm1LoadedMovieOrderTestsDetail {

using Testing::Avm1Assembler;
using Testing::Avm1Op;
using Testing::Bytes;
using Testing::SwfRect;
using Testing::SwfTagStream;
using Testing::SwfWriter;

constexpr std::uint32_t kLoadEvent = 0x01;

Bytes TraceBlock(const std::string& text) {
    Avm1Assembler as;
    as.Trace(text);
    return as.Build();
}

// An empty one-frame sprite |id| placed at depth 1 as |name| with an
// onClipEvent(load) block tracing "<name> load".
void PlaceTracingClip(SwfWriter& writer, std::uint16_t id, const std::string& name) {
    SwfTagStream sprite;
    sprite.ShowFrame().End();
    writer.DefineSprite(id, 1, sprite);
    writer.Tag(26,
               Avm1HostTesting::PlaceWithClipActions(1, id, name.c_str(), {{kLoadEvent, TraceBlock(name + " load")}}));
}

// The loaded movie: clip "kid" and a first frame tracing "loaded frame 1".
std::shared_ptr<std::vector<std::uint8_t>> LoadedMovie() {
    SwfWriter writer(6, SwfRect{0, 2000, 0, 2000}, 12.0);
    PlaceTracingClip(writer, 4, "kid");
    Avm1Assembler frame;
    frame.Trace("loaded frame 1");
    frame.Op(Avm1Op::Stop);
    writer.DoAction(frame.Build()).ShowFrame();
    writer.End();
    return std::make_shared<std::vector<std::uint8_t>>(writer.Build());
}

class Avm1LoadedMovieOrderTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    // The main movie: clip "holder" with its own load handler; it stops.
    void LoadMain() {
        SwfWriter writer(6, SwfRect{0, 4000, 0, 4000}, 12.0);
        PlaceTracingClip(writer, 2, "holder");
        Avm1Assembler stop;
        stop.Op(Avm1Op::Stop);
        writer.DoAction(stop.Build()).ShowFrame();
        writer.End();
        Load(writer.Build());
        Frame();
        traced.clear();
    }
    Display::MovieClip* Holder() {
        Display::DisplayObject* found = runtime->rootClip->ResolvePath(u"holder");
        return found != nullptr ? found->AsMovieClip() : nullptr;
    }
    bool PutLoadedMovie() {
        Avm1Context* context = host->Context();
        return context->loadMovieIntoClip && context->loadMovieIntoClip(Holder(), LoadedMovie(), u"child.swf");
    }
};

TEST_F(Avm1LoadedMovieOrderTest, TheTargetsLoadComesBeforeWhatTheFirstFrameQueues) {
    LoadMain();
    ASSERT_NE(Holder(), nullptr);
    ASSERT_TRUE(PutLoadedMovie());
    Frame();
    EXPECT_EQ(Traced(), "holder load\nkid load\nloaded frame 1\n");
}

TEST_F(Avm1LoadedMovieOrderTest, AStoppedTargetHoldsItsNewContentUntilItPlays) {
    LoadMain();
    Display::MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    holder->playing = false;
    ASSERT_TRUE(PutLoadedMovie());
    Frame();
    Frame();
    EXPECT_EQ(Traced(), "holder load\n");
    EXPECT_EQ(holder->ResolvePath(u"kid"), nullptr);

    holder->playing = true;
    Frame();
    EXPECT_EQ(Traced(), "holder load\nkid load\nloaded frame 1\n");
    EXPECT_NE(holder->ResolvePath(u"kid"), nullptr);
}

TEST_F(Avm1LoadedMovieOrderTest, ALoadedMovieWithImportsRunsItsInitActionsAndTheLibrarysFirst) {
    // The library: sprite 3 exported as "part", its init action traces "X".
    SwfWriter library(6, SwfRect{0, 2000, 0, 2000}, 12.0);
    SwfTagStream empty;
    empty.ShowFrame().End();
    library.DefineSprite(3, 1, empty);
    CoreTesting::ExportAssets(library, {{3, "part"}});
    library.DoInitAction(3, TraceBlock("X"));
    library.ShowFrame().End();
    runtime->movieUrl = u"http://site.example/main.swf";
    runtime->hostImportResolver = [&library](const Core::ImportRequest&) {
        auto source = std::make_shared<Core::SwfImportSource>();
        source->bytes = library.Build();
        return source;
    };
    LoadMain();

    // The loaded movie: init action A, the import, init action B, then a frame.
    SwfWriter loaded(6, SwfRect{0, 2000, 0, 2000}, 12.0);
    loaded.DefineSprite(1, 1, empty);
    loaded.DefineSprite(2, 1, empty);
    loaded.DoInitAction(1, TraceBlock("A"));
    CoreTesting::ImportAssets(loaded, "http://cdn.example/lib.swf", {{7, "part"}});
    loaded.DoInitAction(2, TraceBlock("B"));
    loaded.DoAction(TraceBlock("loaded frame 1")).ShowFrame().End();
    Avm1Context* context = host->Context();
    ASSERT_TRUE(context->loadMovieIntoClip(Holder(), std::make_shared<std::vector<std::uint8_t>>(loaded.Build()),
                                           u"child.swf"));
    EXPECT_EQ(Traced(), "A\nX\nB\n");
    Frame();
    EXPECT_EQ(Traced(), "A\nX\nB\nholder load\nloaded frame 1\n");
}

TEST_F(Avm1LoadedMovieOrderTest, ALoadedMovieGivesItsBackgroundOnlyToAStageWithoutOne) {
    // The main movie sets no background; the first loaded movie's colour is
    // taken, a second one's is not.
    LoadMain();
    auto withBackground = [](Testing::SwfRgba colour) {
        SwfWriter writer(6, SwfRect{0, 2000, 0, 2000}, 12.0);
        writer.SetBackgroundColor(colour);
        writer.ShowFrame().End();
        return std::make_shared<std::vector<std::uint8_t>>(writer.Build());
    };
    Avm1Context* context = host->Context();
    ASSERT_FALSE(runtime->stageSettings.hasBackgroundColor);
    ASSERT_TRUE(context->loadMovieIntoClip(Holder(), withBackground({10, 20, 30, 255}), u"a.swf"));
    EXPECT_TRUE(runtime->stageSettings.hasBackgroundColor);
    EXPECT_EQ(runtime->stageSettings.backgroundColor.Packed(), (Types::Color32{10, 20, 30, 255}.Packed()));
    ASSERT_TRUE(context->loadMovieIntoClip(Holder(), withBackground({200, 0, 0, 255}), u"b.swf"));
    EXPECT_EQ(runtime->stageSettings.backgroundColor.Packed(), (Types::Color32{10, 20, 30, 255}.Packed()));
}

TEST_F(Avm1LoadedMovieOrderTest, TheTargetAnswersScriptsWithAFreshObject) {
    LoadMain();
    Avm1Context* context = host->Context();
    Avm1Object* before = context->WrapDisplayObject(Holder());
    ASSERT_NE(before, nullptr);
    before->SetMember(u"foo", Avm1Value::FromString(u"old"), context);
    ASSERT_TRUE(PutLoadedMovie());
    Frame();
    Avm1Object* after = context->WrapDisplayObject(Holder());
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_FALSE(after->HasMember(u"foo", context));
    EXPECT_EQ(Holder()->scriptObject, after);
}

}  // namespace Avm1LoadedMovieOrderTestsDetail
}  // namespace Veltrane::Avm1
