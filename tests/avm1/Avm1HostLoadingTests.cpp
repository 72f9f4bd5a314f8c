// Loading content into clips and levels, driven by writer-made movies saved to
// a temporary folder (and served over HTTP by a loopback server): loadMovie
// in its action and method forms, loadMovieNum, unloadMovie, failed loads,
// images, loadVariables, the URLs and sandbox scripts see, and the refusal of
// local files to a remote movie.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1MovieLoadQueue.h"
#include "avm1/Avm1MovieLoading.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/BitmapObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "input/SwfInputManager.h"
#include "rendering/meshes/ShapeMesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/avm1/Avm1RuntimeFixture.h"
#include "tests/platform/LoopbackHttpServer.h"
#include "tests/support/Avm1Assembler.h"
#include "tests/support/ImageTestCodecs.h"

namespace Veltrane::Avm1 {
namespace {

namespace fs = std::filesystem;
using Testing::Avm1Assembler;
using Testing::Avm1Int;
using Testing::Avm1Op;
using Testing::Avm1PushValue;
using Testing::Bytes;
using Testing::SwfRect;
using Testing::SwfWriter;

// obj.method(arguments...); the result popped.
void Call(Avm1Assembler& as, const std::string& object, const std::string& method,
          const std::vector<Avm1PushValue>& arguments) {
    for (std::size_t i = arguments.size(); i-- > 0;) as.Push({arguments[i]});
    as.Push({Avm1Int{static_cast<int32_t>(arguments.size())}, object});
    as.Op(Avm1Op::GetVariable);
    as.Push({method});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Pop);
}

// trace(obj.method()).
void TraceCall(Avm1Assembler& as, const std::string& object, const std::string& method) {
    as.Push({Avm1Int{0}, object});
    as.Op(Avm1Op::GetVariable);
    as.Push({method});
    as.Op(Avm1Op::CallMethod);
    as.Op(Avm1Op::Trace);
}

// trace(eval(path)) for a path such as "holder.v" or "_level2.v".
void TracePath(Avm1Assembler& as, const std::string& path) {
    as.Push({path});
    as.Op(Avm1Op::GetVariable);
    as.Op(Avm1Op::Trace);
}

// A movie whose first frame traces |label| and sets v = 5, then stops.
Bytes ChildMovie(const std::string& label, uint8_t version = 8) {
    SwfWriter writer(version, SwfRect{0, 2000, 0, 2000}, 24.0);
    Avm1Assembler as;
    as.Trace(label);
    as.SetVariable("v", Avm1Int{5});
    as.Op(Avm1Op::Stop);
    writer.DoAction(as.Build()).ShowFrame();
    return writer.Build();
}

// An empty sprite "holder" on the root (exported as "holderSymbol" when
// |exported|); frame 1 runs |start|, frame 5 runs |check| and stops (frames
// 2 to 4 leave time for the load).
Bytes MainMovie(const Avm1Assembler& start, const Avm1Assembler& check, bool exported = false) {
    SwfWriter writer(8, SwfRect{0, 4000, 0, 4000}, 12.0);
    Testing::SwfTagStream sprite;
    sprite.ShowFrame().End();
    writer.DefineSprite(2, 1, sprite);
    if (exported) {
        Bytes body = {1, 0, 2, 0};
        for (char c : std::string("holderSymbol")) body.push_back(static_cast<uint8_t>(c));
        body.push_back(0);
        writer.Tag(56, body);
    }
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    place.name = "holder";
    writer.PlaceObject2(place);
    writer.DoAction(start.Build()).ShowFrame();
    for (int i = 0; i < 3; ++i) writer.ShowFrame();
    Avm1Assembler end = check;
    end.Op(Avm1Op::Stop);
    writer.DoAction(end.Build()).ShowFrame();
    return writer.Build();
}

class Avm1HostLoadingTest : public Avm1HostTesting::Avm1RuntimeFixture {
protected:
    void SetUp() override {
        Avm1RuntimeFixture::SetUp();
        folder_ = fs::temp_directory_path() / ("veltrane-avm1-load-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        Avm1RuntimeFixture::TearDown();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string Save(const std::string& name, const Bytes& bytes) {
        std::ofstream out(folder_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return "file://" + (folder_ / name).string();
    }
    // Loads the main movie as if opened from |url| and plays |frames|
    // frames; after the first, waits (at most 10 s) for the loads it started.
    void Play(const Bytes& movie, const std::string& url, int frames = 5) {
        runtime->movieUrl = TextEncoding::Utf8ToUtf16(url);
        Load(movie);
        Frame();
        Avm1MovieLoadQueue* queue = host->LoadQueue();
        ASSERT_NE(queue, nullptr);
        for (int wait = 0; wait < 1000 && (queue->ActiveCount() > 0 || queue->PendingVariableLoads() > 0); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runtime->RunNetworkResults();
            host->Context()->DrainAsyncCallbacks();
        }
        for (int i = 1; i < frames; ++i) Frame();
    }
    Display::MovieClip* Holder() {
        Display::DisplayObject* found = runtime->rootClip->ResolvePath(u"holder");
        return found != nullptr ? found->AsMovieClip() : nullptr;
    }
    bool Warned(const std::string& part) const {
        for (const std::string& warning : runtime->diagnostics->IssueLines())
            if (warning.find(part) != std::string::npos) return true;
        return false;
    }

    fs::path folder_;
};

// Serves child.swf (a child movie tracing "served child") and vars.txt
// ("name=served") to the tests; anything else is a 404.
struct LoopbackHttpServerHolder {
    LoopbackHttpServerHolder() {
        const Bytes child = ChildMovie("served child");
        server =
            std::make_unique<PlatformTests::LoopbackHttpServer>([child](const PlatformTests::LoopbackRequest& request) {
                using Server = PlatformTests::LoopbackHttpServer;
                if (request.target == "/child.swf")
                    return Server::Response(200, "OK", {{"Content-Type", "application/x-shockwave-flash"}},
                                            std::string(child.begin(), child.end()));
                if (request.target.rfind("/vars.txt", 0) == 0)
                    return Server::Response(200, "OK", {{"Content-Type", "text/plain"}}, "name=served");
                return Server::Response(404, "Not Found", {}, "missing");
            });
    }
    std::unique_ptr<PlatformTests::LoopbackHttpServer> server;
};

TEST_F(Avm1HostLoadingTest, LoadMovieActionPlacesTheChildMovieInTheClip) {
    const Bytes child = ChildMovie("child frame 1");
    Save("child.swf", child);
    Avm1Assembler start;
    start.Push({std::string("child.swf"), std::string("holder")});
    start.GetUrl2(0x40);
    Avm1Assembler check;
    TracePath(check, "holder.v");
    TracePath(check, "holder._url");
    TraceCall(check, "holder", "getBytesTotal");
    TraceCall(check, "holder", "getBytesLoaded");
    Play(MainMovie(start, check), Save("main.swf", {}));
    const std::string childUrl = "file://" + (folder_ / "child.swf").string();
    EXPECT_EQ(Traced(), "child frame 1\n5\n" + childUrl + "\n" + std::to_string(child.size()) + "\n" +
                            std::to_string(child.size()) + "\n");
    Display::MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder->loadedMovieRoot, 0);
    EXPECT_NE(holder->isMovieRoot, 0);
    EXPECT_FALSE(holder->failedLoadUrl.has_value());
    EXPECT_FALSE(holder->pendingLoadUrl.has_value());
    ASSERT_GE(runtime->movieContexts.size(), 2u);
    EXPECT_EQ(holder->movieId, runtime->movieContexts[1]->movieId);
    EXPECT_TRUE(runtime->HasAvm1LoadedImage(holder) == false);
}

TEST_F(Avm1HostLoadingTest, AFailedLoadLeavesItsUrlOnTheClipForGetBytesTotal) {
    Avm1Assembler start;
    Call(start, "holder", "loadMovie", {std::string("missing.swf")});
    Avm1Assembler check;
    TraceCall(check, "holder", "getBytesTotal");
    TraceCall(check, "holder", "getBytesLoaded");
    TracePath(check, "holder._url");
    Play(MainMovie(start, check), Save("main.swf", {}));
    // The failed URL stays the clip's URL.
    const std::string failedUrl = "file://" + (folder_ / "missing.swf").string();
    EXPECT_EQ(Traced(), "-1\n0\n" + failedUrl + "\n");
    Display::MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->failedLoadUrl.has_value());
    EXPECT_EQ(*holder->failedLoadUrl, u"missing.swf");
    EXPECT_TRUE(Warned("AVM1 movie load 'missing.swf' failed"));
}

TEST_F(Avm1HostLoadingTest, BytesThatAreNoMovieFailTheLoad) {
    Save("junk.swf", Bytes(64, 'x'));
    Avm1Assembler start;
    Call(start, "holder", "loadMovie", {std::string("junk.swf")});
    Avm1Assembler check;
    TraceCall(check, "holder", "getBytesTotal");
    Play(MainMovie(start, check), Save("main.swf", {}));
    EXPECT_EQ(Traced(), "-1\n");
    EXPECT_TRUE(Warned("is not SWF, JPEG, PNG or GIF data."));
}

TEST_F(Avm1HostLoadingTest, ScriptUrlsAreNeverLoaded) {
    Avm1Assembler start;
    Call(start, "holder", "loadMovie", {std::string("javascript:alert(1)")});
    start.Push({std::string("vbscript:x"), std::string("holder")});
    start.GetUrl2(0xC0);
    Avm1Assembler check;
    TraceCall(check, "holder", "getBytesTotal");
    Play(MainMovie(start, check), Save("main.swf", {}));
    EXPECT_EQ(Traced(), "-1\n");
    EXPECT_TRUE(Warned("AVM1 request 'javascript:alert(1)' was refused: the URL scheme is not loaded."))
        << ::testing::PrintToString(runtime->diagnostics->IssueLines());
    EXPECT_TRUE(Warned("AVM1 request 'vbscript:x' was refused"));
}

TEST_F(Avm1HostLoadingTest, UnloadMovieEmptiesTheClipAndRaisesUnload) {
    Save("child.swf", ChildMovie("loaded"));
    Avm1Assembler start;
    Call(start, "holder", "loadMovie", {std::string("child.swf")});
    Avm1Assembler check;
    check.Push({std::string("holder")});
    check.Op(Avm1Op::GetVariable);
    check.Push({std::string("onUnload")});
    check.DefineFunction("", {}, [](Avm1Assembler& body) { body.Trace("unloaded"); });
    check.Op(Avm1Op::SetMember);
    Call(check, "holder", "unloadMovie", {});
    Play(MainMovie(start, check), Save("main.swf", {}), 7);
    EXPECT_EQ(Traced(), "loaded\nunloaded\n");
    Display::MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->children.empty());
    EXPECT_EQ(holder->loadedMovieRoot, 0);
    EXPECT_TRUE(holder->contentUnloaded);
    EXPECT_FALSE(runtime->avm1LoadedContent.ContainsKey(holder));
    // The loaded movie's slot is free for the next load.
    ASSERT_GE(runtime->movieContexts.size(), 2u);
    EXPECT_EQ(runtime->movieContexts[1], nullptr);
}

