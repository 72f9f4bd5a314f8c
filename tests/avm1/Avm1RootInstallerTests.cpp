#include <algorithm>
#include <stdexcept>

#include "avm1/Avm1DeviceBuiltins.h"
#include "avm1/Avm1Key.h"
#include "avm1/Avm1RootInstaller.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Avm1Testing::Narrow;
using Avm1Testing::Str;

class NoKeys final : public Avm1KeyInput {
public:
    bool IsKeyDown(int32_t) const override { return false; }
    bool IsKeyToggled(int32_t) const override { return false; }
    int32_t LastKeyCode() const override { return 0; }
    int32_t LastCharCode() const override { return 0; }
    void MarkKeyPolled(int32_t) override {}
    bool IsMouseVisible() const override { return true; }
    void SetMouseVisible(bool) override {}
};

// What the slots saw, in order: the step and whether Date, setInterval and
// Key existed on _global at that moment.
std::vector<std::string> steps;

void Record(Avm1Context* context, const char* step) {
    Avm1Object* global = context->GetGlobal();
    std::string entry = step;
    for (const char16_t* name : {u"Date", u"setInterval", u"textRenderer", u"Key", u"SharedObject"}) {
        if (!global->GetMember(name, context).IsUndefined()) entry += " " + Narrow(name);
    }
    steps.push_back(entry);
}

class Avm1RootInstallerTest : public Avm1Testing::ScriptTest {
protected:
    // The root installer alone: other tests may have connected every group.
    void SetUp() override {
        ScriptTest::SetUp();
        Avm1RootInstaller::slots = {};
    }
    void TearDown() override {
        Avm1RootInstaller::slots = {};
        steps.clear();
        ScriptTest::TearDown();
    }
    Avm1Context* Attached(int version) {
        Avm1Context* context = Context(version);
        Avm1RuntimeServices services;
        services.input = &keys_;
        Avm1RootInstaller::Attach(context, services);
        return context;
    }
    static Avm1Value Member(Avm1Object* object, const char* path, Avm1Context* context) {
        Avm1Value value = Avm1Value::Object(object);
        std::string rest = path;
        while (!rest.empty()) {
            const std::size_t dot = rest.find('.');
            const std::string name = rest.substr(0, dot);
            rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
            if (value.AsObject() == nullptr) return Avm1Value();
            value = value.AsObject()->GetMember(Str(name.c_str()), context);
        }
        return value;
    }
    static Avm1Value Call(Avm1Context* context, const Avm1Value& self, const Avm1Value& method,
                          std::vector<Avm1Value> arguments = {}) {
        auto* function = dynamic_cast<Avm1Function*>(method.AsObject());
        EXPECT_NE(function, nullptr);
        return function == nullptr ? Avm1Value() : function->InvokeAsScriptFrame(context, self, arguments);
    }

    NoKeys keys_;
};

TEST_F(Avm1RootInstallerTest, OneSetWithEveryGlobalAndThePrototypeChain) {
    Avm1Context* context = Attached(6);
    ASSERT_EQ(context->AllBuiltinSets().size(), 1u);
    Avm1Object* global = context->GetGlobal();
    EXPECT_TRUE(global->GetMember(u"o", context).IsNull());
    Avm1Object* objectPrototype = context->GetObjectPrototype();
    EXPECT_EQ(objectPrototype->prototype, nullptr);
    for (Avm1Object* prototype :
         {context->GetFunctionPrototype(), context->GetArrayPrototype(), context->GetStringPrototype(),
          context->GetNumberPrototype(), context->GetBooleanPrototype(), context->GetMovieClipPrototype(),
          context->GetButtonPrototype(), context->GetTextFieldPrototype()}) {
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(prototype->prototype, objectPrototype);
    }
    for (const char* name : {"Date", "setInterval", "setTimeout", "clearInterval", "clearTimeout", "Key", "Mouse",
                             "SharedObject", "textRenderer", "flash.text.TextRenderer", "flash.automation.StageCapture",
                             "AssetCache", "showRedrawRegions", "Math", "Number", "String", "Array"}) {
        EXPECT_TRUE(Member(global, name, context).IsObject()) << name;
    }
    Avm1Object* date = Member(global, "Date", context).AsObject();
    EXPECT_EQ(Member(date, "prototype.constructor", context).AsObject(), date);
    // Constructor links: every global class function answers Function.
    EXPECT_EQ(Member(date, "constructor", context).AsObject(), Member(global, "Function", context).AsObject());
}

