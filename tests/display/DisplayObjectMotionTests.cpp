#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/display/DisplayObjectPool.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"

using namespace Veltrane::Display;
using Veltrane::Types::ColorTransform;
using Veltrane::Types::Matrix2D;
using Veltrane::Types::Rect;
using Veltrane::Types::TwipsRect;
using Veltrane::Types::Vector2;

namespace {

class MotionTestLeaf : public DisplayObject {
public:
    const char* GetClassName() const override { return "MotionTestLeaf"; }
    TwipsRect GetLocalBounds() override { return bounds; }
    TwipsRect bounds{0, 200, 0, 200};
};

Matrix2D MotionTestTranslate(float x, float y) { return Matrix2D{1, 0, 0, 1, x, y}; }

Matrix2D MotionTestRotation(double degrees, double scale = 1.0, float tx = 0, float ty = 0) {
    const double r = degrees * 3.14159265358979323846 / 180.0;
    return Matrix2D{static_cast<float>(scale * std::cos(r)),
                    static_cast<float>(scale * std::sin(r)),
                    static_cast<float>(-scale * std::sin(r)),
                    static_cast<float>(scale * std::cos(r)),
                    tx,
                    ty};
}

}  // namespace

// Smooth motion on, fresh drawing-time values; the process-wide state is
// put back afterwards.
class DisplayObjectMotionTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = Saved{DisplayList::frameStamp,
                       DisplayList::previousFrameStamp,
                       DisplayList::movedThisFrame,
                       DisplayList::movedLastFrame,
                       DisplayList::smoothMotion,
                       DisplayList::interpolationFraction,
                       DisplayList::teleportDistanceSquared,
                       DisplayList::pointerX,
                       DisplayList::pointerY,
                       DisplayList::pointerMoved};
        DisplayList::smoothMotion = 1;
        DisplayList::interpolationFraction = -1.0f;
        DisplayList::teleportDistanceSquared = 0.0f;
        DisplayList::pointerMoved = 0;
        DisplayList::interpolatedValueCount = 0;
        DisplayList::followingPointerCount = 0;
    }
    void TearDown() override {
        pool_ = std::make_unique<Veltrane::DisplayTesting::DisplayObjectPool>();
        DisplayList::frameStamp = saved_.frameStamp;
        DisplayList::previousFrameStamp = saved_.previousFrameStamp;
        DisplayList::movedThisFrame = saved_.movedThisFrame;
        DisplayList::movedLastFrame = saved_.movedLastFrame;
        DisplayList::smoothMotion = saved_.smoothMotion;
        DisplayList::interpolationFraction = saved_.t;
        DisplayList::teleportDistanceSquared = saved_.teleport;
        DisplayList::pointerX = saved_.pointerX;
        DisplayList::pointerY = saved_.pointerY;
        DisplayList::pointerMoved = saved_.pointerMoved;
    }

    template <typename T>
    T* Make() {
        return pool_->Make<T>();
    }
    // A leaf placed one frame ago, so its moves from now on are interpolated.
    MotionTestLeaf* Settled() {
        MotionTestLeaf* leaf = Make<MotionTestLeaf>();
        NextFrame();
        return leaf;
    }
    static void NextFrame() { DisplayList::AdvanceFrameStamp(true); }
    static void Draw(float t) { DisplayList::interpolationFraction = t; }

private:
    struct Saved {
        std::uint64_t frameStamp, previousFrameStamp;
        std::uint8_t movedThisFrame, movedLastFrame, smoothMotion;
        float t, teleport, pointerX, pointerY;
        std::uint8_t pointerMoved;
    } saved_{};
    // Replaced in TearDown so the objects go before the shared state is put back.
    std::unique_ptr<Veltrane::DisplayTesting::DisplayObjectPool> pool_ =
        std::make_unique<Veltrane::DisplayTesting::DisplayObjectPool>();
};