// Unloading or replacing a loaded movie empties its context's mesh and
// texture caches at once: their GPU objects must go while the graphics
// context is known to live, not whenever the collector frees the context.
TEST_F(Avm1HostLoadingTest, UnloadingOrReplacingAMovieEmptiesItsCaches) {
    Save("child.swf", ChildMovie("loaded"));
    Save("other.swf", ChildMovie("other"));
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "unloaded");
        Avm1Assembler start;
        Call(start, "holder", "loadMovie", {std::string("child.swf")});
        Play(MainMovie(start, Avm1Assembler()), Save("main.swf", {}), 1);
        Display::MovieClip* holder = Holder();
        ASSERT_NE(holder, nullptr);
        ASSERT_GE(runtime->movieContexts.size(), 2u);
        Core::SwfMovieContext* child = runtime->movieContexts[1];
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(child->meshCache && child->textureCache);
        GcHeap::Instance().Pin(child);
        std::shared_ptr<Rendering::ShapeMesh> mesh =
            child->meshCache->GetOrBuild(Rendering::SwfMeshCache::ShapeKey(1), [] {
                auto built = std::make_shared<Rendering::ShapeMesh>();
                built->paints.emplace_back();
                return built;
            });
        ASSERT_NE(mesh, nullptr);
        const std::uint16_t surfaceId =
            child->textureCache->RegisterSurface(std::make_shared<Display::SwfBitmapSurface>(2, 2, false, ~0u));
        ASSERT_NE(surfaceId, 0);
        ASSERT_TRUE(child->textureCache->HoldsBitmap(surfaceId));

        if (replace) {
            const std::string other = "file://" + (folder_ / "other.swf").string();
            std::ifstream in(folder_ / "other.swf", std::ios::binary);
            auto bytes = std::make_shared<Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            EXPECT_TRUE(runtime->PlaceAvm1LoadedBytes(holder, bytes, TextEncoding::Utf8ToUtf16(other)));
        } else {
            EXPECT_TRUE(runtime->UnloadAvm1Clip(holder));
        }
        EXPECT_TRUE(mesh->paints.empty());
        std::shared_ptr<Rendering::ShapeMesh> cached;
        child->meshCache->TryGetCached(Rendering::SwfMeshCache::ShapeKey(1), cached);
        EXPECT_EQ(cached, nullptr);
        EXPECT_FALSE(child->textureCache->HoldsBitmap(surfaceId));
        GcHeap::Instance().Unpin(child);
        // The main movie keeps its caches.
        ASSERT_NE(runtime->movieContexts[0], nullptr);
        EXPECT_NE(runtime->movieContexts[0]->meshCache, nullptr);
    }
}