TEST_F(Avm1RootInstallerTest, TheOtherVersionClassGetsItsOwnSet) {
    Avm1Context* context = Attached(6);
    Avm1BuiltinSet* swf6 = context->BuiltinSetForVersion(6);
    Avm1BuiltinSet* swf8 = context->BuiltinSetForVersion(8);
    ASSERT_NE(swf6, swf8);
    EXPECT_EQ(context->AllBuiltinSets().size(), 2u);
    const Avm1Value key6 = swf6->global->GetMember(u"Key", nullptr);
    const Avm1Value key8 = swf8->global->GetMember(u"Key", nullptr);
    EXPECT_TRUE(key6.IsObject());
    EXPECT_TRUE(key8.IsObject());
    EXPECT_NE(key6.AsObject(), key8.AsObject());
    EXPECT_TRUE(swf8->global->GetMember(u"o", nullptr).IsNull());
    EXPECT_NE(swf6->global->GetMember(u"Date", nullptr).AsObject(),
              swf8->global->GetMember(u"Date", nullptr).AsObject());
}

TEST_F(Avm1RootInstallerTest, SlotsRunInTheFixedOrder) {
    auto& slots = Avm1RootInstaller::slots;
    slots.installObject = [](Avm1Context* c) { Record(c, "Object"); };
    slots.installMovieClip = [](Avm1Context* c) { Record(c, "MovieClip"); };
    slots.installButton = [](Avm1Context* c) { Record(c, "Button"); };
    slots.installNetwork = [](Avm1Context* c) { Record(c, "Network"); };
    slots.installGlobalFunctions = [](Avm1Context* c) { Record(c, "GlobalFunctions"); };
    slots.installDisplay = [](Avm1Context* c) { Record(c, "Display"); };
    slots.installNetStream = [](Avm1Context* c) { Record(c, "NetStream"); };
    slots.installNativeTable = [](Avm1Context* c) { Record(c, "NativeTable"); };
    slots.linkConstructors = [](Avm1Context* c) { Record(c, "LinkConstructors"); };
    slots.installLateGlobals = [](Avm1Context* c) { Record(c, "LateGlobals"); };
    Attached(8);
    EXPECT_EQ(steps, (std::vector<std::string>{"Object", "MovieClip", "Button Date", "Network Date",
                                               "GlobalFunctions Date", "Display Date", "NetStream Date setInterval",
                                               "NativeTable Date setInterval textRenderer",
                                               "LinkConstructors Date setInterval textRenderer",
                                               "LateGlobals Date setInterval textRenderer Key SharedObject"}));
}

TEST_F(Avm1RootInstallerTest, AFailingInstallerLeavesNoHalfSet) {
    Avm1Context* context = Attached(6);
    Avm1RootInstaller::slots.installDisplay = [](Avm1Context*) { throw std::runtime_error("display failed"); };
    EXPECT_THROW(context->BuiltinSetForVersion(8), std::runtime_error);
    EXPECT_EQ(context->AllBuiltinSets().size(), 1u);
    Avm1RootInstaller::slots.installDisplay = nullptr;
    EXPECT_TRUE(context->BuiltinSetForVersion(8)->global->GetMember(u"Key", nullptr).IsObject());
}

TEST_F(Avm1RootInstallerTest, TextRendererKeepsAllowedSettings) {
    Avm1Context* context = Attached(8);
    Avm1Object* renderer = Member(context->GetGlobal(), "flash.text.TextRenderer", context).AsObject();
    EXPECT_EQ(Member(context->GetGlobal(), "textRenderer", context).AsObject(), renderer);
    auto mode = [&] { return Narrow(Avm1Value::AsString(renderer->GetMember(u"displayMode", context))); };
    auto level = [&] { return renderer->GetMember(u"maxLevel", context)._number; };
    EXPECT_EQ(mode(), "default");
    EXPECT_EQ(level(), 4);
    renderer->PutMember(u"displayMode", context, Avm1Value::FromString(u"LCD"));
    EXPECT_EQ(mode(), "default");
    renderer->PutMember(u"displayMode", context, Avm1Value::FromString(u"lcd"));
    EXPECT_EQ(mode(), "lcd");
    renderer->PutMember(u"displayMode", context, Avm1Value::Number(3));
    EXPECT_EQ(mode(), "lcd");
    renderer->PutMember(u"maxLevel", context, Avm1Value::FromString(u"7"));
    EXPECT_EQ(level(), 7);
    for (const Avm1Value& refused : {Avm1Value::Number(5), Avm1Value::Number(4.5), Avm1Value::Boolean(true)}) {
        renderer->PutMember(u"maxLevel", context, refused);
        EXPECT_EQ(level(), 7);
    }
    EXPECT_TRUE(Call(context, Avm1Value::Object(renderer),
                     renderer->GetMember(u"setAdvancedAntialiasingTable", context), {Avm1Value::Number(1)})
                    .IsUndefined());
    Avm1Object* prototype = renderer->GetMember(u"prototype", context).AsObject();
    EXPECT_EQ(prototype->GetMember(u"constructor", context).AsObject(), renderer);
    EXPECT_TRUE(prototype->GetEnumerableNames(context).empty());
}

