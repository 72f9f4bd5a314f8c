#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1NavigationTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1NavigationTest : public ScriptTest {};

TEST_F(Avm1NavigationTest, PrintFsCommandAndNavigation) {
    Avm1Context* context = Context(8);
    bool fs = true;
    std::vector<std::string> printed;
    EXPECT_TRUE(context->GetUrl(u"PRINTASBITMAP:", u"", 0, false, false, false, nullptr, fs));
    EXPECT_FALSE(fs);
    context->printTarget = [&printed](const std::u16string& target, Display::DisplayObject*, bool bitmap) {
        printed.push_back(Narrow(target) + (bitmap ? " bitmap" : " vector"));
    };
    EXPECT_TRUE(context->GetUrl(u"PrInT:#bframe", u"menu", 0, false, false, false, nullptr, fs));
    EXPECT_TRUE(context->GetUrl(u"printasbitmap:", u"", 0, false, false, false, nullptr, fs));
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "menu vector");
    EXPECT_EQ(printed[1], " bitmap");
    bool navigated = false;
    context->navigationObserver = [&navigated](const Avm1NavigationRequest&, bool) { navigated = true; };
    EXPECT_FALSE(context->GetUrl(u"printas:x", u"", 0, false, false, false, nullptr, fs));
    EXPECT_FALSE(context->GetUrl(u"print", u"", 0, false, false, false, nullptr, fs));

    std::u16string command;
    EXPECT_TRUE(Avm1Context::TryParseFsCommand(u"FSCOMMAND:Quit", command));
    EXPECT_EQ(Narrow(command), "Quit");
    EXPECT_TRUE(Avm1Context::TryParseFsCommand(u"fscommand:", command));
    EXPECT_TRUE(command.empty());
    EXPECT_FALSE(Avm1Context::TryParseFsCommand(u"fscommand", command));
    EXPECT_FALSE(context->GetUrl(u"fscommand:quit", u"", 0, false, false, false, nullptr, fs));
    EXPECT_TRUE(fs);
    std::vector<std::string> commands;
    context->fsCommandRequested.Add([&commands](const Avm1FsCommandRequest& request) {
        commands.push_back(Narrow(request.command) + "|" + Narrow(request.arguments));
    });
    EXPECT_TRUE(context->GetUrl(u"fscommand:quit", u"now", 0, false, false, false, nullptr, fs));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], "quit|now");
}

TEST_F(Avm1NavigationTest, WindowNamesAndSubscribers) {
    Avm1Context* context = Context(8);
    bool fs = false;
    std::vector<std::string> seen;
    bool observedWithout = true;
    context->navigationObserver = [&observedWithout](const Avm1NavigationRequest& request, bool has) {
        observedWithout = has;
        EXPECT_NE(request.body, nullptr);
    };
    EXPECT_FALSE(context->GetUrl(u"http://a", u"blank", 0, false, false, false, nullptr, fs));
    EXPECT_FALSE(observedWithout);
    context->navigationRequested.Add(
        [&seen](const Avm1NavigationRequest& request) { seen.push_back(Narrow(request.target)); });
    struct Case {
        const char16_t* target;
        bool load;
        const char* expected;
    };
    for (const Case& c :
         {Case{u"blank", false, "_blank"}, Case{u"_BLANK", false, "_blank"}, Case{u"__blank", false, "__blank"},
          Case{u"blanket", false, "blanket"}, Case{u"_self", false, "_self"}, Case{u"blank", true, "blank"}}) {
        seen.clear();
        EXPECT_TRUE(context->GetUrl(u"http://a", c.target, 0, c.load, false, false, nullptr, fs));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.expected);
    }
    context->Shutdown();
    EXPECT_FALSE(context->GetUrl(u"http://a", u"", 0, false, false, false, nullptr, fs));
    EXPECT_TRUE(context->GetUrl(u"print:", u"", 0, false, false, false, nullptr, fs));
}

}  // namespace Avm1NavigationTestsDetail
}  // namespace Veltrane::Avm1