TEST_F(Avm1HostLoadingTest, LoadMovieNumMakesTheLevel) {
    Save("child.swf", ChildMovie("level child"));
    Avm1Assembler start;
    // loadMovieNum("child.swf", 2) as the compiler writes it.
    start.Push({std::string("child.swf"), std::string("_level2")});
    start.GetUrl2(0x00);
    Avm1Assembler check;
    TracePath(check, "_level2.v");
    TracePath(check, "_level2.$version");
    Play(MainMovie(start, check), Save("main.swf", {}));
    const std::vector<std::string> lines = traced;
    ASSERT_EQ(lines.size(), 3u) << Traced();
    EXPECT_EQ(lines[0], "level child");
    EXPECT_EQ(lines[1], "5");
    EXPECT_EQ(lines[2].rfind("LNX ", 0), 0u) << lines[2];
    Display::DisplayObject* const* level = runtime->stage->depthMap.Find(2);
    ASSERT_NE(level, nullptr);
    EXPECT_NE((*level)->AsMovieClip()->loadedMovieRoot, 0);
}

TEST_F(Avm1HostLoadingTest, ReplacingTheRootMovieGivesItsFunctionsTheNewVersion) {
    Save("child.swf", ChildMovie("level zero child", 6));
    Avm1Assembler start;
    // _global.f = function () { trace(String(undefined)); } on the SWF 8 root, then loadMovieNum("child.swf", 0).
    start.Push({std::string("_global")}).Op(Avm1Op::GetVariable).Push({std::string("f")});
    start.DefineFunction(
        "", {}, [](Avm1Assembler& f) { f.Push({Testing::Avm1Undefined{}}).Op(Avm1Op::ToString).Op(Avm1Op::Trace); });
    start.Op(Avm1Op::SetMember);
    start.Push({std::string("child.swf"), std::string("_level0")});
    start.GetUrl2(0x00);
    Play(MainMovie(start, Avm1Assembler()), Save("main.swf", {}));
    ASSERT_EQ(traced.size(), 1u) << Traced();
    EXPECT_EQ(traced[0], "level zero child");
    Avm1Context* context = host->Context();
    EXPECT_EQ(context->rootGeneration, 1);
    EXPECT_EQ(context->RootSwfVersion(), 6);
    Avm1BuiltinSet* set = context->BuiltinSetForVersion(8);
    ASSERT_NE(set, nullptr);
    auto* f = dynamic_cast<Avm1Function*>(set->global->GetMember(u"f", context).AsObject());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->rootGeneration, 0);
    // Defined in SWF 8 code on the root it replaced, it now writes undefined as SWF 6 does.
    traced.clear();
    f->InvokeAsScriptFrame(context, Avm1Value(), {});
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0], "");
}

