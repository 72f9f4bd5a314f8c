// Input scripts become the exact events they name, in time order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/InputScript.h"

namespace {

using Veltrane::InputScript;
using Veltrane::ScriptEvent;
using Veltrane::Platform::EventKind;

// One expected event: time, kind, and the fields that kind carries.
struct Expected {
    double time;
    EventKind kind;
    int keyCode = 0;
    int location = 0;
    std::string code = {};
    float x = 0, y = 0;
    int button = 0;
    std::string path = {};
};

struct Case {
    const char* script;
    std::vector<Expected> events;
};

void ExpectEvents(const std::string& script, const std::vector<Expected>& expected) {
    const std::vector<ScriptEvent> events = InputScript::Parse(script);
    ASSERT_EQ(events.size(), expected.size()) << script;
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(script + std::string(" #") + std::to_string(i));
        const auto& got = events[i].event;
        const Expected& want = expected[i];
        EXPECT_NEAR(events[i].time, want.time, 1e-6);
        EXPECT_EQ(got.type, want.kind);
        EXPECT_EQ(got.keyCode, want.keyCode);
        EXPECT_EQ(got.keyLocation, want.location);
        EXPECT_EQ(got.code, want.code);
        EXPECT_FLOAT_EQ(got.x, want.x);
        EXPECT_FLOAT_EQ(got.y, want.y);
        EXPECT_EQ(got.button, want.button);
        EXPECT_EQ(got.path, want.path);
        EXPECT_EQ(got.pressure, 1.0f);
        EXPECT_EQ(got.modifiers, 0);
        EXPECT_EQ(got.pointerKind, 0);
    }
}

TEST(InputScriptTest, StatementsGiveTheirEvents) {
    const EventKind down = EventKind::KeyDown, up = EventKind::KeyUp, move = EventKind::PointerMoved;
    const EventKind pdown = EventKind::PointerDown, pup = EventKind::PointerUp;
    const std::vector<Case> cases = {
        {"1:tap:Space", {{1.0, down, 32, 0, "Space"}, {1.1, up, 32, 0, "Space"}}},
        {"2.5:quit", {}},
        {"2.5:quit:", {{2.5, EventKind::Quit}}},
        {"0:click:100:200;0:down:KeyA",
         {{0, move, 0, 0, "", 100, 200},
          {0, down, 65, 0, "KeyA"},
          {0.02, pdown, 0, 0, "", 100, 200},
          {0.1, pup, 0, 0, "", 100, 200}}},
        {"0:rclick:5:6", {{0, move, 0, 0, "", 5, 6}, {0.02, pdown, 0, 0, "", 5, 6, 1}, {0.1, pup, 0, 0, "", 5, 6, 1}}},
        {"1:sweep:0:0:100:0:0.01", {{1.0, move}, {1.005, move, 0, 0, "", 50, 0}, {1.01, move, 0, 0, "", 100, 0}}},
        {"0:sweep:0:0:10:20:0", {{0, move}, {0.004, move, 0, 0, "", 10, 20}}},
        {"3:drop:/tmp/my game.swf", {{3, EventKind::FileDropped, 0, 0, "", 0, 0, 0, "/tmp/mygame.swf"}}},
        {"3:drop:c:/a:b.swf", {{3, EventKind::FileDropped, 0, 0, "", 0, 0, 0, "c:/a:b.swf"}}},
        {"1:down:ShiftRight", {{1, down, 16, 2, "ShiftRight"}}},
        {"1:down:ControlLeft", {{1, down, 17, 1, "ControlLeft"}}},
        {"1:down:ArrowRight", {{1, down, 39, 0, "ArrowRight"}}},
        {"1:down:F5", {{1, down, 116, 0, "F5"}}},
        {"1:down:F12\r\n1:up:Digit7", {{1, down, 123, 0, "F12"}, {1, up, 55, 0, "Digit7"}}},
        {"1:down:AltRight", {{1, down, 0, 2, "AltRight"}}},
        {"5:up:Space;1:down:Space", {{1, down, 32, 0, "Space"}, {5, up, 32, 0, "Space"}}},
        {"1:mdown:3:4;2:mup:5:6",
         {{1, move, 0, 0, "", 3, 4},
          {1.02, pdown, 0, 0, "", 3, 4},
          {2, move, 0, 0, "", 5, 6},
          {2.02, pup, 0, 0, "", 5, 6}}},
        {"x:move:1:2", {{0, move, 0, 0, "", 1, 2}}},
        {"1:move:1;1:jump:a:b;1:sweep:1:2:3:4;;  ;", {}},
    };
    for (const Case& c : cases) ExpectEvents(c.script, c.events);
}

TEST(InputScriptTest, AHugeSweepIsBounded) {
    // Without a bound this would ask for 250 billion events.
    EXPECT_EQ(InputScript::Parse("0:sweep:0:0:1:1:1e9").size(), 100001u);
}

TEST(InputScriptTest, DeliversDueEntriesOnceInOrder) {
    InputScript script(InputScript::Parse("0:down:KeyA;0.5:up:KeyA;2:quit:x"));
    std::vector<EventKind> seen;
    auto record = [&seen](const Veltrane::Platform::Event& event) { seen.push_back(event.type); };
    script.DeliverDue(1.0, record);
    EXPECT_EQ(seen, (std::vector<EventKind>{EventKind::KeyDown, EventKind::KeyUp}));
    script.DeliverDue(1.0, record);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(script.Exhausted());
    script.DeliverDue(5.0, record);
    EXPECT_EQ(seen.back(), EventKind::Quit);
    EXPECT_TRUE(script.Exhausted());
}

TEST(InputScriptTest, AtNamesAFileReadUnchanged) {
    char path[] = "/tmp/veltrane-script-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "1:tap:KeyB\r\n2:quit:\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    EXPECT_EQ(InputScript::ReadSource(std::string("@") + path), text);
    EXPECT_EQ(InputScript::Parse(InputScript::ReadSource(std::string("@") + path)).size(), 3u);
    std::remove(path);
    EXPECT_EQ(InputScript::ReadSource(std::string("@") + path), "");
    EXPECT_EQ(InputScript::ReadSource("1:quit:"), "1:quit:");
}

}  // namespace
