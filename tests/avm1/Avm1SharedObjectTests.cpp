#include <fstream>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1SharedObject.h"
#include "base/AppServices.h"
#include "base/SwfDiagnostics.h"
#include "net/Uri.h"
#include "os/SharedObjectStore.h"
#include "platform/XdgFolders.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/support/EnvironmentScope.h"

namespace Veltrane::Avm1 {
namespace {

using Avm1Testing::Narrow;
using Avm1Testing::Str;
namespace fs = std::filesystem;

class Avm1SharedObjectTest : public Avm1Testing::ScriptTest {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("veltrane-avm1-so-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        savedData_ = AppServices::PersistentDataPath;
        environment_.Set("XDG_DATA_HOME", (root_ / "xdg").c_str());
        AppServices::PersistentDataPath = Platform::XdgFolders::DataHome();
        diagnostics_ = std::make_shared<Core::SwfDiagnostics>();
    }
    void TearDown() override {
        Script::SharedObjectStore::WaitForPendingSaves();
        AppServices::PersistentDataPath = savedData_;
        fs::remove_all(root_);
        Avm1RuntimeBuiltins::sharedObjectNativeEntries = nullptr;
        ScriptTest::TearDown();
    }
    // A context whose movie came from `url`, with SharedObject over `storage`.
    Avm1Context* Movie(const std::u16string& url, const std::string& storage = "", int version = 8) {
        Avm1Context* context = Context(version);
        context->SetObjectPrototype(Avm1Object::Create());
        context->SetFunctionPrototype(Avm1Object::Create());
        context->clipUrl = [url](Display::MovieClip*) { return std::optional<std::u16string>(url); };
        context->warn = [this](const char*, const std::string& message) { warnings_.push_back(message); };
        Avm1RuntimeBuiltins::InstallSharedObject(context, diagnostics_, storage);
        return context;
    }
    Avm1Value Static(Avm1Context* context, const char* name, std::vector<Avm1Value> arguments) {
        Avm1Object* constructor = context->GetGlobal()->GetMember(u"SharedObject", context).AsObject();
        auto* function = dynamic_cast<Avm1Function*>(constructor->GetMember(Str(name), context).AsObject());
        EXPECT_NE(function, nullptr) << name;
        return function->InvokeAsScriptFrame(context, Avm1Value(), arguments);
    }
    Avm1Object* GetLocal(Avm1Context* context, std::vector<Avm1Value> arguments) {
        return Static(context, "getLocal", std::move(arguments)).AsObject();
    }
    Avm1Value Call(Avm1Context* context, Avm1Object* object, const char* name) {
        auto* function = dynamic_cast<Avm1Function*>(object->GetMember(Str(name), context).AsObject());
        EXPECT_NE(function, nullptr) << name;
        return function->InvokeAsScriptFrame(context, Avm1Value::Object(object), {});
    }
    static Avm1Object* Data(Avm1Context* context, Avm1Object* so) { return so->GetMember(u"data", context).AsObject(); }
    static Avm1Value S(const char16_t* text) { return Avm1Value::FromString(text); }
    static Avm1Value N(double x) { return Avm1Value::Number(x); }
    std::string Key(Avm1Context* context, std::vector<Avm1Value> arguments) {
        std::u16string key, name;
        std::string legacy;
        if (!Avm1RuntimeBuiltins::ResolveLocalSharedObject(context, arguments, key, legacy, name)) return "(refused)";
        return Narrow(key);
    }
    std::string Storage() const { return (root_ / "saves").string(); }

