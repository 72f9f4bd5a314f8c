#include <deque>
#include <random>

#include "input/InputRecorder.h"
#include "tests/input/SwfInputManagerTestSupport.h"

namespace Veltrane::InputTesting {
namespace {

using Lines = std::vector<std::string>;
using Input::PayloadReader;
using Input::PayloadWriter;
using Input::RecordScopeMode;

// One step of a test session record: an input call, or a device frame followed by the
// manager's update.
struct Entry {
    bool isCall = false;
    std::string call;
    InputSystem::RecordedFrame frame;
    int32_t framesRun = 0;  // a runtime tick that ran movie frames, between updates
};

class TestRecorder : public Input::IInputCallRecorder {
public:
    RecordScopeMode Open(int32_t callNumber, PayloadWriter*& writer) override {
        ++opened;
        if (recording) {
            writer_ = PayloadWriter{};
            writer_.WriteByte(static_cast<uint8_t>(callNumber));
            writer = &writer_;
            return RecordScopeMode::Record;
        }
        return playing ? RecordScopeMode::Skip : RecordScopeMode::Run;
    }
    void Close() override {
        if (recording && timeline != nullptr) timeline->push_back(Entry{true, writer_.bytes, {}});
    }
    bool IsPlayingBack() const override { return playing; }
    void ReportDesync(const std::string& text) override { desyncs.push_back(text); }
    double FilterInputTime(double time) override {
        if (recording) times.push_back(time);
        if (playing && !times.empty()) {
            time = times.front();
            times.pop_front();
        }
        return time;
    }
    int64_t FilterHostState(int64_t value) override {
        if (recording) states.push_back(value);
        if (playing && !states.empty()) {
            value = states.front();
            states.pop_front();
        }
        return value;
    }