TEST_F(Avm1HostLoadingTest, AnImageLoadShowsABitmapOfItsSize) {
    ImageTestCodecs::PngSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.colourType = 6;
    spec.samples.assign(3 * 2 * 4, 0xFF);
    const Bytes png = ImageTestCodecs::EncodePng(spec);
    Save("pic.png", png);
    Avm1Assembler start;
    Call(start, "holder", "loadMovie", {std::string("pic.png")});
    Avm1Assembler check;
    TraceCall(check, "holder", "getBytesTotal");
    TracePath(check, "holder._width");
    Play(MainMovie(start, check), Save("main.swf", {}));
    EXPECT_EQ(Traced(), std::to_string(png.size()) + "\n3\n");
    Display::MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(runtime->HasAvm1LoadedImage(holder));
    ASSERT_EQ(holder->children.size(), 1u);
    EXPECT_NE(dynamic_cast<Display::BitmapObject*>(holder->children[0]), nullptr);
}

TEST_F(Avm1HostLoadingTest, LoadVariablesStoresThePairsAndRaisesData) {
    const std::string text = "name=Ann+Lee&score=%34%32";
    Save("vars.txt", Bytes(text.begin(), text.end()));
    Avm1Assembler start;
    // holder.onData = function() { trace("data event"); }
    start.Push({std::string("holder")});
    start.Op(Avm1Op::GetVariable);
    start.Push({std::string("onData")});
    start.DefineFunction("", {}, [](Avm1Assembler& body) { body.Trace("data event"); });
    start.Op(Avm1Op::SetMember);
    // loadVariables("vars.txt", "holder") as the compiler writes it.
    start.Push({std::string("vars.txt"), std::string("holder")});
    start.GetUrl2(0xC0);
    Avm1Assembler check;
    TracePath(check, "holder.name");
    TracePath(check, "holder.score");
    Play(MainMovie(start, check), Save("main.swf", {}));
    EXPECT_EQ(Traced(), "data event\nAnn Lee\n42\n");
}

