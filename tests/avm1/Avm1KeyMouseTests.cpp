#include <algorithm>
#include <set>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Key.h"
#include "avm1/Avm1Mouse.h"
#include "avm1/Avm1RuntimeBuiltins.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Avm1Testing::Str;

class FakeKeyInput final : public Avm1KeyInput {
public:
    bool IsKeyDown(int32_t keyCode) const override { return held.count(keyCode) != 0; }
    bool IsKeyToggled(int32_t keyCode) const override { return toggled.count(keyCode) != 0; }
    int32_t LastKeyCode() const override { return lastKey; }
    int32_t LastCharCode() const override { return lastChar; }
    void MarkKeyPolled(int32_t keyCode) override { polled.insert(keyCode); }
    bool IsMouseVisible() const override { return visible; }
    void SetMouseVisible(bool value) override { visible = value; }

    std::set<int32_t> held, toggled, polled;
    int32_t lastKey = 0, lastChar = 0;
    bool visible = true;
};

class Avm1KeyMouseTest : public Avm1Testing::ScriptTest {
protected:
    Avm1Context* Installed(int version, int player = 32) {
        Avm1Context* context = Context(version);
        context->playerVersion = player;
        context->SetObjectPrototype(Avm1Object::Create());
        context->SetFunctionPrototype(Avm1Object::Create());
        Avm1RuntimeBuiltins::InstallKey(context, &input_);
        Avm1RuntimeBuiltins::InstallMouse(context, &input_);
        return context;
    }
    static Avm1Object* Global(Avm1Context* context, const char* name) {
        return context->GetGlobal()->GetMember(Str(name), context).AsObject();
    }
    static Avm1Value Call(Avm1Context* context, Avm1Object* object, const char* name,
                          std::vector<Avm1Value> arguments = {}) {
        auto* function = dynamic_cast<Avm1Function*>(object->GetMember(Str(name), context).AsObject());
        EXPECT_NE(function, nullptr) << name;
        return function == nullptr ? Avm1Value()
                                   : function->InvokeAsScriptFrame(context, Avm1Value::Object(object), arguments);
    }
    // A listener counting calls of one event and keeping their arguments.
    Avm1Object* Listener(const char16_t* event, int tag) {
        Avm1Object* listener = Keep(Avm1Object::Create());
        listener->SetMember(event,
                            Avm1Value::Object(Avm1Function::CreateNative(
                                true,
                                [this, tag](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& args) {
                                    heard_.push_back(tag);
                                    lastArguments_ = args;
                                    return Avm1Value();
                                })),
                            nullptr);
        return listener;
    }
    static void AddListener(Avm1Context* context, Avm1Object* broadcaster, Avm1Object* listener) {
        auto* listeners = dynamic_cast<Avm1Array*>(broadcaster->GetOwnValue(u"_listeners", nullptr).AsObject());
        ASSERT_NE(listeners, nullptr);
        listeners->Push(Avm1Value::Object(listener));
        (void)context;
    }
    static Avm1Value N(double x) { return Avm1Value::Number(x); }

    FakeKeyInput input_;
    std::vector<int> heard_;
    std::vector<Avm1Value> lastArguments_;
};

TEST_F(Avm1KeyMouseTest, KeyStateQueries) {
    Avm1Context* context = Installed(8);
    Avm1Object* key = Global(context, "Key");
    ASSERT_NE(key, nullptr);
    const Avm1Value shift = key->GetMember(u"SHIFT", context);
    EXPECT_FALSE(Call(context, key, "isDown", {shift})._number);
    input_.held.insert(16);
    EXPECT_TRUE(Call(context, key, "isDown", {shift})._number);
    input_.held.clear();
    EXPECT_FALSE(Call(context, key, "isDown", {shift})._number);
    EXPECT_EQ(input_.polled, (std::set<int32_t>{16}));
    EXPECT_FALSE(Call(context, key, "isDown", {N(300)})._number);
    EXPECT_EQ(input_.polled, (std::set<int32_t>{16}));
    input_.toggled.insert(20);
    EXPECT_TRUE(Call(context, key, "isToggled", {N(20)})._number);
    EXPECT_FALSE(Call(context, key, "isToggled", {N(65)})._number);
    input_.lastKey = 65;
    input_.lastChar = 97;
    EXPECT_EQ(Call(context, key, "getCode")._number, 65);
    EXPECT_EQ(Call(context, key, "getAscii")._number, 97);
    EXPECT_TRUE(Call(context, key, "isAccessible")._number);
}

TEST_F(Avm1KeyMouseTest, KeyConstantsAreFixed) {
    Avm1Context* context = Installed(8);
    Avm1Object* key = Global(context, "Key");
    const std::vector<std::u16string> names = key->GetEnumerableNames(context);
    for (const Avm1RuntimeBuiltins::KeyConstant& constant : Avm1RuntimeBuiltins::KeyConstants) {
        EXPECT_EQ(key->GetMember(constant.name, context)._number, constant.code);
        key->PutMember(constant.name, context, N(0));
        EXPECT_FALSE(key->DeleteMember(constant.name, context));
        EXPECT_EQ(key->GetMember(constant.name, context)._number, constant.code);
        EXPECT_EQ(std::find(names.begin(), names.end(), constant.name), names.end());
    }
    EXPECT_EQ(key->GetMember(u"DELETEKEY", context)._number, 46);
}

