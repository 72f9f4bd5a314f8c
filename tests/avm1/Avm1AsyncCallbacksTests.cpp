#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "display/Stage.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1AsyncCallbacksTestsDetail {

using Avm1Testing::ScriptTest;

class Avm1AsyncCallbacksTest : public ScriptTest {};

struct Request final : Avm1PendingRequest {
    int cancels = 0;
    bool Cancel() override {
        ++cancels;
        return true;
    }
};

TEST_F(Avm1AsyncCallbacksTest, DrainsTakeTheRecordersCountAndSurviveThrowingCallbacks) {
    Avm1Context* context = Context(8);
    std::vector<std::string> warnings;
    context->warn = [&warnings](const char* category, const std::string& message) {
        warnings.push_back(std::string(category) + ": " + message);
    };
    int ran = 0;
    int userInput = 0;
    context->notifyUserInput = [&userInput] { ++userInput; };
    Avm1Object* owner = Keep(Avm1Object::Create());
    GcHeap::Instance().Unpin(owner);  // only the queue keeps it now
    context->PostAsyncCallback([&] { throw std::runtime_error("boom"); }, owner);
    context->PostAsyncCallback([&] { throw 42; }, nullptr);
    context->PostAsyncCallback([&] { ++ran; }, nullptr);
    context->takeBackgroundWork = [](const std::function<std::size_t()>& count) { return count() - 1; };
    GcHeap::Instance().CollectNow(false);
    EXPECT_EQ(owner->pinCount.load(), 0);
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, 0);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Network: AVM1 asynchronous callback failed: boom");
    EXPECT_EQ(owner->pinCount.load(), 0);
    EXPECT_EQ(userInput, 1);
    context->takeBackgroundWork = nullptr;
    context->DrainAsyncCallbacks();
    EXPECT_EQ(ran, 1);
    GcHeap::Instance().Pin(owner);
}

TEST_F(Avm1AsyncCallbacksTest, PostsFromManyThreadsDrainInPerThreadOrder) {
    Avm1Context* context = Context(8);
    constexpr int Threads = 4;
    constexpr int Posts = 10000;
    std::vector<std::vector<int>> seen(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([context, t, &seen] {
            for (int i = 0; i < Posts; ++i)
                context->PostAsyncCallback([t, i, &seen] { seen[t].push_back(i); }, nullptr);
        });
    }
    for (int round = 0; round < 50; ++round) context->DrainAsyncCallbacks();
    for (std::thread& worker : workers) worker.join();
    context->DrainAsyncCallbacks();
    for (int t = 0; t < Threads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(Posts));
        for (int i = 0; i < Posts; ++i) ASSERT_EQ(seen[t][static_cast<std::size_t>(i)], i);
    }
}

TEST_F(Avm1AsyncCallbacksTest, ShutdownRunsHandlersCancelsRequestsAndClosesTheQueue) {
    Avm1Context* context = Context(8);
    std::vector<std::string> order;
    context->warn = [&order](const char* category, const std::string& message) {
        order.push_back(std::string(category) + ": " + message);
    };
    context->AddFlushHandler([&order] { order.push_back("flush"); });
    context->AddShutdownHandler([] { throw std::runtime_error("first"); }, nullptr);
    context->AddShutdownHandler([&order] { order.push_back("second"); }, Keep(Avm1Object::Create()));
    Request* request = Keep(GcNew<Request>());
    context->RegisterDataRequest(request);
    context->RegisterDataRequest(request);
    bool ran = false;
    context->PostAsyncCallback([&ran] { ran = true; }, nullptr);
    context->cancelAllLoads = [&order] { order.push_back("loads"); };
    context->Shutdown();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "Avm1: AVM1 shutdown handler failed: first");
    EXPECT_EQ(order[1], "second");
    EXPECT_EQ(order[2], "loads");
    EXPECT_EQ(request->cancels, 1);
    context->PostAsyncCallback([&ran] { ran = true; }, nullptr);
    context->DrainAsyncCallbacks();
    EXPECT_FALSE(ran);
    context->RunFlushHandlers();
    EXPECT_EQ(order.size(), 3u);
    context->AddShutdownHandler([] {}, nullptr);
    EXPECT_TRUE(context->shutdownHandlers.empty());
}

TEST_F(Avm1AsyncCallbacksTest, StageHandlersSubscribeOnceAndShutdownDropsThem) {
    Avm1Context* context = Context(8);
    Display::Stage* stage = Keep(GcNew<Display::Stage>());
    context->stage = stage;
    int firstViews = 0;
    int secondViews = 0;
    int focusChanges = 0;
    context->SetStageViewChangedHandler([&firstViews] { ++firstViews; });
    context->SetStageViewChangedHandler([&secondViews] { ++secondViews; });
    context->SetFocusChangedHandler(
        [&focusChanges](Display::DisplayObject*, Display::DisplayObject*) { ++focusChanges; });
    stage->ViewChanged();
    stage->FocusChanged(nullptr, nullptr);
    EXPECT_EQ(firstViews, 0) << "a new handler replaces the old subscription";
    EXPECT_EQ(secondViews, 1);
    EXPECT_EQ(focusChanges, 1);

    std::vector<std::string> order;
    context->closeContextConnections = [&] { order.push_back(context->IsClosed() ? "closed" : "open"); };
    context->Shutdown();
    EXPECT_EQ(order, std::vector<std::string>{"open"}) << "connections close before the context does";
    stage->ViewChanged();
    stage->FocusChanged(nullptr, nullptr);
    EXPECT_EQ(secondViews, 1);
    EXPECT_EQ(focusChanges, 1);
    EXPECT_EQ(context->CurrentBuiltinSet()->viewChangedSubscription, 0);
    EXPECT_FALSE(context->CurrentBuiltinSet()->focusChangedHandler);
}

}  // namespace Avm1AsyncCallbacksTestsDetail
}  // namespace Veltrane::Avm1