TEST_F(Avm1HostLoadingTest, LoadsSendTheClipsVariablesByTheScriptsMethod) {
    LoopbackHttpServerHolder server;
    Avm1Assembler start;
    start.SetVariable("holder.a", Avm1Int{1});
    start.SetVariable("holder.b", std::string("x y"));
    Call(start, "holder", "loadVariables", {std::string("vars.txt?k=1"), std::string("GET")});
    TracePath(start, "holder.b");
    start.Push({std::string("GET"), Avm1Int{1}, std::string("holder")});
    start.Op(Avm1Op::GetVariable);
    start.Push({std::string("meth")});
    start.Op(Avm1Op::CallMethod);
    start.Op(Avm1Op::Trace);
    Avm1Assembler check;
    TracePath(check, "holder.name");
    Play(MainMovie(start, check), server.server->Url("/main.swf"), 5);
    EXPECT_EQ(Traced(), "x y\n1\nserved\n");
    EXPECT_EQ(TextEncoding::Utf16ToUtf8(Avm1MovieLoading::EncodeVariablesForSend(
                  host->Context()->WrapDisplayObject(Holder()), host->Context())),
              "name=served&b=x+y&a=1");
    const std::vector<PlatformTests::LoopbackRequest> requests = server.server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/vars.txt?k=1&b=x+y&a=1");
}