TEST_F(DisplayObjectMotionTest, MoveIsDrawnPartWay) {
    MotionTestLeaf* leaf = Settled();
    leaf->SetMatrix(MotionTestTranslate(100, -40));
    EXPECT_EQ(DisplayList::movedThisFrame, 1);
    NextFrame();
    const struct {
        float t;
        float x, y;
    } cases[] = {{0.0f, 0, 0}, {0.5f, 50, -20}, {0.25f, 25, -10}, {1.0f, 100, -40}, {7.0f, 100, -40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        Draw(c.t);
        const Matrix2D m = leaf->GetInterpolatedMatrix();
        EXPECT_FLOAT_EQ(m.tx, c.x);
        EXPECT_FLOAT_EQ(m.ty, c.y);
        EXPECT_FLOAT_EQ(m.a, 1.0f);
        EXPECT_FLOAT_EQ(leaf->GetInterpolatedConcatenatedMatrix().tx, c.x);
    }
    EXPECT_GT(DisplayList::interpolatedValueCount, 0);
    // Outside drawing the concatenated matrix is the render matrix.
    Draw(-1.0f);
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedConcatenatedMatrix().tx, 100.0f);
    // A frame later, without a move, it stands still.
    NextFrame();
    Draw(0.5f);
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedMatrix().tx, 100.0f);
}

TEST_F(DisplayObjectMotionTest, SecondMoveInAFrameStartsFromThePreviousFrameEnd) {
    MotionTestLeaf* leaf = Settled();
    leaf->SetMatrix(MotionTestTranslate(100, 0));
    leaf->SetMatrix(MotionTestTranslate(300, 0));
    NextFrame();
    Draw(0.5f);
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedMatrix().tx, 150.0f);

    // Changed again during the current frame: drawn between the two frames before.
    leaf->SetMatrix(MotionTestTranslate(1000, 0));
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedMatrix().tx, 150.0f);
    Draw(1.0f);
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedMatrix().tx, 300.0f);
}

TEST_F(DisplayObjectMotionTest, NewlyPlacedOrShownObjectsAreNotInterpolated) {
    MotionTestLeaf* fresh = Make<MotionTestLeaf>();
    fresh->SetMatrix(MotionTestTranslate(100, 0));
    NextFrame();
    Draw(0.5f);
    EXPECT_FLOAT_EQ(fresh->GetInterpolatedMatrix().tx, 100.0f);

    MotionTestLeaf* shown = Settled();
    shown->SetVisible(false);
    NextFrame();
    shown->SetMatrix(MotionTestTranslate(100, 0));
    shown->SetVisible(true);
    NextFrame();
    EXPECT_FLOAT_EQ(shown->GetInterpolatedMatrix().tx, 100.0f);
    EXPECT_FLOAT_EQ(shown->GetInterpolatedConcatenatedMatrix().tx, 100.0f);

    // Attached to a container in the frame of the move.
    MotionTestLeaf* attached = Settled();
    auto* container = Make<DisplayObjectContainer>();
    attached->SetMatrix(MotionTestTranslate(100, 0));
    container->PlaceChildAtDepth(attached, 1);
    NextFrame();
    EXPECT_FLOAT_EQ(attached->GetInterpolatedMatrix().tx, 100.0f);

    // Nothing is recorded with smooth motion off.
    MotionTestLeaf* plain = Settled();
    DisplayList::smoothMotion = 0;
    plain->SetMatrix(MotionTestTranslate(100, 0));
    NextFrame();
    EXPECT_FLOAT_EQ(plain->GetInterpolatedMatrix().tx, 100.0f);
}

