// Camera and microphone access of a movie: the site's stored choice, the
// prompt, the user's answer, and the capture states and pumps the hub owns.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "media/SwfCaptureHub.h"

namespace Veltrane::Media {
namespace {

class CountingCapture : public IDisposable {
public:
    void Dispose() override {
        ++disposals;
        if (throws) throw InvalidOperationException("device gone");
    }
    int disposals = 0;
    bool throws = false;
};

struct HubFixture {
    HubFixture() : hub(new SwfCaptureHub()) {
        hub->lookupChoice = [this](const std::string& site) -> std::optional<SwfCaptureAccess> {
            ++lookups;
            auto it = stored.find(site);
            if (it == stored.end()) return std::nullopt;
            return it->second;
        };
        hub->storeChoice = [this](const std::string& site, SwfCaptureAccess access) { stored[site] = access; };
        hub->AddStatusListener([this](bool allowed) { told.push_back(allowed); });
    }
    std::unique_ptr<SwfCaptureHub> hub;
    std::map<std::string, SwfCaptureAccess> stored;
    int lookups = 0;
    std::vector<bool> told;
};

TEST(SwfCaptureHub, StartsUndecidedForLocalhost) {
    SwfCaptureHub hub;
    EXPECT_EQ(hub.Site(), "localhost");
    EXPECT_EQ(hub.Decision(), SwfCaptureDecision::Undecided);
    EXPECT_FALSE(hub.accessRequested.HasHandlers());
    EXPECT_TRUE(hub.IsMuted());
}

// Safe form: nobody to ask means no access, not silent access.
TEST(SwfCaptureHub, WithoutAPromptAnUndecidedSiteIsRefused) {
    HubFixture f;
    EXPECT_FALSE(f.hub->RequestAccess());
    EXPECT_FALSE(f.hub->RequestAccess());
    EXPECT_TRUE(f.hub->IsMuted());
    EXPECT_EQ(f.hub->Decision(), SwfCaptureDecision::Undecided);
    EXPECT_FALSE(f.hub->RequestPending());
    f.hub->Update();
    EXPECT_TRUE(f.told.empty());
    // A stored Allow still grants without a prompt.
    f.stored["games.example.org"] = SwfCaptureAccess::Allow;
    f.hub->Reset("games.example.org");
    f.hub->AddStatusListener([&](bool allowed) { f.told.push_back(allowed); });
    EXPECT_TRUE(f.hub->RequestAccess());
    EXPECT_FALSE(f.hub->IsMuted());
}

TEST(SwfCaptureHub, ThePromptIsRaisedOnceUntilTheUserAnswers) {
    HubFixture f;
    int prompts = 0;
    f.hub->accessRequested.Add([&] { ++prompts; });
    EXPECT_FALSE(f.hub->RequestAccess());
    EXPECT_FALSE(f.hub->RequestAccess());
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(f.hub->RequestPending());
    EXPECT_TRUE(f.hub->IsMuted());
    // A prompt closed without an answer lets the next request ask again.
    f.hub->ClearPendingRequest();
    EXPECT_FALSE(f.hub->RequestAccess());
    EXPECT_EQ(prompts, 2);

    f.hub->SetDecision(true, false);
    EXPECT_FALSE(f.hub->RequestPending());
    EXPECT_TRUE(f.hub->RequestAccess());
    EXPECT_FALSE(f.hub->IsMuted());
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(f.stored.empty());  // this movie only
    f.hub->Update();
    EXPECT_EQ(f.told, std::vector<bool>{true});
    f.hub->Update();
    EXPECT_EQ(f.told.size(), 1u);
}

TEST(SwfCaptureHub, AStoredChoiceDecidesWithoutThePromptAndIsReadOncePerSite) {
    struct Row {
        std::optional<SwfCaptureAccess> stored;
        bool muted;
        bool access;
        int prompts;
    };
    const Row rows[] = {
        {SwfCaptureAccess::Block, true, false, 0},
        {SwfCaptureAccess::Allow, false, true, 0},
        {std::nullopt, true, false, 1},
        {static_cast<SwfCaptureAccess>(7), true, false, 1},  // unknown value: as none
    };
    for (const Row& row : rows) {
        HubFixture f;
        if (row.stored) f.stored["localhost"] = *row.stored;
        int prompts = 0;
        f.hub->accessRequested.Add([&] { ++prompts; });
        EXPECT_EQ(f.hub->IsMuted(), row.muted);
        EXPECT_EQ(f.hub->RequestAccess(), row.access);
        EXPECT_EQ(prompts, row.prompts);
        // Later changes of the store reach the hub only through its operations.
        f.stored["localhost"] = SwfCaptureAccess::Allow;
        f.hub->IsMuted();
        EXPECT_EQ(f.lookups, 1);
    }
}

TEST(SwfCaptureHub, RememberedAnswersAreStoredForTheSite) {
    HubFixture f;
    f.hub->Reset("games.example.org");
    f.hub->SetDecision(false, true);
    EXPECT_EQ(f.stored.at("games.example.org"), SwfCaptureAccess::Block);
    EXPECT_FALSE(f.hub->RequestAccess());
    f.hub->SetDecision(true, true);
    EXPECT_EQ(f.stored.at("games.example.org"), SwfCaptureAccess::Allow);
}

TEST(SwfCaptureHub, ClearingTellsListenersOnlyWhenAccessWasAllowed) {
    HubFixture f;
    f.hub->SetDecision(true, false);
    f.hub->Update();
    f.hub->ClearDecision();
    f.hub->Update();
    EXPECT_EQ(f.told, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.hub->Decision(), SwfCaptureDecision::Undecided);

    f.hub->SetDecision(false, false);
    f.hub->Update();
    f.hub->ClearDecision();
    f.hub->Update();
    EXPECT_EQ(f.told, (std::vector<bool>{true, false, false}));
}

TEST(SwfCaptureHub, ErrorsOfTheShellsCallbacksAndListenersAreSwallowed) {
    SwfCaptureHub hub;
    hub.lookupChoice = [](const std::string&) -> std::optional<SwfCaptureAccess> {
        throw IOException("settings unreadable");
    };
    hub.storeChoice = [](const std::string&, SwfCaptureAccess) { throw std::runtime_error("disk full"); };
    std::vector<bool> told;
    hub.AddStatusListener([](bool) { throw InvalidOperationException("listener"); });
    hub.AddStatusListener([&](bool allowed) { told.push_back(allowed); });
    EXPECT_TRUE(hub.IsMuted());
    hub.SetDecision(true, true);
    EXPECT_EQ(hub.Decision(), SwfCaptureDecision::Allowed);
    hub.Update();
    EXPECT_EQ(told, std::vector<bool>{true});
}

TEST(SwfCaptureHub, APromptHandlersErrorReachesTheCallerAndLeavesTheRequestPending) {
    SwfCaptureHub hub;
    hub.accessRequested.Add([] { throw InvalidOperationException("prompt"); });
    EXPECT_THROW(hub.RequestAccess(), InvalidOperationException);
    EXPECT_TRUE(hub.RequestPending());
    EXPECT_FALSE(hub.RequestAccess());
}

TEST(SwfCaptureHub, PumpsRunEachFrameUntilTheyAnswerFalse) {
    SwfCaptureHub hub;
    int once = 0, always = 0, failing = 0, late = 0;
    hub.AddPump([&] { return ++once < 0; });
    hub.AddPump([&] {
        if (always++ == 0) hub.AddPump([&] { return ++late > 0; });
        return true;
    });
    hub.AddPump([&]() -> bool {
        ++failing;
        throw InvalidOperationException("camera");
    });
    hub.AddPump(nullptr);
    EXPECT_EQ(hub.PumpCount(), 3u);
    hub.Update();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(always, 1);
    EXPECT_EQ(failing, 1);
    EXPECT_EQ(late, 1);  // added during the pass, run in it
    EXPECT_EQ(hub.PumpCount(), 2u);
    hub.Update();
    hub.Update();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(failing, 1);
    EXPECT_EQ(always, 3);
    EXPECT_EQ(late, 3);
    hub.DisposeAll();
    hub.Update();
    EXPECT_EQ(always, 3);
}

TEST(SwfCaptureHub, APumpThatDisposesEverythingEndsThePass) {
    SwfCaptureHub hub;
    int after = 0;
    hub.AddPump([&] {
        hub.DisposeAll();
        return false;
    });
    hub.AddPump([&] { return ++after > 0; });
    hub.Update();
    EXPECT_EQ(after, 0);
    EXPECT_EQ(hub.PumpCount(), 0u);
}

TEST(SwfCaptureHub, ResetDisposesEachCaptureOnceAndStartsOverForTheNewSite) {
    HubFixture f;
    auto camera = std::make_shared<CountingCapture>();
    auto microphone = std::make_shared<CountingCapture>();
    microphone->throws = true;
    auto last = std::make_shared<CountingCapture>();
    f.hub->RegisterCapture(camera);
    f.hub->RegisterCapture(camera);
    f.hub->RegisterCapture(microphone);
    f.hub->RegisterCapture(last);
    f.hub->RegisterCapture(nullptr);
    EXPECT_EQ(f.hub->CaptureCount(), 3u);
    f.hub->AddPump([] { return true; });
    f.hub->SetDecision(true, false);
    int prompts = 0;
    f.hub->accessRequested.Add([&] { ++prompts; });

    f.hub->Reset("");
    EXPECT_EQ(camera->disposals, 1);
    EXPECT_EQ(microphone->disposals, 1);
    EXPECT_EQ(last->disposals, 1);  // after a capture whose disposal failed
    EXPECT_EQ(f.hub->CaptureCount(), 0u);
    EXPECT_EQ(f.hub->PumpCount(), 0u);
    EXPECT_EQ(f.hub->Site(), "localhost");
    EXPECT_EQ(f.hub->Decision(), SwfCaptureDecision::Undecided);
    // The status change of the old movie is not told to anyone.
    f.hub->Update();
    EXPECT_TRUE(f.told.empty());
    // The prompt stays subscribed across movies; the lookup runs again.
    EXPECT_FALSE(f.hub->RequestAccess());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(f.lookups, 2);

    f.hub->Reset("games.example.org");
    EXPECT_EQ(f.hub->Site(), "games.example.org");
    EXPECT_FALSE(f.hub->RequestPending());
    EXPECT_EQ(camera->disposals, 1);
}

}  // namespace
}  // namespace Veltrane::Media