TEST_F(Avm1HostLoadingTest, PostSendsTheVariablesAsAFormBody) {
    LoopbackHttpServerHolder server;
    Avm1Assembler start;
    start.SetVariable("holder.a", Avm1Int{1});
    start.SetVariable("holder.__hidden", Avm1Int{2});
    start.SetVariable("holder.b", std::string("\xC3\xA9"));
    Call(start, "holder", "loadVariables", {std::string("vars.txt"), std::string("post")});
    Avm1Assembler check;
    TracePath(check, "holder.name");
    Play(MainMovie(start, check), server.server->Url("/main.swf"), 5);
    EXPECT_EQ(Traced(), "served\n");
    const std::vector<PlatformTests::LoopbackRequest> requests = server.server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/vars.txt");
    EXPECT_EQ(requests[0].body, "b=%C3%A9&a=1");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(Avm1HostLoadingTest, ARemoteMovieLoadsOverHttpButNotFromLocalFiles) {
    const std::string local = Save("child.swf", ChildMovie("local child"));
    LoopbackHttpServerHolder server;
    Avm1Assembler start;
    Call(start, "holder", "loadMovie", {std::string("child.swf")});
    start.Push({local, std::string("_level3")});
    start.GetUrl2(0x00);
    start.Push({std::string("System")});
    start.Op(Avm1Op::GetVariable);
    start.Push({std::string("security")});
    start.Op(Avm1Op::GetMember);
    start.Push({std::string("sandboxType")});
    start.Op(Avm1Op::GetMember);
    start.Op(Avm1Op::Trace);
    Avm1Assembler check;
    TracePath(check, "holder._url");
    Play(MainMovie(start, check), server.server->Url("/main.swf"), 5);
    EXPECT_EQ(Traced(), "remote\nserved child\n" + server.server->Url("/child.swf") + "\n");
    EXPECT_TRUE(Warned("a remote movie cannot read local files"));
    Display::DisplayObject* const* level = runtime->stage->depthMap.Find(3);
    // The level was made for the load, but nothing arrived in it.
    if (level != nullptr) {
        EXPECT_TRUE((*level)->AsMovieClip()->children.empty());
    }
}

TEST_F(Avm1HostLoadingTest, TheStickQueryAnswersTheStrongestStickOfAnIndex) {
    Avm1Assembler start;
    for (int index : {2, 0, 3}) {
        // trace(ExternalInterface.call("Veltrane.stick", index))
        start.Push({Avm1Int{index}, std::string("Veltrane.stick"), Avm1Int{2}, std::string("flash")});
        start.Op(Avm1Op::GetVariable);
        start.Push({std::string("external")});
        start.Op(Avm1Op::GetMember);
        start.Push({std::string("ExternalInterface")});
        start.Op(Avm1Op::GetMember);
        start.Push({std::string("call")});
        start.Op(Avm1Op::CallMethod);
        start.Push({std::string("r")});
        start.Op(Avm1Op::StackSwap);
        start.Op(Avm1Op::SetVariable);
        TracePath(start, "r.x");
        TracePath(start, "r.y");
    }
    runtime->movieUrl = u"file:///games/main.swf";
    Load(MainMovie(start, Avm1Assembler()));
    ASSERT_NE(runtime->movieInput, nullptr);
    int owner = 0;
    runtime->movieInput->SetOwnerStick(&owner, 2, Types::Vector2{0.25f, 0.5f});
    runtime->movieInput->SetOwnerStick(&traced, 2, Types::Vector2{0.5f, -0.75f});
    Frame();
    EXPECT_EQ(Traced(), "0.5\n-0.75\nundefined\nundefined\nundefined\nundefined\n");
}

TEST_F(Avm1HostLoadingTest, PrintUrlsPrintOnlyATargetThatExists) {
    int printed = 0;
    runtime->printStage = [&printed] {
        ++printed;
        return true;
    };
    Avm1Assembler start;
    start.GetUrl("print:", "holder");
    start.GetUrl("printasbitmap:", "nothing");
    Avm1Assembler check;
    Play(MainMovie(start, check, true), Save("main.swf", {}), 1);
    EXPECT_EQ(printed, 1);
    // The clip's library symbol, for registered classes.
    ASSERT_TRUE(host->Context()->clipExportName);
    EXPECT_EQ(host->Context()->clipExportName(Holder()), std::optional<std::u16string>(u"holderSymbol"));
    EXPECT_EQ(host->Context()->clipExportName(runtime->rootClip), std::nullopt);
}

TEST_F(Avm1HostLoadingTest, LocalReadsResolveAgainstTheClipAndNeedAFileUrl) {
    Save("sound.mp3", Bytes{1, 2, 3});
    Play(MainMovie(Avm1Assembler(), Avm1Assembler()), Save("main.swf", {}), 1);
    std::shared_ptr<std::vector<uint8_t>> bytes = runtime->ReadAvm1LocalBytes(u"sound.mp3", Holder());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(runtime->ReadAvm1LocalBytes(u"none.mp3", Holder()), nullptr);
    EXPECT_EQ(runtime->ReadAvm1LocalBytes(u"http://example.com/sound.mp3", Holder()), nullptr);
    runtime->avm1LocalReads = false;
    EXPECT_EQ(runtime->ReadAvm1LocalBytes(u"sound.mp3", Holder()), nullptr);
}

TEST_F(Avm1HostLoadingTest, ARemoteMovieNeverReadsLocalFiles) {
    Save("sound.mp3", Bytes{1, 2, 3});
    const std::u16string local = TextEncoding::Utf8ToUtf16("file://" + (folder_ / "sound.mp3").string());
    Play(MainMovie(Avm1Assembler(), Avm1Assembler()), "http://127.0.0.1:9/main.swf", 1);
    EXPECT_EQ(runtime->ReadAvm1LocalBytes(local, Holder()), nullptr);
    EXPECT_EQ(runtime->ReadAvm1LocalBytes(local, nullptr), nullptr);
}

// --- Runtime slots without a movie of their own ---

TEST(Avm1LoadingSlots, LoadableDataAndUrlsAndSandbox) {
    using Data = Core::SwfRuntime::Data;
    auto bytes = [](std::string text) { return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()); };
    Bytes swf = ChildMovie("x");
    auto padded = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{'j', 'u', 'n', 'k'});
    padded->insert(padded->end(), swf.begin(), swf.end());
    EXPECT_TRUE(Core::SwfRuntime::IsAvm1LoadableData(padded));
    EXPECT_TRUE(Core::SwfRuntime::IsAvm1LoadableData(bytes("\xFF\xD8\xFF\xE0")));
    EXPECT_FALSE(Core::SwfRuntime::IsAvm1LoadableData(bytes("FW")));
    EXPECT_FALSE(Core::SwfRuntime::IsAvm1LoadableData(Data()));
    EXPECT_TRUE(Core::SwfRuntime::IsHttpUrl(u"HTTPS://example.com/a.swf"));
    EXPECT_FALSE(Core::SwfRuntime::IsHttpUrl(u"file:///a.swf"));
}