TEST_F(DisplayObjectMotionTest, RotationsTurnOrJump) {
    Draw(0.5f);
    struct Case {
        const char* what;
        Matrix2D to;
        Matrix2D expected;
    };
    const double c15 = std::cos(15.0 * 3.14159265358979323846 / 180.0);
    const double s15 = std::sin(15.0 * 3.14159265358979323846 / 180.0);
    // Identity to 3 x (30 degrees): the column blend, stretched to length 2.
    const double c30 = std::cos(30.0 * 3.14159265358979323846 / 180.0);
    const double bx = (1.0 + 3.0 * c30) / 2.0, by = 1.5 / 2.0;
    const double bl = std::sqrt(bx * bx + by * by);
    const float ba = float(2.0 * bx / bl), bb = float(2.0 * by / bl);
    const Case cases[] = {
        // Columns 30 degrees apart: turned half way, length kept.
        {"30 degrees", MotionTestRotation(30), Matrix2D{float(c15), float(s15), float(-s15), float(c15), 0, 0}},
        // Length blended too: 1 to 3 gives 2 half way.
        {"30 degrees, scale 3", MotionTestRotation(30, 3.0, 100, 0), Matrix2D{ba, bb, -bb, ba, 50, 0}},
        // 90 degrees about the bounds' centre (100, 100): the linear part jumps
        // and the centre, which does not move, stays.
        {"90 degrees about the centre", Matrix2D{0, 1, -1, 0, 200, 0}, Matrix2D{0, 1, -1, 0, 200, 0}},
        // 90 degrees where the origin moves less than the centre: the origin
        // moves half way, the linear part jumps.
        {"90 degrees about the origin", Matrix2D{0, 1, -1, 0, 40, 0}, Matrix2D{0, 1, -1, 0, 20, 0}},
        // A flip is never turned: mirrored about the centre, it jumps.
        {"mirror", Matrix2D{-1, 0, 0, 1, 200, 0}, Matrix2D{-1, 0, 0, 1, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotionTestLeaf* leaf = Settled();
        leaf->SetMatrix(c.to);
        NextFrame();
        const Matrix2D m = leaf->GetInterpolatedMatrix();
        EXPECT_NEAR(m.a, c.expected.a, 1e-5f);
        EXPECT_NEAR(m.b, c.expected.b, 1e-5f);
        EXPECT_NEAR(m.c, c.expected.c, 1e-5f);
        EXPECT_NEAR(m.d, c.expected.d, 1e-5f);
        EXPECT_NEAR(m.tx, c.expected.tx, 1e-3f);
        EXPECT_NEAR(m.ty, c.expected.ty, 1e-3f);
    }
}

TEST_F(DisplayObjectMotionTest, TeleportsAreDrawnAtTheNewPlace) {
    DisplayList::teleportDistanceSquared = 100.0f * 100.0f;
    Draw(0.5f);
    MotionTestLeaf* small = Make<MotionTestLeaf>();
    MotionTestLeaf* large = Make<MotionTestLeaf>();
    // Measured in Stage space: 20 twips under a parent scaled by 10 are 200.
    auto* parent = Make<DisplayObjectContainer>();
    parent->SetMatrix(Matrix2D{10, 0, 0, 10, 0, 0});
    MotionTestLeaf* scaled = Make<MotionTestLeaf>();
    parent->PlaceChildAtDepth(scaled, 1);
    NextFrame();
    small->SetMatrix(MotionTestTranslate(80, 0));
    large->SetMatrix(MotionTestTranslate(0, 150));
    scaled->SetMatrix(MotionTestTranslate(20, 0));
    NextFrame();
    EXPECT_FLOAT_EQ(small->GetInterpolatedMatrix().tx, 40.0f);
    EXPECT_FLOAT_EQ(large->GetInterpolatedMatrix().ty, 150.0f);
    EXPECT_FLOAT_EQ(scaled->GetInterpolatedMatrix().tx, 20.0f);
    DisplayList::teleportDistanceSquared = 0.0f;  // disabled
    EXPECT_FLOAT_EQ(scaled->GetInterpolatedMatrix().tx, 10.0f);
}

TEST_F(DisplayObjectMotionTest, ColourFadesInterpolateButJumpsDoNot) {
    MotionTestLeaf* fading = Settled();
    MotionTestLeaf* flashing = Make<MotionTestLeaf>();
    NextFrame();
    ColorTransform faded;
    faded.alphaMultiplier = 0.4f;
    fading->SetColorTransform(faded);
    ColorTransform flash;
    flash.redOffset = 0.6f;
    flashing->SetColorTransform(flash);
    NextFrame();
    Draw(0.5f);
    const ColorTransform f = fading->GetInterpolatedColorTransform();
    EXPECT_FLOAT_EQ(f.alphaMultiplier, 0.7f);
    EXPECT_FLOAT_EQ(f.redMultiplier, 1.0f);
    EXPECT_EQ(flashing->GetInterpolatedColorTransform(), flash);
    // Two changes in one frame start from the previous frame's end.
    NextFrame();
    ColorTransform step = faded;
    step.alphaMultiplier = 0.5f;
    fading->SetColorTransform(step);
    step.alphaMultiplier = 0.6f;
    fading->SetColorTransform(step);
    NextFrame();
    EXPECT_FLOAT_EQ(fading->GetInterpolatedColorTransform().alphaMultiplier, 0.5f);
    // Placed in the current frame: the current colour.
    auto* container = Make<DisplayObjectContainer>();
    container->PlaceChildAtDepth(fading, 1);
    EXPECT_FLOAT_EQ(fading->GetInterpolatedColorTransform().alphaMultiplier, 0.6f);
}

TEST_F(DisplayObjectMotionTest, ScrollPositionInterpolates) {
    MotionTestLeaf* leaf = Make<MotionTestLeaf>();
    leaf->SetScrollRect(Rect{0, 0, 100, 50});
    NextFrame();
    leaf->SetScrollRect(Rect{10, -4, 120, 50});
    NextFrame();
    Draw(0.5f);
    const std::optional<Rect> r = leaf->GetInterpolatedScrollRect();
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->x, 5.0f);
    EXPECT_FLOAT_EQ(r->y, -2.0f);
    EXPECT_FLOAT_EQ(r->width, 120.0f);
    const Matrix2D m = leaf->GetInterpolatedConcatenatedMatrix();
    EXPECT_FLOAT_EQ(m.tx, -100.0f);
    EXPECT_FLOAT_EQ(m.ty, 40.0f);
    // A jump beyond the teleport distance is drawn at once.
    DisplayList::teleportDistanceSquared = 50.0f * 50.0f;
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedScrollRect()->x, 10.0f);
    leaf->SetScrollRect(std::nullopt);
    EXPECT_FALSE(leaf->GetInterpolatedScrollRect().has_value());
}

