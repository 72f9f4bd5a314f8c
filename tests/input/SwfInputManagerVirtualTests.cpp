#include <cmath>

#include "base/Exception.h"
#include "tests/input/SwfInputManagerTestSupport.h"

namespace Veltrane::InputTesting {
namespace {

using Lines = std::vector<std::string>;

const int kOwnerA = 0;
const int kOwnerB = 1;
const void* const ownerA = &kOwnerA;
const void* const ownerB = &kOwnerB;

TEST_F(ManagerFixture, VirtualReleaseWaitsForAMovieFrame) {
    manager->SetOwnerKeyState(ownerA, 65, true, 97);
    manager->SetOwnerKeyState(ownerA, 65, false, 97);
    EXPECT_EQ(transcript, Lines{"down 65 97"});
    EXPECT_EQ(Step({}), Lines{});  // no movie frame ran yet: still down
    EXPECT_TRUE(manager->IsKeyDown(65));
    manager->NoteMovieFramesRun(1);
    EXPECT_EQ(Step({}), Lines{"up 65 0"});
    // Pressing again during the deferral cancels the pending release.
    transcript.clear();
    manager->SetOwnerKeyState(ownerA, 66, true, 0);
    manager->SetOwnerKeyState(ownerA, 66, false, 0);
    manager->SetOwnerKeyState(ownerA, 66, true, 0);
    manager->NoteMovieFramesRun(1);
    EXPECT_EQ(Step({}), Lines{});
    EXPECT_TRUE(manager->IsKeyDown(66));
    manager->ReleaseOwner(ownerA, true);
    EXPECT_EQ(transcript, Lines{"up 66 0"});
}

TEST_F(ManagerFixture, TwoOwnersAndThePhysicalKeyShareOneKeyCode) {
    manager->NoteMovieFramesRun(1);
    manager->SetOwnerKeyState(ownerA, 65, true, 0);
    manager->SetOwnerKeyState(ownerB, 65, true, 0);
    EXPECT_EQ(transcript, Lines{"down 65 0"});
    manager->NoteMovieFramesRun(1);
    manager->SetOwnerKeyState(ownerA, 65, false, 0);
    EXPECT_EQ(transcript, Lines{"down 65 0"});
    manager->SetOwnerKeyState(ownerB, 65, false, 0);
    EXPECT_EQ(transcript, (Lines{"down 65 0", "up 65 0"}));
    // Codes 123, 0 and 256 are never pressed; an unfocused press is ignored.
    transcript.clear();
    for (int code : {123, 0, 256, -1}) manager->SetOwnerKeyState(ownerA, code, true, 0);
    EXPECT_TRUE(transcript.empty());
    EXPECT_THROW(manager->SetOwnerKeyState(nullptr, 65, true, 0), ArgumentNullException);
    // A virtual press of a code the keyboard holds announces nothing, and neither does its release.
    Step({KeyEvent(true, "KeyA", "a")});
    transcript.clear();
    manager->SetOwnerKeyState(ownerA, 65, true, 0);
    manager->NoteMovieFramesRun(1);
    manager->SetOwnerKeyState(ownerA, 65, false, 0);
    EXPECT_TRUE(transcript.empty());
    EXPECT_EQ(Step({KeyEvent(false, "KeyA", "a")}), Lines{"up 65 97"});
}

TEST_F(ManagerFixture, VirtualKeysRepeatUpToTheLimitAfterAStall) {
    manager->SetOwnerKeyState(ownerA, 39, true, 0);
    transcript.clear();
    Lines repeats = Step({}, 1.0);
    EXPECT_EQ(repeats.size(), 8u);
    EXPECT_EQ(repeats[0], "down 39 0 repeat");
    const auto& state = *manager->virtualKeyRepeats.at(39);
    EXPECT_GT(state.nextRepeatTime, now);
    EXPECT_LE(state.nextRepeatTime, now + 1.0 / 30.0 + 1e-6);
    manager->ReleaseOwner(ownerA, true);
    EXPECT_TRUE(manager->virtualKeyRepeats.empty());
}

TEST_F(ManagerFixture, VirtualPointerButtonsAndPlacement) {
    manager->SetVirtualPointerPosition(Types::Vector2{0.0625f, 0.0f});  // (25, 0) pixels, over A
    EXPECT_EQ(manager->pointerSource, 4);
    EXPECT_EQ(manager->pointerStagePosition.x, 500.0f);
    manager->SetOwnerPointerButtons(ownerA, 1);
    manager->SetOwnerPointerButtons(ownerB, 1);
    manager->SetOwnerPointerButtons(ownerA, 0);
    EXPECT_EQ(manager->pointerButtons, 1u);
    manager->SetOwnerPointerButtons(ownerB, 0);
    EXPECT_EQ(transcript, (Lines{"all move", "clip A move", "clip A rollOver", "button 1 down source 4 clicks 1",
                                 "all mouseDown", "clip A press", "button 1 up source 4 clicks 1", "all mouseUp",
                                 "clip A mouseUp", "clip A release"}));
    // A nudge with reach 0.5 stays within the ellipse around the centre.
    for (int i = 0; i < 20; ++i) manager->NudgeVirtualPointer(Types::Vector2{0.3f, 0.2f}, 0.5f);
    const float ex = (manager->pointerStagePosition.x - 4000.0f) / 2000.0f;
    const float ey = (manager->pointerStagePosition.y - 3000.0f) / 1500.0f;
    EXPECT_LE(ex * ex + ey * ey, 1.001f);
    // Moves and nonsense stay on the stage.
    manager->MoveVirtualPointer(Types::Vector2{1e30f, -1e30f});
    EXPECT_EQ(manager->pointerStagePosition.x, 8000.0f);
    EXPECT_EQ(manager->pointerStagePosition.y, 0.0f);
    manager->SetVirtualPointerPosition(Types::Vector2{std::nanf(""), 2.0f});
    EXPECT_EQ(manager->pointerStagePosition.x, 0.0f);
    EXPECT_EQ(manager->pointerStagePosition.y, 6000.0f);
}

TEST_F(ManagerFixture, SticksKeepTheStrongestPerNumber) {
    manager->SetOwnerStick(ownerA, 1, Types::Vector2{0.5f, 0.0f});
    manager->SetOwnerStick(ownerB, 1, Types::Vector2{3.0f, 4.0f});
    Types::Vector2 out;
    ASSERT_TRUE(manager->GetStrongestStick(1, out));
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.y, 0.8f);
    manager->SetOwnerStick(ownerB, 2, Types::Vector2{0.1f, 0.0f});  // replaces B's entry
    ASSERT_TRUE(manager->GetStrongestStick(1, out));
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    manager->SetOwnerStick(ownerA, 1, Types::Vector2{std::nanf(""), 0.0f});
    EXPECT_FALSE(manager->GetStrongestStick(1, out));
    manager->SetOwnerStick(nullptr, 1, Types::Vector2{1.0f, 0.0f});
    EXPECT_EQ(manager->virtualSticks.size(), 1u);
}

TEST_F(ManagerFixture, TouchEventQueueOverflowsAtTwoHundredFiftySeven) {
    InputSystem::SetTouchSupported(true);
    std::vector<Platform::Event> events;
    for (int i = 0; i < 129; ++i) {
        events.push_back(TouchDown(i % 4, 10, 10));
        events.push_back(TouchUp(i % 4, 10, 10));
    }
    Advance(0.1);
    for (const auto& e : events) InputSystem::QueueHostEvent(e, now);
    InputSystem::Update(now);
    std::vector<Input::TouchEventRecord> drained;
    EXPECT_FALSE(manager->DrainTouchEvents(drained));
    EXPECT_TRUE(drained.empty());
    manager->Update();
    Advance(0.1);
    InputSystem::QueueHostEvent(TouchDown(0, 10, 10), now);
    InputSystem::Update(now);
    EXPECT_TRUE(manager->DrainTouchEvents(drained));
    ASSERT_EQ(drained.size(), 1u);
    EXPECT_EQ(drained[0].touchId, 1);
    Step({TouchUp(0, 10, 10)});
}

TEST_F(ManagerFixture, ClaimedTouchesNeverBecomeContacts) {
    InputSystem::SetTouchSupported(true);
    manager->SetTouchClaimed(1, true);
    EXPECT_EQ(Step({TouchDown(0, 50, 50)}), Lines{});
    // Unclaimed in the update in which it ends: the end stays hidden too.
    manager->SetTouchClaimed(1, false);
    EXPECT_EQ(Step({TouchUp(0, 50, 50)}), Lines{});
    EXPECT_TRUE(manager->claimedTouchIds.empty());
    // A claim on a live contact ends it as cancelled.
    Lines begun = Step({TouchDown(1, 50, 50)});
    EXPECT_NE(std::find(begun.begin(), begun.end(), "touch 2 begin A"), begun.end());
    manager->SetTouchClaimed(2, true);
    Lines claimed = Step({});
    EXPECT_NE(std::find(claimed.begin(), claimed.end(), "touch 2 end A cancelled"), claimed.end());
    Step({TouchUp(1, 50, 50)});
}

// A cursor that records what the manager asks of it.
class FakeCursor : public Input::ISwfCursorBackend {
public:
    int32_t GetLockState() override { return lockAnswer >= 0 ? lockAnswer : lock; }
    void SetLockState(int32_t state) override { lock = state; }
    bool IsVisible() override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    int32_t lock = 0;
    int32_t lockAnswer = -1;
    bool visible = true;
};

TEST_F(ManagerFixture, CursorOwnershipFollowsFocusAndOverlay) {
    auto cursor = std::make_shared<FakeCursor>();
    manager->ReplaceCursorBackend(cursor);
    bool focused = false;
    manager->hostWindowFocused = [&] { return focused; };
    Step({});
    manager->SetMouseVisible(false);
    EXPECT_TRUE(cursor->visible);  // unfocused: nothing until the focus comes
    focused = true;
    Step({});
    EXPECT_FALSE(cursor->visible);
    EXPECT_THROW(manager->ReplaceCursorBackend(std::make_shared<FakeCursor>()), InvalidOperationException);
    EXPECT_THROW(manager->ReplaceCursorBackend(nullptr), ArgumentNullException);
    manager->SetOverlayCursor(true);
    EXPECT_TRUE(cursor->visible);
    manager->SetOverlayCursor(false);
    Step({});
    EXPECT_FALSE(cursor->visible);
    focused = false;
    Step({});
    EXPECT_TRUE(cursor->visible);
    EXPECT_FALSE(manager->ownsCursorState);
}

TEST_F(ManagerFixture, MouseLockNeedsTheBackendToLock) {
    auto cursor = std::make_shared<FakeCursor>();
    manager->ReplaceCursorBackend(cursor);
    Lines locks;
    manager->MouseLockChanged.Add([&](bool requested, bool locked) {
        locks.push_back(std::string(requested ? "requested " : "free ") + (locked ? "locked" : "unlocked"));
    });
    EXPECT_TRUE(manager->SetMouseLockRequested(true));
    EXPECT_EQ(manager->pointerStagePosition.x, 4000.0f);  // centred
    EXPECT_FALSE(cursor->visible);
    EXPECT_FALSE(manager->SetMouseLockRequested(false));
    cursor->lockAnswer = 2;  // a backend that does not lock
    EXPECT_FALSE(manager->SetMouseLockRequested(true));
    manager->SetMouseLockRequested(false);
    auto settings = std::make_shared<Input::SwfInputConfiguration>();
    settings->mouseLockAllowed = false;
    manager->SetInputSettings(settings);
    manager->SetMouseLockRequested(true);
    EXPECT_TRUE(cursor->visible);
    EXPECT_EQ(locks, (Lines{"requested locked", "free unlocked", "requested unlocked", "free unlocked",
                            "requested unlocked"}));
}

}  // namespace
}  // namespace Veltrane::InputTesting