    fs::path root_;
    std::string savedData_;
    Testing::EnvironmentScope environment_;
    std::shared_ptr<Core::SwfDiagnostics> diagnostics_;
    std::vector<std::string> warnings_;
};

TEST_F(Avm1SharedObjectTest, KeysFromMovieUrlLocalPathAndName) {
    Avm1Context* web = Movie(u"http://Example.COM/games/pack/game.swf");
    struct Case {
        std::vector<Avm1Value> arguments;
        const char* key;
    };
    const std::vector<Case> cases = {
        {{S(u"save")}, "example.com/games/pack/game.swf/save"},
        {{S(u"save"), S(u"/games/")}, "example.com/games/save"},
        {{S(u"save"), S(u"games")}, "example.com/games/save"},
        {{S(u"save"), S(u"/")}, "example.com//save"},
        {{S(u"save"), S(u"/gam")}, "(refused)"},
        {{S(u"save"), S(u"/games/pack/game.swf/x")}, "(refused)"},
        {{S(u"a/b")}, "example.com/games/pack/game.swf/#a/b"},
        {{S(u"a/../b")}, "(refused)"},
        {{S(u".hidden")}, "(refused)"},
        {{S(u"Save")}, "example.com/games/pack/game.swf/Save"},
        {{S(u"x!_-y.z\u00e9")}, "example.com/games/pack/game.swf/x!_-y.z?"},
        {{S(u"s"), S(u"/games/"), Avm1Value::Boolean(true)}, "(refused)"},
        {{S(u"s"), S(u"/games/"), N(1)}, "example.com/games/s"},
        {{S(u"s"), S(u"/games/"), S(u"yes")}, "example.com/games/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(web, c.arguments), c.key) << Narrow(Avm1Value::AsString(c.arguments[0]));
    for (const char16_t* refused : {u"a b", u"a#b", u"a%b", u"a&b", u"a:b", u"a\\b", u"a~b", u"a?b"}) {
        EXPECT_EQ(Key(web, {S(refused)}), "(refused)");
    }
    EXPECT_EQ(warnings_, (std::vector<std::string>{"SharedObject.getLocal localPath is outside the movie path.",
                                                   "SharedObject.getLocal localPath is outside the movie path.",
                                                   "SharedObject.getLocal rejected secure storage for a non-HTTPS "
                                                   "movie."}));
    EXPECT_EQ(Key(Movie(u"https://host/x.swf"), {S(u"s"), Avm1Value(), Avm1Value::Boolean(true)}), "host/x.swf/s");
    EXPECT_EQ(Key(Movie(u"file:///C:/Games/x.swf"), {S(u"save")}), "localhost/Games/x.swf/save");
    EXPECT_EQ(Key(Movie(u"C:\\Games\\x.swf"), {S(u"save")}), "localhost/Games/x.swf/save");
    EXPECT_EQ(Key(Movie(u"http://h/.secret/x.swf"), {S(u"save")}), "(refused)");
    EXPECT_EQ(Key(Movie(u"http://h/.secret/x.swf"), {S(u"save"), S(u"/")}), "h//save");
    // Without arguments the name is the text of undefined.
    EXPECT_EQ(Key(Movie(u"http://h/x.swf", "", 6), {}), "h/x.swf/");
    EXPECT_EQ(Key(Movie(u"http://h/x.swf", "", 7), {}), "h/x.swf/undefined");
    const std::string legacy = Avm1RuntimeBuiltins::MakeLegacyStorageName(u"h/x.swf/save");
    EXPECT_EQ(legacy.size(), 69u);
    EXPECT_EQ(legacy.rfind("avm1_", 0), 0u);
    EXPECT_EQ(legacy.find_first_not_of("0123456789abcdef", 5), std::string::npos);
}

TEST_F(Avm1SharedObjectTest, DataWrittenByOneRunIsReadByTheNext) {
    Avm1Context* first = Movie(u"http://h/game.swf");
    Avm1Object* so = GetLocal(first, {S(u"save")});
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(GetLocal(first, {S(u"save"), S(u"game.swf")}), so);
    EXPECT_NE(GetLocal(first, {S(u"SAVE")}), so);
    EXPECT_TRUE(Call(first, so, "flush")._number);
    Script::SharedObjectStore::WaitForPendingSaves();
    const fs::path file = fs::path(Platform::XdgFolders::DataHome()) / "Veltrane/SharedObjects/h/game.swf/save.sol";
    EXPECT_FALSE(fs::exists(file));
    Avm1Object* data = Data(first, so);
    data->SetMember(u"x", N(1), first);
    Avm1Array* list = first->CreateArray(0);
    list->Push(S(u"a"));
    list->Push(Avm1Value::Null());
    data->SetMember(u"list", Avm1Value::Object(list), first);
    data->SetMember(u"f", Avm1Value::Object(Avm1Testing::Returns(N(1))), first);
    EXPECT_TRUE(Call(first, so, "flush")._number);
    Script::SharedObjectStore::WaitForPendingSaves();
    EXPECT_TRUE(fs::exists(file));

    Avm1Context* second = Movie(u"http://h/game.swf");
    Avm1Object* again = Data(second, GetLocal(second, {S(u"save")}));
    EXPECT_EQ(again->GetMember(u"x", second)._number, 1);
    auto* array = dynamic_cast<Avm1Array*>(again->GetMember(u"list", second).AsObject());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetLength(second), 2);
    EXPECT_TRUE(array->GetElement(1).IsNull());
    EXPECT_TRUE(again->HasOwnMember(u"f", second));
    EXPECT_TRUE(again->GetMember(u"f", second).IsUndefined());
}

TEST_F(Avm1SharedObjectTest, AnEmptiedSaveDoesNotComeBack) {
    Avm1Context* first = Movie(u"http://h/game.swf", Storage());
    Avm1Object* so = GetLocal(first, {S(u"save")});
    Data(first, so)->SetMember(u"x", N(1), first);
    EXPECT_TRUE(Call(first, so, "flush")._number);
    Data(first, so)->DeleteMember(u"x", first);
    EXPECT_TRUE(Call(first, so, "flush")._number);
    Avm1Context* second = Movie(u"http://h/game.swf", Storage());
    EXPECT_TRUE(Data(second, GetLocal(second, {S(u"save")}))->GetEnumerableNames(second).empty());

    // clear removes the file at once; data replaced by a number writes nothing.
    Avm1Object* other = GetLocal(first, {S(u"other")});
    Data(first, other)->SetMember(u"y", N(2), first);
    Call(first, other, "flush");
    Call(first, other, "clear");
    EXPECT_TRUE(Data(first, other)->GetEnumerableNames(first).empty());
    other->SetMember(u"data", N(5), first);
    EXPECT_TRUE(Call(first, other, "flush")._number);
    Script::SharedObjectStore::WaitForPendingSaves();
    EXPECT_FALSE(fs::exists(root_ / "saves/h/game.swf/other.sol"));
}

TEST_F(Avm1SharedObjectTest, ConversionDepthAndQuota) {
    Avm1Context* context = Movie(u"http://h/game.swf", Storage());
    Avm1Object* so = GetLocal(context, {S(u"deep")});
    auto chain = [context](Avm1Object* data, int levels) {
        Avm1Object* walk = data;
        for (int i = 0; i < levels; ++i) {
            Avm1Object* inner = Avm1Object::Create();
            walk->SetMember(u"n", Avm1Value::Object(inner), context);
            walk = inner;
        }
        walk->SetMember(u"v", N(7), context);
    };
    auto readBack = [&](int levels) {
        Avm1Context* next = Movie(u"http://h/game.swf", Storage());
        Avm1Object* walk = Data(next, GetLocal(next, {S(u"deep")}));
        for (int i = 0; i < levels && walk != nullptr; ++i) walk = walk->GetMember(u"n", next).AsObject();
        return walk == nullptr ? Avm1Value() : walk->GetMember(u"v", next);
    };
    chain(Data(context, so), 31);
    EXPECT_TRUE(Call(context, so, "flush")._number);
    EXPECT_EQ(readBack(31)._number, 7);
    chain(Data(context, so), 32);
    EXPECT_TRUE(Call(context, so, "flush")._number);
    EXPECT_TRUE(readBack(32).IsUndefined());

    // A shared sub-object at every level doubles the tree per level: the
    // conversion stops at the quota instead of building 2^40 nodes.
    Avm1Object* dag = GetLocal(context, {S(u"dag")});
    Avm1Object* shared = Avm1Object::Create();
    shared->SetMember(u"s", S(u"leaf"), context);
    for (int i = 0; i < 40; ++i) {
        Avm1Object* level = Avm1Object::Create();
        level->SetMember(u"a", Avm1Value::Object(shared), context);
        level->SetMember(u"b", Avm1Value::Object(shared), context);
        shared = level;
    }
    Data(context, dag)->SetMember(u"root", Avm1Value::Object(shared), context);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Call(context, dag, "flush")._number);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(diagnostics_->FormatReport().find("SharedObject 'h/game.swf/dag' exceeds the 1048576 byte"),
              std::string::npos);

    // Close to the quota but within it: 700,000 nulls encode to about 700 KB.
    Avm1Object* nulls = GetLocal(context, {S(u"nulls")});
    Avm1Array* many = context->CreateArray(0);
    for (int i = 0; i < 700000; ++i) many->Push(Avm1Value::Null());
    Data(context, nulls)->SetMember(u"a", Avm1Value::Object(many), context);
    EXPECT_TRUE(Call(context, nulls, "flush")._number);

    // A script-set array length near 2^31 with no elements is bounded too.
    Avm1Object* sparse = GetLocal(context, {S(u"sparse")});
    Avm1Array* array = context->CreateArray(0);
    array->SetElement(2147483646, context, N(1));
    Data(context, sparse)->SetMember(u"a", Avm1Value::Object(array), context);
    EXPECT_FALSE(Call(context, sparse, "flush")._number);
}

TEST_F(Avm1SharedObjectTest, SizeRemoteObjectsAndClassMembers) {
    Avm1Context* context = Movie(u"http://h/game.swf", Storage());
    Avm1Object* so = GetLocal(context, {S(u"games/save"), S(u"/")});
    EXPECT_EQ(Call(context, so, "getSize")._number, 0);
    Data(context, so)->SetMember(u"a", N(1), context);
    EXPECT_EQ(Call(context, so, "getSize")._number, 39);

    Avm1Object* remote = Static(context, "getRemote", {S(u"r"), S(u"rtmp://x")}).AsObject();
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(Static(context, "getRemote", {S(u"r"), S(u"rtmp://x")}).AsObject(), remote);
    EXPECT_NE(Static(context, "getRemote", {S(u"r"), S(u"rtmp://y")}).AsObject(), remote);
    for (const char* method : {"flush", "getSize", "clear"}) EXPECT_TRUE(Call(context, remote, method).IsUndefined());
    EXPECT_FALSE(Call(context, so, "connect")._number);
    EXPECT_FALSE(Call(context, so, "setFps")._number);
    EXPECT_EQ(Static(context, "deleteAll", {})._number, 0);
    EXPECT_EQ(Static(context, "deleteAll", {})._number, 0);
    EXPECT_EQ(warnings_.size(), 2u);

    EXPECT_EQ(Static(Movie(u"http://h/game.swf", ""), "getDiskUsage", {})._number, 0);
    EXPECT_EQ(Static(Movie(u"http://h/game.swf", (root_ / "missing").string()), "getDiskUsage", {})._number, 0);
    fs::create_directories(root_ / "saves/x");
    std::ofstream(root_ / "saves/x/a.bin") << "12345";
    std::ofstream(root_ / "saves/b.txt") << "123";
    EXPECT_EQ(Static(context, "getDiskUsage", {})._number, 8);
}

TEST_F(Avm1SharedObjectTest, SaveAllWritesEveryObjectPastAFailingOne) {
    Avm1Context* context = Movie(u"http://h/game.swf", Storage());
    Avm1Object* failing = GetLocal(context, {S(u"a")});
    Avm1Object* fine = GetLocal(context, {S(u"b")});
    Data(context, failing)
        ->DefineNativeAccessor(
            u"bad", [](Avm1Object*) -> Avm1Value { throw std::runtime_error("getter failed"); }, nullptr, context);
    Data(context, fine)->SetMember(u"ok", N(3), context);
    context->RunFlushHandlers();
    Script::SharedObjectStore::WaitForPendingSaves();
    EXPECT_TRUE(fs::exists(root_ / "saves/h/game.swf/b.sol"));
    EXPECT_EQ(warnings_, (std::vector<std::string>{"The game's SharedObjects could not be saved: getter failed"}));
    // Shutdown saves once more; nothing changed, so nothing is rewritten.
    fs::remove(root_ / "saves/h/game.swf/b.sol");
    context->Shutdown();
    Script::SharedObjectStore::WaitForPendingSaves();
    EXPECT_FALSE(fs::exists(root_ / "saves/h/game.swf/b.sol"));
}

TEST_F(Avm1SharedObjectTest, NativeFindAndAttach) {
    Avm1NativeMethod find, attach;
    Avm1RuntimeBuiltins::sharedObjectNativeEntries = [&](Avm1Context*, Avm1Function*, Avm1Object*, Avm1NativeMethod f,
                                                         Avm1NativeMethod a, GcObject*) {
        find = std::move(f);
        attach = std::move(a);
    };
    Avm1Context* context = Movie(u"http://h/game.swf", Storage());
    ASSERT_TRUE(find && attach);
    EXPECT_TRUE(find(context, Avm1Value(), {S(u"k")}).IsNull());
    Avm1Object* made = GetLocal(context, {S(u"k")});
    EXPECT_EQ(find(context, Avm1Value(), {S(u"k")}).AsObject(), made);
    EXPECT_FALSE(attach(context, Avm1Value(), {N(1), S(u"k")})._number);
    Avm1Object* target = Keep(Avm1Object::Create());
    EXPECT_TRUE(attach(context, Avm1Value(), {Avm1Value::Object(target), S(u"k")})._number);
    EXPECT_NE(target->GetMember(u"data", context).AsObject(), nullptr);
    EXPECT_EQ(find(context, Avm1Value(), {S(u"k")}).AsObject(), made);
}

}  // namespace
}  // namespace Veltrane::Avm1