TEST_F(Avm1RootInstallerTest, PackagesAreKeptOrReplaced) {
    Avm1Context* context = Context(8);
    context->SetObjectPrototype(Avm1Object::Create());
    Avm1Object* flash = Avm1Object::Create();
    flash->SetMember(u"mine", Avm1Value::Number(1), context);
    context->GetGlobal()->SetMember(u"flash", Avm1Value::Object(flash), context);
    Avm1DeviceBuiltins::Install(context);
    EXPECT_EQ(Member(context->GetGlobal(), "flash", context).AsObject(), flash);
    EXPECT_EQ(Member(context->GetGlobal(), "flash.mine", context)._number, 1);
    EXPECT_TRUE(Member(context->GetGlobal(), "flash.net", context).IsObject());

    Avm1Context* other = Context(8);
    other->GetGlobal()->SetMember(u"flash", Avm1Value::Number(3), other);
    Avm1DeviceBuiltins::Install(other);
    EXPECT_TRUE(Member(other->GetGlobal(), "flash.text.TextRenderer", other).IsObject());
}

TEST_F(Avm1RootInstallerTest, AutomationAndPlayerScriptObjectsAreInert) {
    Avm1Context* context = Attached(8);
    Avm1Object* global = context->GetGlobal();
    auto construct = [&](const char* path) {
        auto* function = dynamic_cast<Avm1Function*>(Member(global, path, context).AsObject());
        EXPECT_NE(function, nullptr) << path;
        return Keep(function->Construct(context, {}).AsObject());
    };
    Avm1Object* configuration = construct("flash.automation.Configuration");
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(Narrow(Avm1Value::AsString(
                  Call(context, Avm1Value::Object(configuration), configuration->GetMember(u"toString", context)))),
              "[AutomationConfiguration]");
    EXPECT_EQ(Call(context, Avm1Value::Object(configuration), configuration->GetMember(u"valueOf", context)).AsObject(),
              configuration);
    for (const char* path : {"flash.automation.StageCapture", "flash.automation.ActionGenerator"}) {
        Avm1Object* instance = construct(path);
        EXPECT_TRUE(
            Call(context, Avm1Value::Object(instance), instance->GetMember(u"toString", context)).IsUndefined());
        EXPECT_TRUE(Call(context, Avm1Value::Object(instance), instance->GetMember(u"valueOf", context)).IsUndefined());
    }
    Avm1Object* capturePrototype = Member(global, "flash.automation.StageCapture.prototype", context).AsObject();
    EXPECT_FALSE(capturePrototype->DeleteMember(u"capture", context));
    EXPECT_TRUE(capturePrototype->GetEnumerableNames(context).empty());
    Avm1Object* generatorPrototype = Member(global, "flash.automation.ActionGenerator.prototype", context).AsObject();
    EXPECT_EQ(generatorPrototype->GetEnumerableNames(context).size(), 4u);

    Avm1Object* cache = Member(global, "AssetCache", context).AsObject();
    EXPECT_EQ(Call(context, Avm1Value::Object(cache), cache->GetMember(u"getDiskUsage", context))._number, 0);
    EXPECT_TRUE(Call(context, Avm1Value::Object(cache), cache->GetMember(u"purge", context)).IsUndefined());
    const std::vector<std::u16string> cacheNames = cache->GetEnumerableNames(context);
    for (const char16_t* hidden : {u"getDiskUsage", u"purge"}) {
        EXPECT_EQ(std::find(cacheNames.begin(), cacheNames.end(), hidden), cacheNames.end());
    }
    EXPECT_TRUE(Call(context, Avm1Value(), Member(global, "addRequestHeader", context),
                     {Avm1Value::FromString(u"a"), Avm1Value::FromString(u"b")})
                    .IsUndefined());
    Avm1Object* setupError = construct("AsSetupError");
    EXPECT_EQ(Member(setupError, "constructor", context).AsObject(),
              Member(global, "AsSetupError", context).AsObject());
    const std::vector<std::u16string> globals = global->GetEnumerableNames(context);
    EXPECT_NE(std::find(globals.begin(), globals.end(), u"showRedrawRegions"), globals.end());
}

}  // namespace
}  // namespace Veltrane::Avm1