TEST_F(Avm1KeyMouseTest, MouseVisibilityAnswersByPlayerVersion) {
    struct Case {
        int player;
        bool visibleBefore;
        const char* method;
        double result;
        bool visibleAfter;
    };
    const std::vector<Case> cases = {
        {9, true, "hide", 1, false},  {9, false, "hide", 0, false}, {10, true, "hide", 0, false},
        {10, false, "show", 1, true}, {9, false, "show", 0, true},  {32, true, "show", 0, true},
    };
    for (const Case& c : cases) {
        Avm1Context* context = Installed(8, c.player);
        input_.visible = c.visibleBefore;
        EXPECT_EQ(Call(context, Global(context, "Mouse"), c.method)._number, c.result) << c.player << c.method;
        EXPECT_EQ(input_.visible, c.visibleAfter);
    }
    EXPECT_TRUE(Global(Installed(8, 9), "Mouse")->GetMember(u"setTrailer", nullptr).IsUndefined());
    Avm1Context* player10 = Installed(8, 10);
    EXPECT_TRUE(Call(player10, Global(player10, "Mouse"), "setTrailer", {N(1)}).IsUndefined());
}

TEST_F(Avm1KeyMouseTest, ListenersFromSwf6AndBroadcastsWithoutArguments) {
    Avm1Context* swf5 = Installed(5);
    EXPECT_TRUE(Global(swf5, "Key")->GetMember(u"_listeners", swf5).IsUndefined());
    EXPECT_TRUE(Global(swf5, "Key")->GetMember(u"addListener", swf5).IsUndefined());

    Avm1Context* context = Installed(6);
    AddListener(context, Global(context, "Key"), Listener(u"onKeyDown", 1));
    AddListener(context, Global(context, "Mouse"), Listener(u"onMouseWheel", 2));
    Avm1RuntimeBuiltins::BroadcastGlobal(context, u"Key", u"onKeyDown", {});
    EXPECT_EQ(heard_, (std::vector<int>{1}));
    EXPECT_TRUE(lastArguments_.empty());
    struct Wheel {
        double delta;
        double sent;
    };
    for (const Wheel& wheel : {Wheel{0.4, 1}, Wheel{-0.4, -1}, Wheel{2.5, 2}, Wheel{3.5, 4}, Wheel{-1.6, -2}}) {
        Avm1RuntimeBuiltins::BroadcastGlobal(context, u"Mouse", u"onMouseWheel",
                                             {N(Avm1RuntimeBuiltins::WheelBroadcastDelta(wheel.delta))});
        ASSERT_EQ(lastArguments_.size(), 1u);
        EXPECT_EQ(lastArguments_[0]._number, wheel.sent) << wheel.delta;
    }
    // A script that deletes Key stops the broadcasts of its set.
    context->GetGlobal()->DeleteMember(u"Key", context);
    heard_.clear();
    Avm1RuntimeBuiltins::BroadcastGlobal(context, u"Key", u"onKeyDown", {});
    EXPECT_TRUE(heard_.empty());
    Avm1RuntimeBuiltins::BroadcastGlobal(nullptr, u"Key", u"onKeyDown", {});
}

TEST_F(Avm1KeyMouseTest, EverySetHasItsOwnKeyAndHearsBroadcasts) {
    Avm1Context* context = Context(6);
    auto install = [this](Avm1Context* c) {
        c->SetObjectPrototype(Avm1Object::Create());
        Avm1RuntimeBuiltins::InstallKey(c, &input_);
    };
    install(context);
    context->installBuiltins = install;
    Avm1Object* key6 = context->BuiltinSetForVersion(6)->global->GetMember(u"Key", nullptr).AsObject();
    Avm1Object* key8 = context->BuiltinSetForVersion(8)->global->GetMember(u"Key", nullptr).AsObject();
    ASSERT_NE(key6, nullptr);
    ASSERT_NE(key8, nullptr);
    EXPECT_NE(key6, key8);
    AddListener(context, key8, Listener(u"onKeyUp", 8));
    AddListener(context, key6, Listener(u"onKeyUp", 6));
    Avm1RuntimeBuiltins::BroadcastGlobal(context, u"Key", u"onKeyUp", {});
    EXPECT_EQ(heard_, (std::vector<int>{6, 8}));
}

TEST_F(Avm1KeyMouseTest, NoInputNoObjects) {
    Avm1Context* context = Context(8);
    Avm1RuntimeBuiltins::InstallKey(context, nullptr);
    Avm1RuntimeBuiltins::InstallMouse(context, nullptr);
    EXPECT_TRUE(context->GetGlobal()->GetMember(u"Key", context).IsUndefined());
    EXPECT_TRUE(context->GetGlobal()->GetMember(u"Mouse", context).IsUndefined());
    Avm1InputManagerSource source(nullptr);
    source.MarkKeyPolled(65);
    source.MarkKeyPolled(65);
    source.MarkKeyPolled(300);
    EXPECT_EQ(source.PolledKeyCount(), 1);
    EXPECT_TRUE(source.WasKeyPolled(65));
    EXPECT_FALSE(source.IsKeyToggled(65));
}

}  // namespace
}  // namespace Veltrane::Avm1
