#include <gtest/gtest.h>

#include "display/ButtonObject.h"
#include "display/ButtonStateContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "tests/display/DisplayObjectPool.h"

namespace Veltrane::Display {
namespace {

class ButtonTest : public ::testing::Test {
protected:
    ShapeObject* Square(std::int32_t size) {
        ShapeObject* shape = pool_.Make<ShapeObject>();
        shape->bounds = TwipsRect{0, size, 0, size};
        return shape;
    }
    ButtonStateContainer* State() { return pool_.Make<ButtonStateContainer>(); }
    template <typename T>
    T* Make() {
        return pool_.Make<T>();
    }

private:
    DisplayTesting::DisplayObjectPool pool_;
};

TEST_F(ButtonTest, LoneButtonUnderThePointerIsFound) {
    Stage* stage = Make<Stage>();
    ButtonObject* button = Make<ButtonObject>();
    ButtonStateContainer* up = State();
    ButtonStateContainer* hit = State();
    up->PlaceChildAtDepth(Square(400), 1);
    hit->PlaceChildAtDepth(Square(1000), 1);
    hit->visible = 0;  // never drawn, still hit
    button->SetStateContainer(ButtonObject::kUpState, up);
    button->SetStateContainer(ButtonObject::kHitState, hit);
    stage->PlaceChildAtDepth(button, 1);

    DisplayObject* target = nullptr;
    EXPECT_TRUE(stage->FindPointerTarget({800, 800}, target));
    EXPECT_EQ(target, button) << "the hit state reaches beyond the up state";
    EXPECT_TRUE(button->FindPointerTarget({100, 100}, target));
    EXPECT_EQ(target, button);
    EXPECT_FALSE(stage->FindPointerTarget({1200, 100}, target));

    // Without hit children the up state reacts; without both, the shown state.
    hit->RemoveChild(hit->children[0]);
    EXPECT_TRUE(stage->FindPointerTarget({300, 300}, target));
    EXPECT_EQ(target, button);
    EXPECT_FALSE(stage->FindPointerTarget({800, 800}, target));
    stage->RemoveChild(button);
}

TEST_F(ButtonTest, ScriptPointTestsSeeTheShownStateAndTheFocusRectangleTheHitArea) {
    Stage* stage = Make<Stage>();
    ButtonObject* button = Make<ButtonObject>();
    ButtonStateContainer* up = State();
    ButtonStateContainer* hit = State();
    up->PlaceChildAtDepth(Square(400), 1);
    hit->PlaceChildAtDepth(Square(1000), 1);
    button->SetStateContainer(ButtonObject::kUpState, up);
    button->SetStateContainer(ButtonObject::kHitState, hit);
    stage->PlaceChildAtDepth(button, 1);
    button->SetX(10);  // 200 twips to the right

    struct Case {
        Vector2 point;
        bool script;
        bool pointer;
    };
    const Case cases[] = {{{300, 100}, true, true}, {{900, 900}, false, true}, {{100, 100}, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(button->HitTestPoint(true, c.point), c.script) << c.point.x;
        EXPECT_EQ(stage->HitTestPoint(true, c.point), c.script) << c.point.x;
        DisplayObject* target = nullptr;
        EXPECT_EQ(stage->FindPointerTarget(c.point, target) && target == button, c.pointer) << c.point.x;
    }
    EXPECT_EQ(button->GetFocusRectBounds(), (TwipsRect{200, 1200, 0, 1000}));
    EXPECT_EQ(button->GetStageBounds().xMax, 600);
    button->SetStateContainer(ButtonObject::kHitState, nullptr);
    EXPECT_EQ(button->GetFocusRectBounds(), TwipsRect::Empty);
    stage->RemoveChild(button);
}

TEST_F(ButtonTest, StatesSwitchOnceAndDisablingReturnsToUp) {
    ButtonObject* button = Make<ButtonObject>();
    int changes = 0;
    button->stateChanged = [&](ButtonObject*) { ++changes; };
    button->SetState(1);
    button->SetState(1);
    EXPECT_EQ(changes, 1);
    button->SetState(2);
    button->isOver = 1;
    button->isDown = 1;
    button->SetEnabled(false);
    EXPECT_EQ(button->currentState, ButtonObject::kUpState);
    EXPECT_EQ(button->previousState, ButtonObject::kDownState);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(button->isOver || button->isDown);
    button->isOver = 1;
    button->SetEnabled(false);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(button->isOver);
}

TEST_F(ButtonTest, SharedScriptContentMovesToTheShownState) {
    ButtonObject* button = Make<ButtonObject>();
    MovieClip* sprite = Make<MovieClip>();
    ButtonStateContainer* states[4];
    for (std::int32_t s = 0; s < 4; ++s) {
        states[s] = State();
        states[s]->content = sprite;
        button->SetStateContainer(s, states[s]);
    }
    button->ReattachStateContent();
    EXPECT_EQ(sprite->parent, states[0]);
    button->SetState(ButtonObject::kOverState);
    EXPECT_EQ(sprite->parent, states[1]);
    EXPECT_TRUE(states[0]->children.empty());
    // The hit test goes through the container that holds the shared sprite now.
    EXPECT_EQ(button->HitAreaContainer(), states[1]);

    EXPECT_TRUE(button->IsInactiveStateContainer(states[3]));
    EXPECT_FALSE(button->IsInactiveStateContainer(states[1]));
    button->rebuildsStates = 0;
    EXPECT_FALSE(button->IsInactiveStateContainer(states[3]));
    states[1]->RemoveChild(sprite);
}

TEST_F(ButtonTest, AdvancingSkipsTheHitState) {
    ButtonObject* button = Make<ButtonObject>();
    MovieClip* clips[4];
    for (std::int32_t s = 0; s < 4; ++s) {
        ButtonStateContainer* state = State();
        clips[s] = Make<MovieClip>();
        state->PlaceChildAtDepth(clips[s], 1);
        button->SetStateContainer(s, state);
    }
    button->AdvanceFrame();
    for (std::int32_t s = 0; s < 3; ++s) EXPECT_TRUE(clips[s]->initialised) << s;
    EXPECT_FALSE(clips[3]->initialised);
}

}  // namespace
}  // namespace Veltrane::Display
