// The manager converts window positions through the stage's own view
// transform: scaled, letterboxed, aligned and zoomed stages.
#include <string>
#include <vector>

#include "tests/input/SwfInputManagerTestSupport.h"

namespace Veltrane::InputTesting {
namespace {

struct PointCase {
    float x, y;            // window pixels from the top left
    float twipsX, twipsY;  // where that lands on the stage
    const char* target;
};

class StageViewTest : public ManagerFixture {
protected:
    // A window of the viewport's size; the stage fills it with its view.
    void Window(float width, float height) {
        InputSystem::SetWindowHeightProvider([height] { return static_cast<int>(height); });
        stage->SetViewportSize(width, height);
    }

    std::string TargetAt(float x, float y) {
        Step({Move(x, y)});
        return Name(manager->pointerTarget);
    }

    void ExpectPoints(const std::vector<PointCase>& cases, const char* view) {
        for (const PointCase& c : cases) {
            SCOPED_TRACE(std::string(view) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
            EXPECT_EQ(TargetAt(c.x, c.y), c.target);
            EXPECT_EQ(manager->pointerStagePosition.x, c.twipsX);
            EXPECT_EQ(manager->pointerStagePosition.y, c.twipsY);
        }
    }
};

TEST_F(StageViewTest, ShowAllScalesAndLetterboxes) {
    // 400 x 300 pixels in 1000 x 600: scale 2, bars of 100 pixels left and right.
    Window(1000, 600);
    ExpectPoints(
        {
            {150, 150, 500, 1500, "A"},
            {600, 100, 5000, 1000, "B"},
            {150, 450, 500, 4500, "T"},
            {650, 560, 5500, 5600, "D"},
            {520, 500, 4200, 5000, "C"},
            // The bars show the stage's space beyond the movie: the stage itself.
            {50, 100, -500, 1000, "stage"},
            {950, 100, 8500, 1000, "stage"},
        },
        "show all");
    // Beyond the viewport nothing is under the pointer.
    EXPECT_EQ(TargetAt(1200, 100), "null");
}

TEST_F(StageViewTest, ExactFitNoBorderAndNoScaleWithAlignment) {
    stage->scaleMode = 2;  // exact fit: (2.5, 2)
    Window(1000, 600);
    ExpectPoints({{625, 100, 5000, 1000, "B"}, {125, 100, 1000, 1000, "A"}}, "exact fit");

    stage->scaleMode = 1;  // no border: 2.5 both ways, 75 pixels cut off top and bottom
    stage->UpdateViewTransform();
    ExpectPoints({{625, 50, 5000, 1000, "B"}, {100, 10, 800, 680, "A"}}, "no border");

    stage->scaleMode = 3;  // no scale, top left: the movie at its own size in the corner
    stage->SetAlignString(u"TL");
    stage->UpdateViewTransform();
    ExpectPoints({{250, 50, 5000, 1000, "B"}, {700, 100, 14000, 2000, "stage"}}, "no scale TL");

    stage->SetAlignString(u"BR");  // bottom right: 600 and 300 pixels of space before it
    stage->UpdateViewTransform();
    ExpectPoints({{850, 350, 5000, 1000, "B"}, {100, 100, -10000, -4000, "stage"}}, "no scale BR");
}

TEST_F(StageViewTest, ZoomMovesWhereThePointerLands) {
    Window(800, 600);  // scale 2, no bars
    stage->SetZoom(2.0f, {0, 0}, {0, 0});
    ExpectPoints({{100, 100, 500, 500, "A"}, {500, 50, 2500, 250, "stage"}}, "zoomed at the corner");
    stage->SetZoom(4.0f, {5000, 1000}, {400, 300});  // B's middle under the window's centre
    ExpectPoints({{400, 300, 5000, 1000, "B"}, {80, 0, 4200, 250, "B"}}, "zoomed on B");
    stage->SetZoom(1.0f, {0, 0}, {0, 0});
    ExpectPoints({{500, 100, 5000, 1000, "B"}}, "back to 1");
}

TEST_F(StageViewTest, VirtualPointerUsesTheStageFrameAndSize) {
    Window(1000, 600);  // scale 2, offset 100
    // Fractions of the stage frame land on the movie, not on the bars.
    manager->SetVirtualPointerPosition(Types::Vector2{0.625f, 0.75f});  // (250, 225) pixels: C
    EXPECT_EQ(manager->pointerViewPosition.x, 600.0f);
    EXPECT_EQ(manager->pointerViewPosition.y, 450.0f);
    EXPECT_EQ(manager->pointerStagePosition.x, 5000.0f);
    EXPECT_EQ(manager->pointerStagePosition.y, 4500.0f);
    EXPECT_EQ(Name(manager->pointerTarget), "C");
    // Placing clamps to the movie's corners in the window.
    manager->MoveVirtualPointer(Types::Vector2{-5000.0f, 0.0f});
    EXPECT_EQ(manager->pointerViewPosition.x, 100.0f);
    EXPECT_EQ(manager->pointerStagePosition.x, 0.0f);
    manager->MoveVirtualPointer(Types::Vector2{5000.0f, 5000.0f});
    EXPECT_EQ(manager->pointerViewPosition.x, 900.0f);
    EXPECT_EQ(manager->pointerViewPosition.y, 600.0f);
    EXPECT_EQ(manager->pointerStagePosition.y, 6000.0f);
}

TEST_F(StageViewTest, PinchZoomsTheStageAroundTheFingers) {
    InputSystem::SetTouchSupported(true);
    Window(800, 600);  // scale 2
    Step({TouchDown(0, 100, 100)});
    Step({TouchDown(1, 140, 100)});  // anchor: the middle (120, 100) = stage (60, 50) pixels
    Lines spread = Step({TouchMove(1, 180, 100)});
    ASSERT_FALSE(spread.empty());
    EXPECT_EQ(spread.front(), "view");
    EXPECT_FLOAT_EQ(stage->zoom, 2.0f);
    EXPECT_FLOAT_EQ(stage->viewScale.x, 4.0f);
    // The anchored stage point sits under the fingers' new middle.
    const Types::Vector2 anchor = stage->TwipsToScreen({1200, 1000});
    EXPECT_NEAR(anchor.x, 140.0f, 1e-3);
    EXPECT_NEAR(anchor.y, 100.0f, 1e-3);
    // The same spread again changes nothing: no view event.
    Lines still = Step({TouchMove(1, 180, 100)});
    for (const auto& line : still) EXPECT_NE(line, "view");
    Step({TouchUp(1, 180, 100)});
    Step({TouchUp(0, 100, 100)});
    stage->SetZoom(1.0f, {0, 0}, {0, 0});
}

}  // namespace
}  // namespace Veltrane::InputTesting
