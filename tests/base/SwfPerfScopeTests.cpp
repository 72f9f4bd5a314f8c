// Performance scopes: only the outermost main-thread scope of a category
// times; other threads and scopes opened before a main thread count nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/SwfPerfScope.h"

namespace Veltrane::Core {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t Nanos(Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::int64_t Total(SwfPerfCategory c) { return SwfPerfScope::Totals()[static_cast<std::size_t>(c)]; }

class SwfPerfScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SwfPerfScope::SetMainThread(std::this_thread::get_id());
        SwfPerfScope::ResetTotals();
    }
    void TearDown() override {
        SwfPerfScope::markerHook = nullptr;
        SwfPerfScope::SetMainThread(std::thread::id{});
        SwfPerfScope::ResetTotals();
    }
};

TEST_F(SwfPerfScopeTest, CategoriesAndMarkerNamesAreFixed) {
    const struct {
        SwfPerfCategory category;
        std::int32_t value;
        const char* name;
    } cases[] = {
        {SwfPerfCategory::RuntimeUpdate, 0, "Veltrane.RuntimeUpdate"},
        {SwfPerfCategory::Avm1Script, 1, "Veltrane.Avm1Script"},
        {SwfPerfCategory::StageRender, 2, "Veltrane.StageRender"},
        {SwfPerfCategory::ShapePrefetch, 3, "Veltrane.ShapePrefetch"},
        {SwfPerfCategory::MeshBuild, 4, "Veltrane.MeshBuild"},
        {SwfPerfCategory::BitmapDraw, 5, "Veltrane.BitmapDraw"},
        {SwfPerfCategory::BitmapDecode, 6, "Veltrane.BitmapDecode"},
        {SwfPerfCategory::FilterRender, 7, "Veltrane.FilterRender"},
        {SwfPerfCategory::TextRender, 8, "Veltrane.TextRender"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<std::int32_t>(c.category), c.value);
        EXPECT_STREQ(SwfPerfScope::MarkerName(c.category), c.name);
    }
    EXPECT_EQ(SwfPerfScope::MarkerName(static_cast<SwfPerfCategory>(9)), nullptr);
}

TEST_F(SwfPerfScopeTest, NestedScopesOfOneCategoryAddOnlyTheOuterDuration) {
    const Clock::time_point before = Clock::now();
    {
        SwfPerfScope outer(SwfPerfCategory::StageRender);
        Sleep(10);
        {
            SwfPerfScope inner(SwfPerfCategory::StageRender);
            EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::StageRender), 2);
            Sleep(10);
        }
        EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::StageRender), 1);
        Sleep(10);
    }
    const std::int64_t outside = Nanos(Clock::now() - before);
    const std::int64_t total = Total(SwfPerfCategory::StageRender);
    EXPECT_GE(total, 30'000'000);
    // Counting the inner scope too would exceed the time measured around both.
    EXPECT_LE(total, outside);
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::StageRender), 0);
    for (std::int32_t i = 0; i < kSwfPerfCategoryCount; ++i) {
        if (i != static_cast<std::int32_t>(SwfPerfCategory::StageRender)) {
            EXPECT_EQ(SwfPerfScope::Totals()[static_cast<std::size_t>(i)], 0) << i;
        }
    }
}

TEST_F(SwfPerfScopeTest, AnInnerScopeOfAnotherCategoryCountsInBoth) {
    std::int64_t innerOutside = 0;
    {
        SwfPerfScope stage(SwfPerfCategory::StageRender);
        Sleep(10);
        const Clock::time_point before = Clock::now();
        {
            SwfPerfScope text(SwfPerfCategory::TextRender);
            Sleep(10);
        }
        innerOutside = Nanos(Clock::now() - before);
    }
    const std::int64_t text = Total(SwfPerfCategory::TextRender);
    EXPECT_GE(text, 10'000'000);
    EXPECT_LE(text, innerOutside);
    EXPECT_GE(Total(SwfPerfCategory::StageRender), 20'000'000);
    EXPECT_GT(Total(SwfPerfCategory::StageRender), text);
}

