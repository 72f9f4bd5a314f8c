#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;

class HostStateScript : public FakeScriptHost {
public:
    void DispatchActivation(bool active) override { events.push_back(active ? "activate" : "deactivate"); }
    void DispatchFullScreen(bool on) override {
        events.push_back(on ? "fullScreen true" : "fullScreen false");
        if (throwOnFullScreen) throw std::runtime_error("listener failed");
    }
    bool CallRootMethod(const std::u16string& name, const double* argument) override {
        if (!callsRoot) return false;
        events.push_back(std::string(name.begin(), name.end()) +
                         (argument ? " " + std::to_string(int(*argument)) : ""));
        return true;
    }
    std::vector<std::string> events;
    bool callsRoot = true;
    bool throwOnFullScreen = false;
};

class HostStateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt()->collectorStep = false;
        rt()->Load(SimpleMovie(10), Core::SwfQuality::High, false, false);
        auto s = std::make_unique<HostStateScript>();
        script = s.get();
        script->avm1 = false;
        script->avm2 = true;
        rt()->scriptMachines = std::move(s);
        rt()->hostIsFullScreen = [this] { return windowFullScreen; };
    }
    SwfRuntime* rt() { return holder.runtime; }
    RuntimeHolder holder;
    HostStateScript* script = nullptr;
    bool windowFullScreen = false;
};

TEST_F(HostStateFixture, FirstTickSendsNoActivationAndTicksWithoutCaptureHub) {
    rt()->SetHostActive(true);
    for (int i = 0; i < 3; ++i) rt()->Update(0.02f);  // no capture hub: no exception either
    EXPECT_TRUE(script->events.empty());
    rt()->SetHostActive(false);
    rt()->Update(0.02f);
    rt()->Update(0.02f);
    EXPECT_EQ(script->events, (std::vector<std::string>{"deactivate"}));
}

TEST_F(HostStateFixture, RequestedFullScreenIsNotReportedButAnUnrequestedChangeIs) {
    int entered = 0;
    rt()->FullScreenEntered.Add([&] { ++entered; });
    rt()->RunHostTick();  // first observation: known
    rt()->displayStateRequest = {true, true, u"fullScreen"};
    windowFullScreen = true;
    rt()->RunHostTick();
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(rt()->fullScreen.movieEntered);
    EXPECT_TRUE(script->events.empty());
    std::vector<bool> hostCalls;
    rt()->hostSetFullScreen = [&](bool on) {
        hostCalls.push_back(on);
        windowFullScreen = on;
    };
    rt()->LeaveMovieFullScreen();
    rt()->LeaveMovieFullScreen();
    EXPECT_EQ(hostCalls, (std::vector<bool>{false}));
    script->throwOnFullScreen = true;  // a failing listener is logged, the tick goes on
    rt()->RunHostTick();
    EXPECT_EQ(script->events, (std::vector<std::string>{"fullScreen false"}));
    EXPECT_FALSE(rt()->displayStateRequest.name.has_value());
}

TEST_F(HostStateFixture, PlayerCommands) {
    EXPECT_FALSE(rt()->RunPlayerCommand("zoomOut"));
    EXPECT_TRUE(rt()->RunPlayerCommand("zoomIn"));
    EXPECT_FLOAT_EQ(rt()->stage->zoom, 2.0f);
    for (int i = 0; i < 10; ++i) rt()->RunPlayerCommand("zoomIn");
    EXPECT_FLOAT_EQ(rt()->stage->zoom, 64.0f);
    EXPECT_TRUE(rt()->RunPlayerCommand("showAll"));
    EXPECT_FLOAT_EQ(rt()->stage->zoom, 1.0f);
    EXPECT_FALSE(rt()->RunPlayerCommand("print"));
    EXPECT_FALSE(rt()->RunPlayerCommand(" zoom in "));
    rt()->rootClip->playing = true;
    rt()->RunPlayerCommand("play");
    rt()->RunPlayerCommand("rewind");
    EXPECT_EQ(script->events, (std::vector<std::string>{"stop", "gotoAndStop 1"}));
    // Without a script method the root acts itself.
    script->callsRoot = false;
    rt()->RunPlayerCommand("play");
    EXPECT_FALSE(rt()->rootClip->playing);
    rt()->RunPlayerCommand("play");
    EXPECT_TRUE(rt()->rootClip->playing);
}

TEST_F(HostStateFixture, MenuActionsRunSixteenATick) {
    int ran = 0;
    for (int i = 0; i < 20; ++i) rt()->QueueMenuAction([&] { ++ran; });
    rt()->RunHostTick();
    EXPECT_EQ(ran, 16);
    rt()->RunHostTick();
    EXPECT_EQ(ran, 20);
}

TEST_F(HostStateFixture, CaptureDomainAndPendingRootLoad) {
    rt()->movieUrl = u"https://games.example.org/a/b.swf";
    EXPECT_EQ(rt()->CaptureDomainName(), "games.example.org");
    rt()->movieUrl = u"file:///home/user/b.swf";
    EXPECT_EQ(rt()->CaptureDomainName(), "localhost");
    rt()->movieUrl = u"not a url";
    EXPECT_EQ(rt()->CaptureDomainName(), "localhost");

    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    std::u16string url;
    rt()->pendingRootUrl = u"x.swf";
    EXPECT_FALSE(rt()->TakePendingRootLoad(bytes, url));
    EXPECT_EQ(url, u"x.swf");
    EXPECT_TRUE(rt()->pendingRootUrl.empty());
    rt()->pendingRootBytes = std::make_shared<std::vector<std::uint8_t>>(3);
    EXPECT_TRUE(rt()->TakePendingRootLoad(bytes, url));
    EXPECT_EQ(bytes->size(), 3u);
    EXPECT_EQ(rt()->pendingRootBytes, nullptr);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
