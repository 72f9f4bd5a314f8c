// The runtime's camera and microphone access: one hub for the runtime's
// life, reset for each movie's site, its captures closed by Unload, and its
// per-tick work run by the frame loop.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/GcHeap.h"
#include "core/SwfRuntime.h"
#include "media/SwfCaptureHub.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::Core {
namespace {

using Media::SwfCaptureAccess;
using Media::SwfCaptureDecision;

class CountingCapture : public IDisposable {
public:
    void Dispose() override { ++disposals; }
    int disposals = 0;
};

TEST(SwfRuntimeCapture, EachLoadResetsTheHubForTheSiteOfTheMovieUrl) {
    struct Row {
        const char16_t* url;
        const char* site;
    };
    const Row rows[] = {
        {u"https://games.example.org/a/b.swf", "games.example.org"},
        {u"http://Cdn.Example.NET:8080/x.swf?y=1", "cdn.example.net"},
        {u"file:///home/user/b.swf", "localhost"},
        {u"ftp://files.example.org/b.swf", "localhost"},
        {u"b.swf", "localhost"},
        {u"", "localhost"},
    };
    CoreTesting::RuntimeHolder runtime;
    Media::SwfCaptureHub* hub = &runtime->CaptureHub();
    EXPECT_EQ(hub->Site(), "localhost");
    for (const Row& row : rows) {
        // The previous movie's answer must not carry over to the next site.
        hub->SetDecision(true, false);
        runtime->movieUrl = row.url;
        runtime->Load(CoreTesting::SimpleMovie(8), SwfQuality::High, false, false);
        EXPECT_EQ(&runtime->CaptureHub(), hub);
        EXPECT_EQ(hub->Site(), row.site) << std::string(row.site);
        EXPECT_EQ(hub->Decision(), SwfCaptureDecision::Undecided);
        EXPECT_TRUE(hub->IsMuted());
    }
}

TEST(SwfRuntimeCapture, TheShellsStoredChoicesAndPromptSurviveLoadsAndUnloads) {
    CoreTesting::RuntimeHolder runtime;
    Media::SwfCaptureHub& hub = runtime->CaptureHub();
    std::vector<std::string> looked;
    hub.lookupChoice = [&](const std::string& site) -> std::optional<SwfCaptureAccess> {
        looked.push_back(site);
        if (site == "trusted.example.org") return SwfCaptureAccess::Allow;
        return std::nullopt;
    };
    int prompts = 0;
    hub.accessRequested.Add([&] { ++prompts; });

    runtime->movieUrl = u"https://trusted.example.org/cam.swf";
    runtime->Load(CoreTesting::SimpleMovie(8), SwfQuality::High, false, false);
    EXPECT_TRUE(hub.RequestAccess());
    runtime->Unload();
    runtime->movieUrl = u"https://other.example.org/cam.swf";
    runtime->Load(CoreTesting::SimpleMovie(8), SwfQuality::High, false, false);
    EXPECT_FALSE(hub.RequestAccess());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(looked, (std::vector<std::string>{"trusted.example.org", "other.example.org"}));
}

TEST(SwfRuntimeCapture, UnloadClosesTheMoviesCapturesAndStopsItsPumps) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Unload();  // a fresh runtime has nothing to close
    runtime->movieUrl = u"https://games.example.org/cam.swf";
    runtime->Load(CoreTesting::SimpleMovie(8), SwfQuality::High, false, false);
    Media::SwfCaptureHub& hub = runtime->CaptureHub();
    auto camera = std::make_shared<CountingCapture>();
    hub.RegisterCapture(camera);
    int pumped = 0;
    hub.AddPump([&] { return ++pumped > 0; });
    int prompts = 0;
    hub.accessRequested.Add([&] { ++prompts; });
    EXPECT_FALSE(hub.RequestAccess());
    EXPECT_TRUE(hub.RequestPending());

    runtime->Unload();
    EXPECT_EQ(camera->disposals, 1);
    EXPECT_EQ(hub.CaptureCount(), 0u);
    EXPECT_EQ(hub.PumpCount(), 0u);
    EXPECT_FALSE(hub.RequestPending());
    runtime->Unload();
    EXPECT_EQ(camera->disposals, 1);
    runtime->RunHostTick();
    EXPECT_EQ(pumped, 0);
}

TEST(SwfRuntimeCapture, TheFrameLoopRunsTheHubOnceATick) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(8), SwfQuality::High, false, false);
    Media::SwfCaptureHub& hub = runtime->CaptureHub();
    int pumped = 0;
    std::vector<bool> told;
    hub.AddPump([&] { return ++pumped > 0; });
    hub.AddStatusListener([&](bool allowed) { told.push_back(allowed); });
    hub.accessRequested.Add([&] { hub.SetDecision(true, false); });
    EXPECT_FALSE(hub.RequestAccess());  // the answer comes from the prompt
    runtime->Update(1.0f / 24.0f);
    runtime->Update(1.0f / 24.0f);
    EXPECT_EQ(pumped, 2);
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_FALSE(hub.IsMuted());
}

TEST(SwfRuntimeCapture, TheHubLivesAsLongAsTheRuntime) {
    CoreTesting::RuntimeHolder runtime;
    runtime->Load(CoreTesting::SimpleMovie(8), SwfQuality::High, false, false);
    Media::SwfCaptureHub* hub = &runtime->CaptureHub();
    GcHeap::Instance().CollectNow(false);
    EXPECT_EQ(hub->registeredFlag, 1);
    EXPECT_EQ(hub->Site(), "localhost");
}

}  // namespace
}  // namespace Veltrane::Core
