#include "tests/input/SwfInputManagerTestSupport.h"

namespace Veltrane::InputTesting {
namespace {

using Lines = std::vector<std::string>;

class FocusTest : public ManagerFixture {
protected:
    // A clip that takes part in the tab order through its own flag.
    Display::MovieClip* Tabbable(Display::DisplayObjectContainer* parent, int depth, TwipsRect bounds,
                                 const std::string& name) {
        Display::MovieClip* clip = Clip(parent, depth, bounds);
        clip->tabEnabled = true;
        names[clip] = name;
        return clip;
    }
    std::string Focus() { return Name(stage->focusedObject); }
    Lines TabWalk(int count, bool shift = false) {
        Lines out;
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(manager->TabFocus(shift));
            out.push_back(Focus());
        }
        return out;
    }
};

TEST_F(FocusTest, ReadingOrderKeepsObjectsThatSharedAPositionKey) {
    // Defaults: the button and the input field. (120, 0) and (0, 20) twips gave the same key in
    // the x + 6y order and one of them fell out of the tab order.
    Tabbable(stage, 10, TwipsRect{120, 200, 0, 10}, "E1");
    Tabbable(stage, 11, TwipsRect{0, 50, 20, 30}, "E2");
    Tabbable(stage, 12, TwipsRect{0, 50, 0, 10}, "E3");
    Tabbable(stage, 13, TwipsRect{0, 50, 0, 10}, "E4");  // the very same spot as E3: kept, after it
    // The button shows no bounds of its own here, so it stands at its origin, first in the walk.
    EXPECT_EQ(TabWalk(7), (Lines{"B", "E3", "E4", "E1", "E2", "T", "B"}));
    EXPECT_EQ(TabWalk(2, true), (Lines{"T", "E2"}));
}

TEST_F(FocusTest, NoCandidatesMeansTheKeyIsNotUsed) {
    b->tabEnabled = false;
    t->isInput = false;
    EXPECT_FALSE(manager->TabFocus(false));
    EXPECT_EQ(stage->focusedObject, nullptr);
}

TEST_F(FocusTest, TabIndexesLeaveOutUnindexedObjects) {
    Display::MovieClip* e1 = Tabbable(stage, 10, TwipsRect{0, 10, 0, 10}, "E1");
    Display::MovieClip* e2 = Tabbable(stage, 11, TwipsRect{0, 10, 0, 10}, "E2");
    Tabbable(stage, 12, TwipsRect{0, 10, 0, 10}, "E3");
    e2->tabIndex = 1;
    e1->tabIndex = 2;
    t->tabIndex = 1;  // equal indexes keep the walk order: T comes before E2
    EXPECT_EQ(TabWalk(4), (Lines{"T", "E2", "E1", "T"}));
    EXPECT_EQ(TabWalk(1, true), (Lines{"E1"}));
}

TEST_F(FocusTest, TabChildrenFalseHidesChildrenButNotTheContainer) {
    Display::MovieClip* box = Tabbable(stage, 10, TwipsRect{0, 10, 0, 10}, "Box");
    Tabbable(box, 5, TwipsRect{0, 10, 0, 10}, "Inner");
    box->tabChildren = false;
    b->tabEnabled = false;
    EXPECT_EQ(TabWalk(3), (Lines{"Box", "T", "Box"}));
    // A script answer stands in for flags that were never set.
    box->tabChildren.reset();
    manager->scriptFlagQuery = [&](Display::DisplayObject* o, const std::u16string& name) -> std::optional<bool> {
        if (o == box && name == u"tabChildren") return true;
        if (o == t && name == u"tabEnabled") return false;
        return std::nullopt;
    };
    stage->SetFocus(nullptr, 0);
    EXPECT_EQ(TabWalk(3), (Lines{"Box", "Inner", "Box"}));
}

TEST_F(FocusTest, VetoKeepsFocusButUsesTheKey) {
    manager->focusTraversalHook = [](Display::DisplayObject*, Display::DisplayObject*, bool) { return true; };
    EXPECT_TRUE(manager->TabFocus(false));
    EXPECT_EQ(stage->focusedObject, nullptr);
    Display::DisplayObject* told = nullptr;
    manager->focusTraversalHook = nullptr;
    manager->keyboardFocusChanged = [&](Display::DisplayObject* o) { told = o; };
    EXPECT_TRUE(manager->TabFocus(false));
    EXPECT_EQ(told, b);
}

TEST_F(FocusTest, ArrowsPreferOverlapThenBesideThenDistance) {
    // Focus at (1000..2000, 1000..2000); candidates below it.
    Display::MovieClip* focus = Tabbable(stage, 10, TwipsRect{1000, 2000, 1000, 2000}, "F");
    Tabbable(stage, 11, TwipsRect{1500, 2500, 3000, 3500}, "Below");   // overlaps horizontally
    Tabbable(stage, 12, TwipsRect{2100, 2600, 1500, 2600}, "Beside");  // below-and-beside, top above F's bottom
    Tabbable(stage, 13, TwipsRect{3000, 3500, 2100, 2500}, "Far");
    b->tabEnabled = false;
    t->tabEnabled = false;
    // Text fields and nothing focused: arrows are inert.
    EXPECT_FALSE(manager->ArrowFocus(40));
    stage->SetFocus(t, 0);
    EXPECT_FALSE(manager->ArrowFocus(40));
    stage->SetFocus(focus, 0);
    EXPECT_FALSE(manager->ArrowFocus(41));
    int32_t codeSeen = 0;
    manager->focusTraversalHook = [&](Display::DisplayObject*, Display::DisplayObject*, bool) {
        codeSeen = manager->focusTraversalKeyCode;
        return false;
    };
    EXPECT_TRUE(manager->ArrowFocus(40));
    EXPECT_EQ(Focus(), "Below");
    EXPECT_EQ(codeSeen, 40);
    EXPECT_EQ(manager->focusTraversalKeyCode, 9);
    stage->SetFocus(focus, 0);
    names.erase(nullptr);
    for (auto& [object, name] : names) {
        if (name == "Below") object->visible = 0;
    }
    EXPECT_TRUE(manager->ArrowFocus(40));
    EXPECT_EQ(Focus(), "Beside");
    // Up from Beside: nothing above overlaps horizontally, so the smallest squared distance wins.
    EXPECT_TRUE(manager->ArrowFocus(38));
    EXPECT_EQ(Focus(), "Far");
}

}  // namespace
}  // namespace Veltrane::InputTesting
