#include "input/SwfGestureRecognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "display/Stage.h"
#include "input/SwfInputManager.h"

namespace Veltrane::Input {
namespace {

using Lines = std::vector<std::string>;

class GestureTest : public ::testing::Test {
protected:
    GestureTest() : recognizer(stage) {
        recognizer.clock = [this] { return now; };
        recognizer.GestureRecognized.Add([this](const SwfGestureEventData& e) {
            static const char* kKinds[] = {"", "tap2", "pan", "zoom", "rotate", "pressAndTap", "swipe"};
            static const char* kPhases[] = {"begin", "update", "end", "all"};
            std::string line = std::string(kKinds[e.kind]) + " " + kPhases[e.phase];
            if (e.kind == 3 && e.phase == 1) line += " scale " + std::to_string(std::lround(e.scale * 100));
            if (e.kind == 4 && e.phase == 1) line += " rotation " + std::to_string(std::lround(e.rotation));
            if (e.canceled) line += " canceled";
            log.push_back(line);
            events.push_back(e);
        });
    }
    ~GestureTest() override { delete stage; }

    // Sets the contacts of one update (id -> stage twips) and runs the recognizer.
    Lines Frame(std::initializer_list<std::pair<int32_t, Types::Vector2>> points, double dt = 0.05) {
        now += dt;
        contacts.clear();
        for (const auto& [id, p] : points) {
            auto c = std::make_shared<SwfTouchContactState>();
            c->stagePosition = p;
            c->devicePhase = 2;
            contacts[id] = c;
        }
        log.clear();
        recognizer.Update(contacts);
        return log;
    }

    // Two fingers 1000 twips apart, started together, held past the tap time: a pan.
    void StartPan() {
        Frame({{1, {0, 0}}, {2, {1000, 0}}});
        EXPECT_EQ(Frame({{1, {0, 0}}, {2, {1000, 0}}}, 0.3), (Lines{"pan begin", "pan update"}));
    }

    Display::Stage* stage = new Display::Stage();
    SwfGestureRecognizer recognizer;
    std::map<int32_t, std::shared_ptr<SwfTouchContactState>> contacts;
    Lines log;
    std::vector<SwfGestureEventData> events;
    double now = 10.0;
};

TEST_F(GestureTest, TwoFingerTap) {
    Frame({{1, {0, 0}}, {2, {1000, 0}}});
    Frame({{1, {10, 0}}, {2, {1000, 10}}}, 0.1);
    EXPECT_EQ(Frame({}, 0.1), Lines{"tap2 all"});
    EXPECT_FLOAT_EQ(events[0].position.x, 500.0f);
    EXPECT_EQ(events[0].touchCount, 2);
}

TEST_F(GestureTest, PanBeginsAfterTheTapTimeAndEndsWhenAFingerLifts) {
    StartPan();
    EXPECT_EQ(Frame({{1, {100, 0}}, {2, {1100, 0}}}), Lines{"pan update"});
    EXPECT_FLOAT_EQ(events.back().offset.x, 100.0f);
    EXPECT_EQ(Frame({{2, {1100, 0}}}), Lines{"pan end"});
    EXPECT_EQ(Frame({}), Lines{});
}

TEST_F(GestureTest, PanTurnsIntoZoomOrRotate) {
    StartPan();
    // 1000 -> 1100 twips with about one degree of turn.
    const float a = 1.0f * 3.14159265f / 180.0f;
    EXPECT_EQ(Frame({{1, {0, 0}}, {2, {1100 * std::cos(a), 1100 * std::sin(a)}}}),
              (Lines{"pan end", "zoom begin", "zoom update scale 110"}));
    EXPECT_EQ(Frame({{1, {0, 0}}, {2, {0, 1100}}}), Lines{"zoom update scale 100"});  // a zoom stays a zoom
    EXPECT_EQ(Frame({}), Lines{"zoom end"});

    StartPan();
    const float b = 20.0f * 3.14159265f / 180.0f;
    EXPECT_EQ(Frame({{1, {0, 0}}, {2, {1010 * std::cos(b), 1010 * std::sin(b)}}}),
              (Lines{"pan end", "rotate begin", "rotate update rotation 20"}));
    // 350 degrees further is reported as -10.
    const float c = (20.0f + 350.0f) * 3.14159265f / 180.0f;
    EXPECT_EQ(Frame({{1, {0, 0}}, {2, {1010 * std::cos(c), 1010 * std::sin(c)}}}), Lines{"rotate update rotation -10"});
    log.clear();
    recognizer.Cancel();
    EXPECT_EQ(log, (Lines{"rotate end canceled"}));
}

TEST_F(GestureTest, PressAndTap) {
    Frame({{1, {0, 0}}});
    Frame({{1, {0, 0}}}, 0.3);
    Frame({{1, {0, 0}}, {2, {500, 500}}});
    EXPECT_EQ(Frame({{1, {0, 0}}}, 0.1), Lines{"pressAndTap all"});
    EXPECT_FLOAT_EQ(events[0].tapPosition.x, 500.0f);
    EXPECT_FLOAT_EQ(events[0].position.x, 0.0f);
    EXPECT_EQ(Frame({}), Lines{});
}

TEST_F(GestureTest, SwipeNeedsSpeedOneAxisAndOneFinger) {
    for (int i = 0; i <= 4; ++i) Frame({{1, {i * 500.0f, 0}}});  // 2000 twips in 0.2 s
    EXPECT_EQ(Frame({}), Lines{"swipe all"});
    EXPECT_GT(events.back().offset.x, 0.0f);
    // The same stroke after a second finger touched.
    Frame({{1, {0, 0}}, {2, {100, 0}}});
    for (int i = 0; i <= 4; ++i) Frame({{1, {i * 500.0f, 0}}});
    EXPECT_EQ(Frame({}), Lines{});
    // A stroke that stops before lifting.
    for (int i = 0; i <= 4; ++i) Frame({{1, {i * 500.0f, 0}}});
    Frame({{1, {2000, 0}}});
    EXPECT_EQ(Frame({}), Lines{});
}

TEST_F(GestureTest, ScreenPositionsFollowTheStagesView) {
    // 100 x 100 pixels shown at twice the size, 50 pixels in from the left.
    stage->frameRect = Types::TwipsRect{0, 2000, 0, 2000};
    stage->SetViewportSize(300, 200);
    Frame({{1, {0, 0}}, {2, {1000, 0}}});
    Frame({{1, {10, 0}}, {2, {1000, 10}}}, 0.1);
    ASSERT_EQ(Frame({}, 0.1), Lines{"tap2 all"});
    EXPECT_FLOAT_EQ(events.back().position.x, 500.0f);
    EXPECT_FLOAT_EQ(events.back().screenPosition.x, 100.0f);
    EXPECT_FLOAT_EQ(events.back().screenPosition.y, 0.0f);
}

TEST_F(GestureTest, AnglesNormaliseAndNullStagesThrow) {
    EXPECT_FLOAT_EQ(SwfGestureRecognizer::NormalizeAngle(350.0f), -10.0f);
    EXPECT_FLOAT_EQ(SwfGestureRecognizer::NormalizeAngle(-190.0f), 170.0f);
    EXPECT_FLOAT_EQ(SwfGestureRecognizer::NormalizeAngle(std::nanf("")), 0.0f);
    EXPECT_THROW(SwfGestureRecognizer(nullptr), ArgumentNullException);
}

}  // namespace
}  // namespace Veltrane::Input
