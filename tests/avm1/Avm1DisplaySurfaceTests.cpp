// The SWF 8 display-surface members of clips and buttons (blend modes by
// player version, forceSmoothing, transform, tabIndex on level clips) and the
// clip flags that load and ActionScript 3 state set (locked timelines,
// content roots, failed loads, byte counts), on writer-made movies.
#include <gtest/gtest.h>

#include <cmath>

#include "avm1/Avm1Function.h"
#include "display/ButtonObject.h"
#include "display/Stage.h"
#include "tests/avm1/Avm1DisplayTestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1DisplaySurfaceTestsDetail {

using namespace DisplayTesting;

const Push kThis = P("this");
const Push kA = P("this.a");
const Push kB = P("this.b");

struct SurfaceCase {
    const char* name;
    int32_t playerVersion;
    std::vector<Push> statements;
    const char* traced;
};

// Each program sets members of clip a and traces what reads back.
TEST(Avm1DisplaySurfaceTest, MembersReadBackByPlayerVersion) {
    auto blend = [](Push value) { return std::vector<Push>{Set(kA, "blendMode", value), Trace(Get(kA, "blendMode"))}; };
    auto join = [](std::vector<std::vector<Push>> parts) {
        std::vector<Push> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<SurfaceCase> cases = {
        {"NamesAreCaseSensitive", 32, join({blend(V("Add")), blend(V("add")), blend(V(Avm1Int{1}))}),
         "normal|add|normal"},
        {"LowEightBitsOfNumbers", 32, join({blend(V(Avm1Int{258})), blend(V(Avm1Int{8}))}), "layer|add"},
        {"SpecialNumbersOnCurrentPlayers", 32,
         join({blend(V(Avm1Int{3})), blend(V(Avm1Int{0})), blend(V(std::nan(""))), blend(V(Avm1Int{16})),
               blend(V(Avm1Int{15})), blend(V(true))}),
         "multiply|multiply|multiply|multiply||"},
        {"OldPlayersReadUndefined", 9,
         join({blend(V(Avm1Int{16})), blend(V("normal")), blend(V(Avm1Int{0})), blend(V("screen")),
               blend(V(std::nan("")))}),
         "undefined|normal|undefined|screen|undefined"},
        {"ForceSmoothingUnsetThenBoolean",
         32,
         {Trace(Get(kA, "forceSmoothing")), Set(kA, "forceSmoothing", V(Avm1Int{2})), Trace(Get(kA, "forceSmoothing")),
          Set(kA, "forceSmoothing", V("")), Trace(Get(kA, "forceSmoothing"))},
         "undefined|true|false"},
        {"TabIndexConversions",
         32,
         {Set(kA, "tabIndex", V("3")), Trace(Get(kA, "tabIndex")), Set(kA, "tabIndex", V(Avm1Undefined{})),
          Trace(Get(kA, "tabIndex")), Set(kA, "tabIndex", V(7.9)), Trace(Get(kA, "tabIndex"))},
         "-2147483648|undefined|7"},
        {"TransformCopiesAnotherClip",
         32,
         {Set(kB, "_x", V(Avm1Int{50})), Set(kB, "_alpha", V(Avm1Int{50})), Set(kA, "transform", Get(kB, "transform")),
          Trace(Get(kA, "_x")), Trace(Get(kA, "_alpha"))},
         "50|50"},
        {"NoClipBehindThePrototype",
         32,
         {Trace(Get(P("MovieClip.prototype"), "cacheAsBitmap")), Trace(Get(P("MovieClip.prototype"), "blendMode"))},
         "undefined|undefined"},
        {"TransformIgnoresPlainObjects",
         32,
         {Set(kA, "transform", Obj({{"matrix", Get(kB, "transform")}})),
          Set(kA, "transform", Obj({{"a", V(Avm1Int{2})}})), Trace(Get(kA, "_x")), Trace(Get(kA, "_xscale"))},
         "0|100"},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayMovie movie(ClipMovie(8));
        movie.context->playerVersion = c.playerVersion;
        EXPECT_EQ(movie.Run(c.statements), c.traced);
    }
}

// A transform assigned from script detaches the clip from its timeline.
TEST(Avm1DisplaySurfaceTest, AssignedTransformIsScriptOwned) {
    DisplayMovie movie(ClipMovie(8));
    Display::MovieClip* a = movie.Child(u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->scriptTransformed, 0);
    movie.Run({Set(kA, "transform", Get(kA, "transform"))});
    EXPECT_EQ(a->scriptTransformed, 1);
}

// A level clip keeps the script's own tabIndex value while its stage holds no
// text field and no button; once one is found the usual conversion applies.
TEST(Avm1DisplaySurfaceTest, LevelTabIndexKeepsScriptValuesUntilAButtonExists) {
    {
        DisplayMovie movie(ClipMovie(8));
        Display::MovieClip* root = movie.runtime->rootClip;
        ASSERT_NE(root->parent, nullptr);
        ASSERT_EQ(typeid(*root->parent), typeid(Display::Stage));
        EXPECT_EQ(movie.Run({Set(kThis, "tabIndex", V("abc")), Trace(Get(kThis, "tabIndex"))}), "abc");
        root->PlaceChildAtDepth(GcNew<Display::ButtonObject>(), 16390);
        EXPECT_EQ(movie.Run({Set(kThis, "tabIndex", V(Avm1Int{4})), Trace(Get(kThis, "tabIndex"))}), "4");
        EXPECT_EQ(movie.Run({Set(kThis, "tabIndex", Obj({})), Trace(TypeOf(Get(kThis, "tabIndex")))}), "object");
        // Clips below the level are never kept.
        EXPECT_EQ(movie.Run({Set(kA, "tabIndex", V("abc")), Trace(Get(kA, "tabIndex"))}), "-2147483648");
    }
    {
        DisplayMovie movie(ClipMovie(8));
        movie.runtime->rootClip->PlaceChildAtDepth(GcNew<Display::ButtonObject>(), 16390);
        EXPECT_EQ(movie.Run({Set(kThis, "tabIndex", V("abc")), Trace(Get(kThis, "tabIndex"))}), "-2147483648");
    }
}

TEST(Avm1DisplaySurfaceTest, ButtonFiltersCopyBothWays) {
    DisplayMovie movie(ClipMovie(8));
    auto* button = GcNew<Display::ButtonObject>();
    movie.runtime->rootClip->PlaceChildAtDepth(button, 16390);
    movie.context->GetGlobal()->SetMember(u"btn", Avm1Value::Object(movie.context->WrapDisplayObject(button)),
                                          movie.context);
    const Push blur = [](Avm1Assembler& as) {
        as.Push({Avm1Int{1}, Avm1Int{2}, Avm1Int{6}, Avm1Int{3}});
        P("flash.filters")(as);
        as.Push({std::string("BlurFilter")}).Op(Avm1Op::NewMethod);
    };
    EXPECT_EQ(movie.Run({Set(P("btn"), "filters", Arr({blur})), Trace(Get(Get(P("btn.filters"), "0"), "blurX")),
                         Set(P("btn"), "filters", V(Avm1Int{5})), Trace(Get(P("btn.filters"), "length"))}),
              "6|0");
    EXPECT_TRUE(button->filters.empty());
}

// Flags that the loaders and ActionScript 3 set, and the byte counts of a
// movie that was read whole.
TEST(Avm1DisplaySurfaceTest, ClipLoadFlagsAndByteCounts) {
    const Testing::Bytes bytes = ClipMovie(8);
    DisplayMovie movie(bytes);
    Display::MovieClip* a = movie.Child(u"a");
    ASSERT_NE(a, nullptr);
    const std::string length = std::to_string(bytes.size());
    EXPECT_EQ(movie.Run({Trace(Call(kThis, "getBytesTotal")), Trace(Call(kThis, "getBytesLoaded")),
                         Trace(Call(kA, "getBytesTotal"))}),
              length + "|" + length + "|" + length);

    a->failedLoadUrl = u"missing.swf";
    EXPECT_EQ(movie.Run({Trace(Call(kA, "getBytesTotal")), Trace(Call(kA, "getBytesLoaded")),
                         Trace(Call(kA, "getSWFVersion"))}),
              "-1|0|-1");
    a->failedLoadUrl.reset();
    a->contentUnloaded = true;
    EXPECT_EQ(movie.Run({Trace(Call(kA, "getBytesTotal")), Trace(Call(kA, "getBytesLoaded"))}), "0|0");
    a->contentUnloaded = false;

    a->contentRoot = 1;
    EXPECT_EQ(movie.Run({Trace(Call(kA, "getDepth"))}), "-77824");
    a->contentRoot = 0;

    // A locked timeline ignores play.
    a->Stop();
    a->heldStopped = true;
    movie.Run({Do(Call(kA, "play"))});
    EXPECT_FALSE(a->playing);
    a->heldStopped = false;
    movie.Run({Do(Call(kA, "play"))});
    EXPECT_TRUE(a->playing);

    // The runtime's own counts answer first when it installs them.
    movie.context->clipBytesTotal = [](Display::MovieClip*) { return 1000u; };
    movie.context->clipBytesLoaded = [](Display::MovieClip*) { return 400u; };
    EXPECT_EQ(movie.Run({Trace(Call(kA, "getBytesTotal")), Trace(Call(kA, "getBytesLoaded"))}), "1000|400");
    movie.context->clipBytesLoaded = [](Display::MovieClip*) { return 5000u; };
    EXPECT_EQ(movie.Run({Trace(Call(kA, "getBytesLoaded"))}), "1000");
}

TEST(Avm1DisplaySurfaceTest, MethRunsInAScriptFrameAndMapsMethods) {
    DisplayMovie movie(ClipMovie(8));
    auto* meth = dynamic_cast<Avm1Function*>(
        movie.context->GetMovieClipPrototype()->GetOwnValue(u"meth", movie.context).AsObject());
    ASSERT_NE(meth, nullptr);
    EXPECT_EQ(meth->runsInScriptFrame, 1);
    EXPECT_EQ(movie.Run({Trace(Call(kA, "meth", {V("POST")})), Trace(Call(kA, "meth", {V("Get")})),
                         Trace(Call(kA, "meth", {V("put")})), Trace(Call(kA, "meth", {V(Avm1Null{})}))}),
              "2|1|0|undefined");
}

// A Transform made from a removed clip's object binds to the clip its path
// names now, or to nothing.
TEST(Avm1DisplaySurfaceTest, TransformOfARemovedClip) {
    DisplayMovie movie(ClipMovie(8));
    const Push k = P("k");
    auto makeTransform = [](Push target) {
        return [target](Avm1Assembler& as) {
            target(as);
            as.Push({Avm1Int{1}});
            P("flash.geom")(as);
            as.Push({std::string("Transform")}).Op(Avm1Op::NewMethod);
        };
    };
    EXPECT_EQ(movie.Run({Var("k", Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{5})})),
                         Do(Call(k, "removeMovieClip")), Trace(TypeOf(makeTransform(k)))}),
              "undefined");
    EXPECT_EQ(movie.Run({Var("n", Call(kThis, "createEmptyMovieClip", {V("c"), V(Avm1Int{6})})),
                         Set(P("n"), "_x", V(Avm1Int{7})), Trace(Get(Get(makeTransform(k), "matrix"), "tx"))}),
              "7");
}

}  // namespace Avm1DisplaySurfaceTestsDetail
}  // namespace Veltrane::Avm1
