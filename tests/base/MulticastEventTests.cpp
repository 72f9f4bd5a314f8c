#include "base/MulticastEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Veltrane {
namespace {

TEST(MulticastEventTest, IdsAndRemoval) {
    MulticastEvent<int> event;
    std::vector<std::string> calls;
    EXPECT_EQ(0, event.Add(nullptr));
    EXPECT_FALSE(event.HasHandlers());
    const int first = event.Add([&](int v) { calls.push_back("1:" + std::to_string(v)); });
    const int second = event.Add([&](int v) { calls.push_back("2:" + std::to_string(v)); });
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, second);
    event.Invoke(5);
    EXPECT_EQ((std::vector<std::string>{"1:5", "2:5"}), calls);

    EXPECT_FALSE(event.Remove(0));
    EXPECT_FALSE(event.Remove(3));
    EXPECT_TRUE(event.Remove(first));
    EXPECT_FALSE(event.Remove(first));
    calls.clear();
    event(6);
    EXPECT_EQ((std::vector<std::string>{"2:6"}), calls);
    EXPECT_TRUE(event.Remove(second));
    EXPECT_FALSE(event.HasHandlers());
    EXPECT_FALSE(event.Remove(second));
    event.Invoke(7);
    EXPECT_EQ(1u, calls.size());
    EXPECT_EQ(3, event.Add([](int) {}));  // ids are not reused
}

TEST(MulticastEventTest, ChangesDuringRaiseApplyFromNextRaise) {
    MulticastEvent<> event;
    std::vector<std::string> calls;
    int selfId = 0;
    int otherId = 0;
    selfId = event.Add([&] {
        calls.push_back("self");
        event.Remove(selfId);
    });
    event.Add([&] {
        calls.push_back("adder");
        if (!otherId) otherId = event.Add([&] { calls.push_back("late"); });
    });
    event.Invoke();
    EXPECT_EQ((std::vector<std::string>{"self", "adder"}), calls);
    calls.clear();
    event.Invoke();
    EXPECT_EQ((std::vector<std::string>{"adder", "late"}), calls);
}

TEST(MulticastEventTest, HandlerRemovingALaterHandlerStillCallsItThisTime) {
    MulticastEvent<const std::string&> event;
    std::vector<std::string> calls;
    int laterId = 0;
    event.Add([&](const std::string& s) {
        calls.push_back("first " + s);
        event.Remove(laterId);
    });
    laterId = event.Add([&](const std::string& s) { calls.push_back("later " + s); });
    event.Invoke(std::string("x"));
    event.Invoke(std::string("y"));
    EXPECT_EQ((std::vector<std::string>{"first x", "later x", "first y"}), calls);
}

TEST(MulticastEventTest, ReferenceArgumentsReachHandlers) {
    MulticastEvent<int&> event;
    event.Add([](int& v) { v += 1; });
    event.Add([](int& v) { v *= 10; });
    int value = 1;
    event.Invoke(value);
    EXPECT_EQ(20, value);
}

TEST(MulticastEventTest, DuplicateHandlersRemoveOneAtATime) {
    MulticastEvent<> event;
    int count = 0;
    auto handler = [&] { ++count; };
    const int a = event.Add(handler);
    event.Add(handler);
    event.Invoke();
    EXPECT_EQ(2, count);
    EXPECT_TRUE(event.Remove(a));
    event.Invoke();
    EXPECT_EQ(3, count);
    EXPECT_EQ(1u, event.HandlerCount());
}

}  // namespace
}  // namespace Veltrane