TEST_F(Avm1HostLoadingTest, ClipUrlsFallBackAndTheRootIsNeverUnloaded) {
    Avm1Assembler start;
    Avm1Assembler check;
    Play(MainMovie(start, check), "https://example.com/games/main.swf", 1);
    Display::MovieClip* holder = Holder();
    ASSERT_NE(holder, nullptr);
    runtime->SetAvm1ClipUrl(holder, std::u16string(u"b/c.swf"));
    EXPECT_EQ(runtime->GetAvm1ClipUrl(holder), u"https://example.com/games/b/c.swf");
    runtime->SetAvm1ClipUrl(holder, std::u16string());
    EXPECT_EQ(runtime->GetAvm1ClipUrl(holder), u"https://example.com/games/main.swf");
    EXPECT_EQ(runtime->GetAvm1SandboxType(holder), Core::SwfSandboxType::Remote);
    EXPECT_FALSE(runtime->UnloadAvm1Clip(runtime->rootClip));
    // A clip never loaded into is emptied and told so.
    EXPECT_TRUE(runtime->UnloadAvm1Clip(holder));
    // Bytes of neither kind leave the clip as it was.
    const std::int32_t before = holder->movieId;
    EXPECT_FALSE(runtime->PlaceAvm1LoadedBytes(holder, std::make_shared<std::vector<uint8_t>>(40, 'q'), u"q.bin"));
    EXPECT_EQ(holder->movieId, before);
    EXPECT_EQ(holder->loadedMovieRoot, 0);
}

