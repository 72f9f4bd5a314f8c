// Script time counts under one performance category: a block times itself,
// a host's call into a function with no script running times itself, and a
// call made by running script is already inside its block's time.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avm1/Avm1Function.h"
#include "base/SwfPerfScope.h"
#include "tests/avm1/Avm1CoreBuiltinsScriptSupport.h"

namespace Veltrane::Avm1::Avm1ScriptTesting {
namespace Avm1ScriptPerfScopeTestsDetail {

using Core::SwfPerfCategory;
using Core::SwfPerfScope;

class Avm1ScriptPerfScopeTest : public CoreScriptTest {
protected:
    void SetUp() override {
        CoreScriptTest::SetUp();
        SwfPerfScope::SetMainThread(std::this_thread::get_id());
        SwfPerfScope::ResetTotals();
        SwfPerfScope::markerHook = [this](const char* name, bool begin) {
            if (begin && std::string(name) == "Veltrane.Avm1Script") ++scriptBegins;
        };
    }
    void TearDown() override {
        SwfPerfScope::markerHook = nullptr;
        SwfPerfScope::SetMainThread(std::thread::id{});
        SwfPerfScope::ResetTotals();
        CoreScriptTest::TearDown();
    }
    static std::int64_t ScriptTime() {
        return SwfPerfScope::Totals()[static_cast<std::size_t>(SwfPerfCategory::Avm1Script)];
    }

    int scriptBegins = 0;
};

TEST_F(Avm1ScriptPerfScopeTest, BlocksAndHostCallsTimeThemselvesAndNestedCallsDoNot) {
    Make(8);
    // The block defines f and calls it: one scope, the call inside adds none.
    EXPECT_EQ(Run(8, {SetVar("f", Proc({}, {Trace(S("in f"))})), Do(Call("f"))}), "in f");
    EXPECT_EQ(scriptBegins, 1);
    EXPECT_GT(ScriptTime(), 0);
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::Avm1Script), 0);

    // The host calls f with no script running: the call is a scope of its own.
    SwfPerfScope::ResetTotals();
    scriptBegins = 0;
    auto* f = dynamic_cast<Avm1Function*>(context->WrapDisplayObject(root)->GetMember(u"f", context).AsObject());
    ASSERT_NE(f, nullptr);
    traces.clear();
    f->InvokeAsScriptFrame(context, Avm1Value(), {});
    ASSERT_EQ(traces, std::vector<std::string>{"in f"});
    EXPECT_EQ(scriptBegins, 1);
    EXPECT_GT(ScriptTime(), 0);
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::Avm1Script), 0);
}

}  // namespace Avm1ScriptPerfScopeTestsDetail
}  // namespace Veltrane::Avm1::Avm1ScriptTesting