    bool recording = false;
    bool playing = false;
    int opened = 0;
    std::vector<Entry>* timeline = nullptr;
    std::deque<double> times;
    std::deque<int64_t> states;
    Lines desyncs;

private:
    PayloadWriter writer_;
};

class ReplayTest : public ManagerFixture {
protected:
    std::shared_ptr<TestRecorder> Attach(SwfInputManager& m) {
        auto recorder = std::make_shared<TestRecorder>();
        m.recorder = recorder;
        return recorder;
    }
};

TEST_F(ReplayTest, TruncatedPayloadsReportADesyncAndCallNothing) {
    auto recorder = Attach(*manager);
    const std::string calls[] = {
        std::string("\x0D\x82\x01", 3),              // InjectKey: key code only
        std::string("\x07\x00\x00", 3),              // ScrollWheel: half a float
        std::string("\x0B\x05\x61", 3),              // InsertText: 5 units announced, 1 there
        std::string("\x0B\xFF\xFF\xFF\xFF\x0F", 6),  // InsertText: a huge count, nothing behind it
        std::string("\x02\x20\x01", 3),              // SetInputSettings: a 32-byte string cut short
        std::string("\x05\x00\x00\x80\x3F", 5),      // SetExternalPointerState: x only
        std::string(""),
    };
    for (const std::string& call : calls) {
        PayloadReader reader(call);
        manager->ReplayInputCall(reader);
    }
    EXPECT_TRUE(transcript.empty());
    EXPECT_EQ(recorder->desyncs, (Lines{"input call 13 payload truncated", "input call 7 payload truncated",
                                        "input call 11 payload truncated", "input call 11 payload truncated",
                                        "input call 2 payload truncated", "input call 5 payload truncated",
                                        "input call payload truncated"}));
    EXPECT_NE(manager->pointerSource, 3);
    EXPECT_TRUE(manager->keysDown.empty());
    // Unknown call numbers.
    recorder->desyncs.clear();
    for (const char* call : {"\x1D", "\x00", "\xFF"}) {
        PayloadReader reader(call, 1);
        manager->ReplayInputCall(reader);
    }
    EXPECT_EQ(recorder->desyncs, (Lines{"unknown input call 29", "unknown input call 0", "unknown input call 255"}));
    // An owner identifier whose token would wrap to null.
    recorder->desyncs.clear();
    PayloadWriter wrapped;
    wrapped.WriteByte(19);
    wrapped.WriteVarUInt(0x0FFFFFFFFFFFFFFFull);
    wrapped.WriteVarUInt(1);
    PayloadReader wrappedReader(wrapped.bytes);
    manager->ReplayInputCall(wrappedReader);
    EXPECT_EQ(recorder->desyncs, Lines{"input call 19 names no owner"});
    // A whole payload runs the call, and the replay neither records nor skips.
    recorder->playing = true;
    PayloadWriter writer;
    writer.WriteByte(13);
    writer.WriteZigZag(65);
    writer.WriteZigZag(97);
    writer.WriteBool(true);
    writer.WriteZigZag(15);
    PayloadReader reader(writer.bytes);
    manager->ReplayInputCall(reader);
    EXPECT_EQ(transcript, Lines{"down 65 97"});
    // Live calls during playback change nothing and answer false.
    EXPECT_FALSE(manager->InsertText(u"x"));
    EXPECT_FALSE(manager->SetLockKeyState(20, true));
    EXPECT_EQ(transcript, Lines{"down 65 97"});
}

TEST_F(ReplayTest, OwnersAndAlwaysFocusedRecords) {
    EXPECT_EQ(Input::OwnerTokenForRecordId(0), reinterpret_cast<const void*>(16));
    EXPECT_EQ(Input::OwnerTokenForRecordId(1), reinterpret_cast<const void*>(32));
    static const int owner = 0;
    const uint64_t id = Input::OwnerRecordId(&owner);
    EXPECT_EQ(Input::OwnerRecordId(&owner), id);
    auto recorder = Attach(*manager);
    std::vector<Entry> timeline;
    recorder->timeline = &timeline;
    recorder->recording = true;
    SwfInputManager::SetAlwaysFocused(true);
    manager->SetFocused(false);
    SwfInputManager::SetAlwaysFocused(false);
    manager->SetOwnerKeyState(&owner, 65, true, 0);
    recorder->recording = false;
    ASSERT_EQ(timeline.size(), 2u);
    EXPECT_EQ(timeline[0].call, std::string("\x0E\x01", 2));
    PayloadReader reader(timeline[1].call);
    EXPECT_EQ(reader.ReadByte(), 18);
    EXPECT_EQ(reader.ReadVarUInt(), id);
    manager->ReleaseOwner(&owner, true);
}

TEST_F(ReplayTest, NestedCallsAreRecordedOnce) {
    auto recorder = Attach(*manager);
    std::vector<Entry> timeline;
    recorder->timeline = &timeline;
    recorder->recording = true;
    manager->SetExternalPointer(true, Types::Vector2{50, 50});
    manager->Update();
    recorder->recording = false;
    // Call 4 only (its nested call 5 runs inside it); the update records no calls of its own.
    ASSERT_EQ(timeline.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(timeline[0].call[0]), 4);
    EXPECT_EQ(timeline[0].call.size(), 10u);
}

// Random host events and host calls, recorded, then replayed into a fresh manager: the two
// transcripts must agree event for event.
TEST_F(ReplayTest, RandomSessionsReplayToTheSameStates) {
    const char* keys[][2] = {{"KeyA", "a"},     {"KeyQ", "\xC3\xA9"}, {"ShiftLeft", ""},  {"CapsLock", ""},
                             {"Digit1", "1"},   {"Tab", ""},          {"Semicolon", ";"}, {"F12", ""},
                             {"ArrowDown", ""}, {"NumLock", ""}};
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        manager.reset();
        stage->SetZoom(1.0f, {0, 0}, {0, 0});
        InputSystem::SetTouchSupported(seed % 2 == 0);
        std::vector<Entry> timeline;
        auto recorder = std::make_shared<TestRecorder>();
        recorder->timeline = &timeline;
        InputSystem::SetRecorder([&](const InputSystem::RecordedFrame& f) { timeline.push_back(Entry{false, {}, f}); });
        Lines live;
        bool focused = true;
        {
            std::unique_ptr<SwfInputManager> m = MakeManager();
            transcript.clear();
            Listen(*m, live);
            m->recorder = recorder;
            m->hostWindowFocused = [&] { return focused; };
            recorder->recording = true;
            for (int step = 0; step < 60; ++step) {
                std::vector<Platform::Event> events;
                if (step == 0) events.push_back(Move(10, 10));
                const int count = pick(4);
                for (int i = 0; i < count; ++i) {
                    const float x = static_cast<float>(pick(420)), y = static_cast<float>(pick(320));
                    switch (pick(9)) {
                    case 0:
                    case 1: {
                        const auto& k = keys[pick(10)];
                        events.push_back(KeyEvent(pick(2) == 0, k[0], k[1]));
                        break;
                    }
                    case 2: events.push_back(CharEvent(pick(3) == 0 ? 0xD800 + pick(0x800) : 'a' + pick(26))); break;
                    case 3: events.push_back(Move(x, y)); break;
                    case 4: events.push_back(pick(2) == 0 ? Down(x, y, pick(3)) : Up(x, y, pick(3))); break;
                    case 5: events.push_back(Wheel(static_cast<float>(pick(7) - 3))); break;
                    case 6: events.push_back(CompositionEvent(pick(2) == 0 ? "" : "ka")); break;
                    default: {
                        const int id = pick(3);
                        const int kind = pick(3);
                        events.push_back(kind == 0   ? TouchDown(id, x, y)
                                         : kind == 1 ? TouchMove(id, x, y)
                                                     : TouchUp(id, x, y));
                        break;
                    }
                    }
                }
                static const int kOwners[3] = {0, 1, 2};
                const void* owner = &kOwners[pick(3)];
                if (pick(6) == 0) {
                    m->NoteMovieFramesRun(1);
                    timeline.push_back(Entry{false, {}, {}, 1});
                }
                switch (pick(20)) {
                case 14: m->SetOwnerKeyState(owner, 37 + pick(4), pick(2) == 0, 0); break;
                case 15: m->SetOwnerPointerButtons(owner, pick(4)); break;
                case 16:
                    m->NudgeVirtualPointer(Types::Vector2{0.1f * static_cast<float>(pick(5) - 2), 0.05f}, 0.5f);
                    break;
                case 17: m->SetOwnerStick(owner, 1 + pick(2), Types::Vector2{0.5f, static_cast<float>(pick(3))}); break;
                case 18: m->ReleaseOwner(owner, pick(2) == 0); break;
                case 19: m->SetTouchClaimed(1 + pick(3), pick(2) == 0); break;
                case 0: m->InjectKey(pick(3) == 0 ? 0 : 60 + pick(10), 'x', pick(2) == 0, 0); break;
                case 1: m->InsertText(pick(2) == 0 ? u"h\xD83D\xDE00" : u"\xDC00"); break;
                case 2: m->ScrollWheel(static_cast<float>(pick(5)) - 2.0f); break;
                case 3:
                    m->SetExternalPointerState(
                        static_cast<uint32_t>(pick(8)), pick(3), pick(2) == 0,
                        Types::Vector2{static_cast<float>(pick(400)), static_cast<float>(pick(300))});
                    break;
                case 4: m->SetImeComposition(u"ab", pick(3) - 1, -1); break;
                case 5: m->SetLockKeyState(pick(2) == 0 ? 20 : 144, pick(2) == 0); break;
                case 6: m->SetKeyboardSuspended(pick(3) == 0); break;
                case 7: m->SetBlocked(pick(4) == 0); break;
                case 8: {
                    auto configuration = std::make_shared<Input::SwfInputConfiguration>();
                    configuration->keyRepeatDelay = 0.2f;
                    configuration->wheelScale = 2.0f;
                    configuration->keyBindings.push_back(
                        std::make_shared<Input::SwfKeyBinding>(Input::SwfKeyBinding{15, 32, -1, -1}));
                    m->SetInputSettings(pick(2) == 0 ? configuration : nullptr);
                    break;
                }
                case 9: focused = pick(4) != 0; break;
                case 10: m->SetMouseSuspended(pick(3) == 0); break;
                case 11: m->InsertCharacter(static_cast<uint32_t>(pick(0x120000))); break;
                default: break;
                }
                Advance(0.02 + 0.05 * pick(10));
                for (const auto& e : events) InputSystem::QueueHostEvent(e, now);
                InputSystem::Update(now);
                m->Update();
            }
            recorder->recording = false;
            InputSystem::SetRecorder(nullptr);
            live.push_back("keys " + std::to_string(m->keysDown.size()) + " toggled " +
                           std::to_string(m->toggledKeys.size()) + " buttons " + std::to_string(m->pointerButtons));
        }

        // Playback into a fresh manager on the same display list.
        stage->SetFocus(nullptr, 0);
        b->currentState = 0;
        stage->SetZoom(1.0f, {0, 0}, {0, 0});
        InputSystem::ResetReplay();
        Lines replayed;
        recorder->playing = true;
        {
            std::unique_ptr<SwfInputManager> m = MakeManager();
            Listen(*m, replayed);
            transcript.clear();
            m->recorder = recorder;
            m->hostWindowFocused = [] { return true; };  // the record's answer wins
            for (const Entry& entry : timeline) {
                if (entry.framesRun != 0) {
                    m->NoteMovieFramesRun(entry.framesRun);
                    continue;
                }
                if (entry.isCall) {
                    PayloadReader reader(entry.call);
                    m->ReplayInputCall(reader);
                    continue;
                }
                InputSystem::ApplyRecordedFrame(entry.frame);
                bool wasReplaying = false;
                InputSystem::EnterReplay(wasReplaying);
                m->Update();
                InputSystem::ExitReplay(wasReplaying);
            }
            replayed.push_back("keys " + std::to_string(m->keysDown.size()) + " toggled " +
                               std::to_string(m->toggledKeys.size()) + " buttons " + std::to_string(m->pointerButtons));
        }
        EXPECT_TRUE(recorder->desyncs.empty());
        for (size_t i = 0; i < std::min(live.size(), replayed.size()); ++i)
            ASSERT_EQ(live[i], replayed[i]) << "event " << i;
        ASSERT_EQ(live.size(), replayed.size());
        stage->SetFocus(nullptr, 0);
        b->currentState = 0;
        // Lift everything the session left down on the live devices.
        std::vector<Platform::Event> ups;
        for (const auto& k : keys) ups.push_back(KeyEvent(false, k[0], k[1]));
        for (int button = 0; button < 3; ++button) ups.push_back(Up(10, 10, button));
        for (int id = 0; id < 3; ++id) ups.push_back(TouchUp(id, 10, 10));
        Advance(1.0);
        for (const auto& e : ups) InputSystem::QueueHostEvent(e, now);
        InputSystem::Update(now);
        InputSystem::Update(Advance(1.0));
    }
    manager = MakeManager();
}

}  // namespace
}  // namespace Veltrane::InputTesting