TEST(Avm1LoadingHelpers, LevelNamesQueriesAndSentVariables) {
    using Avm1MovieLoading::ParseLevelName;
    const std::vector<std::pair<std::u16string, int32_t>> levels = {
        {u"_level", 0},   {u"_level12", 12}, {u"_level 3", 3}, {u"_level3.7", 3},
        {u"_levelx", -1}, {u"_leve", -1},    {u"_Level2", -1}};
    for (const auto& [name, level] : levels) EXPECT_EQ(ParseLevelName(name), level) << TextEncoding::Utf16ToUtf8(name);
    EXPECT_LT(ParseLevelName(u"_level-2"), 0);
    EXPECT_LT(ParseLevelName(u"_level1e20"), 0);
    EXPECT_EQ(Avm1MovieLoading::AppendQuery(u"a.txt", u"x=1"), u"a.txt?x=1");
    EXPECT_EQ(Avm1MovieLoading::AppendQuery(u"a.txt?k=2", u"x=1"), u"a.txt?k=2&x=1");
    EXPECT_EQ(Avm1MovieLoading::AppendQuery(u"a.txt", u""), u"a.txt");
}

// python3's http.server on 127.0.0.1 serving |folder|, started for one test
// and stopped with it; Port() is 0 when it could not start.
class PythonHttpServer {
public:
    explicit PythonHttpServer(const fs::path& folder) {
        // A free port: the kernel picks one for a socket that is closed again.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (probe >= 0) ::close(probe);
            return;
        }
        ::close(probe);
        const std::string port = std::to_string(ntohs(address.sin_port));
        const std::string directory = folder.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execlp("python3", "python3", "-m", "http.server", port.c_str(), "--bind", "127.0.0.1", "--directory",
                     directory.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) return;
        // Ready once it accepts a connection (at most 10 s).
        for (int wait = 0; wait < 1000; ++wait) {
            const int client = ::socket(AF_INET, SOCK_STREAM, 0);
            const bool up = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(client);
            if (up) {
                port_ = ntohs(address.sin_port);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~PythonHttpServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;
    uint16_t Port() const { return port_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

TEST_F(Avm1HostLoadingTest, StyleSheetLoadReadsTheFileOverHttp) {
    std::ofstream(folder_ / "style.css") << "p { color: #FF0000; }\n";
    PythonHttpServer server(folder_);
    ASSERT_NE(server.Port(), 0) << "python3 http.server did not start";
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/style.css";
    // s = new TextField.StyleSheet(); s.onLoad = function(ok) {...}; trace(s.load(url));
    Avm1Assembler as;
    as.Push({std::string("s"), Avm1Int{0}, std::string("TextField")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("StyleSheet")}).Op(Avm1Op::NewMethod).Op(Avm1Op::SetVariable);
    as.Push({std::string("s")}).Op(Avm1Op::GetVariable).Push({std::string("onLoad")});
    as.DefineFunction("", {"ok"}, [](Avm1Assembler& body) {
        body.Push({std::string("loaded "), std::string("ok")}).Op(Avm1Op::GetVariable).Op(Avm1Op::Add2);
        body.Op(Avm1Op::Trace);
        body.Push({std::string("p"), Avm1Int{1}, std::string("s")}).Op(Avm1Op::GetVariable);
        body.Push({std::string("getStyle")}).Op(Avm1Op::CallMethod).Push({std::string("color")});
        body.Op(Avm1Op::GetMember).Op(Avm1Op::Trace);
    });
    as.Op(Avm1Op::SetMember);
    as.Push({url, Avm1Int{1}, std::string("s")}).Op(Avm1Op::GetVariable);
    as.Push({std::string("load")}).Op(Avm1Op::CallMethod).Op(Avm1Op::Trace);
    as.Op(Avm1Op::Stop);
    SwfWriter writer(8, SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DoAction(as.Build()).ShowFrame();
    runtime->movieUrl = TextEncoding::Utf8ToUtf16(Save("movie.swf", {}));
    Load(writer.Build());
    Frame();
    for (int wait = 0; wait < 1000 && traced.size() < 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runtime->RunNetworkResults();
        host->Context()->DrainAsyncCallbacks();
    }
    EXPECT_EQ(Traced(), "true\nloaded true\n#FF0000\n");
}

}  // namespace
}  // namespace Veltrane::Avm1