TEST_F(DisplayObjectMotionTest, DraggedObjectIsDrawnAtTheLivePointer) {
    auto* parent = Make<DisplayObjectContainer>();
    parent->SetMatrix(MotionTestTranslate(0, 1000));
    MotionTestLeaf* leaf = Make<MotionTestLeaf>();
    parent->PlaceChildAtDepth(leaf, 1);
    leaf->SetMatrix(MotionTestTranslate(500, 0));
    DisplayList::pointerX = 0.0f;
    DisplayList::pointerY = 900.0f;
    NextFrame();
    Draw(0.5f);
    // Each frame the pointer and the object move 100 twips to the right.
    for (int frame = 1; frame <= 6; ++frame) {
        DisplayList::pointerX += 100.0f;
        leaf->SetMatrix(MotionTestTranslate(500.0f + 100.0f * frame, 0));
        NextFrame();
        DisplayList::pointerMoved = 1;
        leaf->GetInterpolatedConcatenatedMatrix();
    }
    EXPECT_TRUE(leaf->followingPointer);
    EXPECT_GT(leaf->followCountX, 2);
    EXPECT_EQ(leaf->followCountY, 0);
    EXPECT_FLOAT_EQ(leaf->followOffsetX, 500.0f);
    EXPECT_FLOAT_EQ(leaf->followOffsetY, 100.0f);
    EXPECT_GT(DisplayList::followingPointerCount, 0);
    // The pointer moves on before the next frame: the object is drawn with it.
    DisplayList::pointerX += 30.0f;
    const Matrix2D m = leaf->GetInterpolatedConcatenatedMatrix();
    EXPECT_FLOAT_EQ(m.tx, DisplayList::pointerX + 500.0f);
    EXPECT_FLOAT_EQ(m.ty, 1000.0f);
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedLocalMatrix().tx, DisplayList::pointerX + 500.0f);

    // Letting go: the object stops, the pointer keeps moving.
    for (int frame = 0; frame < 2; ++frame) {
        DisplayList::pointerX += 100.0f;
        NextFrame();
        leaf->GetInterpolatedConcatenatedMatrix();
    }
    EXPECT_EQ(leaf->followCountX, 0);
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedConcatenatedMatrix().tx, 1100.0f);
}

TEST_F(DisplayObjectMotionTest, DeepTreeDrawsWithoutRecursion) {
    constexpr int kDepth = 100000;
    MotionTestLeaf* leaf = Make<MotionTestLeaf>();
    DisplayObjectContainer* node = Make<DisplayObjectContainer>();
    node->matrix = MotionTestTranslate(1, 0);
    node->PlaceChildAtDepth(leaf, 1);
    DisplayObjectContainer* middle = nullptr;
    for (int i = 1; i < kDepth; ++i) {
        auto* above = Make<DisplayObjectContainer>();
        above->matrix = MotionTestTranslate(1, 0);
        above->PlaceChildAtDepth(node, 1);
        node = above;
        if (i == kDepth / 2) middle = node;
    }
    NextFrame();
    middle->SetMatrix(MotionTestTranslate(101, 0));
    NextFrame();
    Draw(0.5f);
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedConcatenatedMatrix().tx, static_cast<float>(kDepth + 50));
    EXPECT_FLOAT_EQ(leaf->GetInterpolatedLocalMatrix().tx, 0.0f);
}