TEST_F(SwfPerfScopeTest, AWorkerThreadsScopeAddsNothingAndLeavesTheDepth) {
    SwfPerfScope mine(SwfPerfCategory::MeshBuild);
    std::int32_t depthInside = -1;
    std::thread worker([&] {
        SwfPerfScope scope(SwfPerfCategory::MeshBuild);
        SwfPerfScope other(SwfPerfCategory::BitmapDecode);
        depthInside = SwfPerfScope::Depth(SwfPerfCategory::MeshBuild);
        Sleep(5);
    });
    worker.join();
    EXPECT_EQ(depthInside, 1);
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::MeshBuild), 1);
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::BitmapDecode), 0);
    for (std::int64_t total : SwfPerfScope::Totals()) EXPECT_EQ(total, 0);
}

TEST_F(SwfPerfScopeTest, AScopeOpenedBeforeTheFirstTickNeverCounts) {
    SwfPerfScope::SetMainThread(std::thread::id{});
    {
        SwfPerfScope early(SwfPerfCategory::RuntimeUpdate);
        EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::RuntimeUpdate), 0);
        Sleep(2);
        // The first tick declares this thread while the scope is still open.
        SwfPerfScope::SetMainThread(std::this_thread::get_id());
    }
    EXPECT_EQ(Total(SwfPerfCategory::RuntimeUpdate), 0);
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::RuntimeUpdate), 0);
    // Scopes opened after the declaration count as usual.
    { SwfPerfScope later(SwfPerfCategory::RuntimeUpdate); }
    EXPECT_GT(Total(SwfPerfCategory::RuntimeUpdate), 0);
}

TEST_F(SwfPerfScopeTest, ResettingWhileOpenKeepsTheDepthAndTheScopesFullDuration) {
    const Clock::time_point before = Clock::now();
    {
        SwfPerfScope open(SwfPerfCategory::FilterRender);
        Sleep(10);
        SwfPerfScope::ResetTotals();
        EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::FilterRender), 1);
        Sleep(10);
    }
    EXPECT_GE(Total(SwfPerfCategory::FilterRender), 20'000'000);
    EXPECT_LE(Total(SwfPerfCategory::FilterRender), Nanos(Clock::now() - before));
    EXPECT_EQ(SwfPerfScope::Depth(SwfPerfCategory::FilterRender), 0);
    SwfPerfScope::ResetTotals();
    for (std::int64_t total : SwfPerfScope::Totals()) EXPECT_EQ(total, 0);
}

TEST_F(SwfPerfScopeTest, TheHookSeesOneBeginAndOneEndPerScopeOnEveryThread) {
    struct Call {
        std::string name;
        bool begin;
        std::thread::id thread;
    };
    std::mutex lock;
    std::vector<Call> calls;
    SwfPerfScope::markerHook = [&](const char* name, bool begin) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back({name, begin, std::this_thread::get_id()});
    };
    {
        SwfPerfScope outer(SwfPerfCategory::Avm1Script);
        SwfPerfScope nested(SwfPerfCategory::Avm1Script);
        SwfPerfScope other(SwfPerfCategory::TextRender);
    }
    std::thread worker([] { SwfPerfScope scope(SwfPerfCategory::BitmapDecode); });
    worker.join();
    SwfPerfScope::SetMainThread(std::thread::id{});
    { SwfPerfScope early(SwfPerfCategory::BitmapDraw); }

    ASSERT_EQ(calls.size(), 10u);
    // Per thread the calls nest: every end closes the latest open begin.
    std::map<std::thread::id, std::vector<std::string>> open;
    std::map<std::string, int> begins;
    for (const Call& call : calls) {
        std::vector<std::string>& stack = open[call.thread];
        if (call.begin) {
            stack.push_back(call.name);
            ++begins[call.name];
        } else {
            ASSERT_FALSE(stack.empty());
            EXPECT_EQ(stack.back(), call.name);
            stack.pop_back();
        }
    }
    for (const auto& [thread, stack] : open) EXPECT_TRUE(stack.empty());
    EXPECT_EQ(begins["Veltrane.Avm1Script"], 2);
    EXPECT_EQ(begins["Veltrane.TextRender"], 1);
    EXPECT_EQ(begins["Veltrane.BitmapDecode"], 1);
    EXPECT_EQ(begins["Veltrane.BitmapDraw"], 1);
    for (const Call& call : calls) {
        EXPECT_EQ(call.thread == std::this_thread::get_id(), call.name != "Veltrane.BitmapDecode") << call.name;
    }
}

}  // namespace
}  // namespace Veltrane::Core
