// The machine the runtime builds for ActionScript 1/2 movies.
#include <gtest/gtest.h>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "display/MovieClip.h"
#include "tests/avm1/Avm1TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Avm1 {
namespace {

TEST(Avm1ScriptMachineHost, RuntimeBuildsItAndRunsClipActions) {
    Avm1ScriptMachineHost::Install();
    {
        CoreTesting::RuntimeHolder runtime;
        runtime->Load(CoreTesting::SimpleMovie(6), Core::SwfQuality::High, false, false);
        auto* host = dynamic_cast<Avm1ScriptMachineHost*>(runtime->scriptMachines.get());
        ASSERT_NE(host, nullptr);
        EXPECT_TRUE(host->HasAvm1());
        EXPECT_EQ(host->Context()->rootSwfVersion, 6);
        std::vector<std::string> traced;
        host->Interpreter()->traceOutput = [&](const std::u16string& text) {
            traced.push_back(Avm1Testing::Narrow(text));
        };
        Testing::Avm1Assembler as;
        as.SetVariable("n", Testing::Avm1Int{2});
        as.Push({std::string("n")}).Op(Testing::Avm1Op::GetVariable).Push({Testing::Avm1Int{3}});
        as.Op(Testing::Avm1Op::Multiply).Op(Testing::Avm1Op::Trace);
        runtime->scriptMachines->RunClipActions(*runtime->rootClip,
                                                std::make_shared<std::vector<uint8_t>>(as.BuildWithEnd()));
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_EQ(traced[0], "6");
    }
    Core::SwfRuntime::scriptMachineFactory = nullptr;
}

}  // namespace
}  // namespace Veltrane::Avm1
