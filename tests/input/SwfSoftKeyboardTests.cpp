#include "input/SwfSoftKeyboard.h"

#include "tests/input/SwfInputManagerTestSupport.h"

namespace Veltrane::InputTesting {
namespace {

using Lines = std::vector<std::string>;

class FakeKeyboard : public Input::ISwfSoftKeyboardPlatform {
public:
    void Open(const std::u16string& t, bool, bool, int32_t max) override {
        text = t;
        maxChars = max;
        active = true;
        ++opens;
    }
    void Close() override { active = false; }
    bool IsActive() override { return active; }
    std::u16string GetText() override { return text; }
    void GetArea(float& x, float& y, float& w, float& h) override { x = y = w = h = 0.0f; }
    std::u16string text;
    int32_t maxChars = 0;
    bool active = false;
    int opens = 0;
};

class SoftKeyboardTest : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        fake = std::make_shared<FakeKeyboard>();
        keyboard = std::make_unique<Input::SwfSoftKeyboard>(fake);
        keyboard->dispatchSoftKeyboardEvent = [this](Display::DisplayObject* o, const std::u16string& type,
                                                     const std::u16string& trigger) {
            events.push_back(Name(o) + " " + std::string(type.begin(), type.end()) + " " +
                             std::string(trigger.begin(), trigger.end()));
            return allow;
        };
    }
    void TearDown() override {
        keyboard.reset();
        ManagerFixture::TearDown();
    }
    std::shared_ptr<FakeKeyboard> fake;
    std::unique_ptr<Input::SwfSoftKeyboard> keyboard;
    Lines events;
    bool allow = true;
};

TEST_F(SoftKeyboardTest, EditsBecomeBackspacesAndInsertedText) {
    t->text = u"abc";
    keyboard->HandleFocusChange(t);
    const std::pair<std::u16string, Lines> cases[] = {
        {u"abd", {"down 8 8", "up 8 8", "char 100"}},
        {u"ab", {"down 8 8", "up 8 8"}},
        {u"", {"down 8 8", "up 8 8", "down 8 8", "up 8 8"}},
        {u"xy", {"char 120", "char 121"}},
        {u"xy", {}},
    };
    for (const auto& [text, expected] : cases) {
        transcript.clear();
        fake->text = text;
        keyboard->SyncText(manager.get());
        EXPECT_EQ(transcript, expected);
    }
    // The user dismissed the keyboard: the last edit still arrives, then it deactivates.
    transcript.clear();
    fake->text = u"xyz";
    fake->active = false;
    keyboard->SyncText(manager.get());
    EXPECT_EQ(transcript, Lines{"char 122"});
    EXPECT_EQ(keyboard->activeTarget, nullptr);
    EXPECT_EQ(events.back(), "T softKeyboardDeactivate userTriggered");
}

TEST_F(SoftKeyboardTest, FocusMovesBetweenFieldsAndScriptsCanPrevent) {
    auto* second = pool.Make<Display::TextFieldObject>();
    second->isInput = true;
    second->maxChars = -1;
    names[second] = "T2";
    keyboard->HandleFocusChange(t);
    keyboard->HandleFocusChange(second);
    EXPECT_EQ(events, (Lines{"T softKeyboardActivating userTriggered", "T softKeyboardActivate userTriggered",
                             "T softKeyboardDeactivate userTriggered", "T2 softKeyboardActivating userTriggered",
                             "T2 softKeyboardActivate userTriggered"}));
    EXPECT_EQ(fake->maxChars, -1);   // the fake passes it on; the host adapter clamps it to 0
    keyboard->HandleFocusChange(a);  // not a text field: closes
    EXPECT_EQ(keyboard->activeTarget, nullptr);
    allow = false;
    EXPECT_FALSE(keyboard->RequestActivation(t));
    EXPECT_EQ(events.back(), "T softKeyboardActivating contentTriggered");
    EXPECT_FALSE(keyboard->RequestActivation(a));
}

TEST(SoftKeyboardCreate, NoKeyboardOnTheDesktop) { EXPECT_EQ(Input::SwfSoftKeyboard::Create(nullptr, true), nullptr); }

}  // namespace
}  // namespace Veltrane::InputTesting
