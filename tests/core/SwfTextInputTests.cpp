#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ISwfInputManager.h"
#include "core/SwfInputMethod.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRuntime;

class KeyInput : public Core::ISwfInputManager {
public:
    Types::Vector2 PointerPosition() const override { return {}; }
    void NoteUpdateFrames(std::int32_t) override {}
    bool IsKeyDown(std::int32_t key) const override { return key == 16 ? shift : key == 17 ? control : false; }
    Core::SwfCurrentKeyState CurrentKeyState() const override { return key; }
    bool DeliveringTypedText() const override { return typedText; }
    bool NavigateTabFocus(bool backward) override {
        tabs.push_back(backward);
        return true;
    }
    bool shift = false;
    bool control = false;
    bool typedText = false;
    Core::SwfCurrentKeyState key;
    std::vector<bool> tabs;
};

// An ActionScript 1/2 machine that records key presses and text changes.
class KeyScriptHost : public FakeScriptHost {
public:
    bool DispatchKeyPress(Core::SwfRuntime&, std::uint8_t code) override {
        keyPresses.push_back(code);
        return takesKeyPress;
    }
    void NotifyTextChanged(Display::TextFieldObject&) override { ++changes; }
    bool DispatchTextInput(Display::TextFieldObject&, const std::u16string& text) override {
        textInputs.push_back(text);
        return !preventTextInput;
    }
    void DispatchAvm1GlobalEvent(Core::SwfRuntime&, std::uint32_t code) override {
        order.push_back("global " + std::to_string(code));
    }
    void RunPostActions(Core::SwfRuntime&) override { order.push_back("actions"); }
    std::vector<std::uint8_t> keyPresses;
    std::vector<std::string> order;
    std::vector<std::u16string> textInputs;
    bool takesKeyPress = false;
    bool preventTextInput = false;
    int changes = 0;
};

class TextInputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt()->Load(SimpleMovie(8), Core::SwfQuality::High, false, false);
        field = rt()->CreateScriptTextField(rt()->rootClip, u"input", 10, 0, 0, 200, 40);
        ASSERT_NE(field, nullptr);
        field->isInput = true;
        field->selectable = true;
        rt()->stage->SetFocus(field, true);
        input = std::make_shared<KeyInput>();
        rt()->inputManager = input;
    }
    SwfRuntime* rt() { return holder.runtime; }
    KeyScriptHost& UseScriptHost(bool avm1, bool avm2) {
        auto host = std::make_unique<KeyScriptHost>();
        host->avm1 = avm1;
        host->avm2 = avm2;
        KeyScriptHost& ref = *host;
        rt()->scriptMachines = std::move(host);
        return ref;
    }
    void SetText(const std::u16string& text, std::int32_t begin, std::int32_t end) {
        field->SetText(text);
        rt()->SetTextFieldSelection(field, begin, end);
    }
    void Type(const std::u16string& text) {
        for (char16_t c : text) rt()->HandleTypedCharacter(c);
    }

    RuntimeHolder holder;
    Display::TextFieldObject* field = nullptr;
    std::shared_ptr<KeyInput> input;
};

TEST_F(TextInputFixture, TypedCharactersFollowTheFieldRules) {
    struct Case {
        const char* name;
        std::u16string start;
        std::int32_t begin, end;
        bool multiline;
        std::int32_t maxChars;
        std::vector<std::uint32_t> typed;
        std::u16string expected;
        std::int32_t caret;
    };
    const std::vector<Case> cases = {
        {"append", u"ab", 2, 2, false, 0, {'c'}, u"abc", 3},
        {"replace selection within maxChars", u"abcde", 1, 3, false, 5, {'x'}, u"axde", 2},
        {"full field ignores the key", u"abcde", 5, 5, false, 5, {'x'}, u"abcde", 5},
        {"single line drops CR and LF", u"ab", 1, 1, false, 0, {13, 10}, u"ab", 1},
        {"multiline takes one LF", u"ab", 1, 1, true, 0, {13}, u"a\nb", 2},
        {"controls dropped", u"ab", 2, 2, false, 0, {9, 127, 0x85, 0x1F}, u"ab", 2},
        {"supplementary plane", u"a", 1, 1, false, 0, {0x1F600}, u"a\xD83D\xDE00", 3},
        {"lone surrogate dropped", u"a", 1, 1, false, 0, {0xD800, 0x110000}, u"a", 1},
        {"pair does not fit one unit of room", u"abcd", 4, 4, false, 5, {0x1F600}, u"abcd", 4},
    };
    for (const Case& c : cases) {
        field->multiline = c.multiline;
        field->maxChars = c.maxChars;
        SetText(c.start, c.begin, c.end);
        for (std::uint32_t ch : c.typed) rt()->HandleTypedCharacter(ch);
        EXPECT_EQ(field->text, c.expected) << c.name;
        EXPECT_EQ(field->caretIndex, c.caret) << c.name;
    }
}

TEST_F(TextInputFixture, RestrictRules) {
    struct Case {
        std::optional<std::u16string> pattern;
        char32_t typed;
        bool allowed;
        char32_t as;
    };
    const std::vector<Case> cases = {
        {std::nullopt, U'q', true, U'q'}, {u"", U'q', false, 0},        {u"a-z", U'Q', true, U'q'},
        {u"^a-z", U'q', false, 0},        {u"^a-z", U'Q', false, 0},    {u"^a-z", U'1', true, U'1'},
        {u"\\-", U'-', true, U'-'},       {u"\\-", U'a', false, 0},     {u"-5", U'\0', true, U'\0'},
        {u"-5", U'5', true, U'5'},        {u"-5", U'6', false, 0},      {u"z-a", U'z', true, U'z'},
        {u"z-a", U'a', false, 0},         {u"a-", U'a', true, U'a'},    {u"a-", U'b', false, 0},
        {u"^", U'x', true, U'x'},         {u"A-Z", U'b', true, U'B'},   {u"0-9", U'x', false, 0},
        {u"a-z^q", U'q', false, 0},       {u"a-z^q", U'r', true, U'r'},
    };
    for (const Case& c : cases) {
        char32_t accepted = 0;
        const bool allowed = SwfRuntime::RestrictAllows(c.pattern, c.typed, accepted);
        EXPECT_EQ(allowed, c.allowed) << (c.pattern ? std::string(c.pattern->begin(), c.pattern->end()) : "none") << " "
                                      << static_cast<std::uint32_t>(c.typed);
        if (allowed && c.allowed) {
            EXPECT_EQ(accepted, c.as);
        }
    }
}

TEST_F(TextInputFixture, RefusedCharacterDeletesTheSelection) {
    field->restrict = u"0-9";
    SetText(u"xabcx", 1, 4);
    Type(u"q");
    EXPECT_EQ(field->text, u"xx");
    EXPECT_EQ(field->caretIndex, 1);
}

TEST_F(TextInputFixture, PasteFiltersLineBreaksRestrictAndRoom) {
    std::string clipboard = "12\n34";
    rt()->getClipboardText = [&] { return clipboard; };
    field->restrict = u"0-9";
    SetText(u"", 0, 0);
    rt()->ExecuteTextCommand("Paste");
    EXPECT_EQ(field->text, u"1234");
    clipboard = "\n\r\n";
    rt()->ExecuteTextCommand("Paste");
    EXPECT_EQ(field->text, u"1234");

    // Room for one unit of a pair: the pair is left out whole.
    field->restrict.reset();
    field->maxChars = 6;
    clipboard = "a\xF0\x9F\x98\x80";
    rt()->ExecuteTextCommand("Paste");
    EXPECT_EQ(field->text, u"1234a");
}

TEST_F(TextInputFixture, CutAndCopy) {
    std::vector<std::string> copied;
    rt()->setClipboardText = [&](const std::string& text) { copied.push_back(text); };
    SetText(u"hello", 1, 3);
    rt()->ExecuteTextCommand("Copy");
    rt()->ExecuteTextCommand("Cut");
    EXPECT_EQ(copied, (std::vector<std::string>{"el", "el"}));
    EXPECT_EQ(field->text, u"hlo");
    field->password = true;
    SetText(u"secret", 0, 6);
    rt()->ExecuteTextCommand("Cut");
    EXPECT_EQ(copied.size(), 2u);
    EXPECT_EQ(field->text, u"secret");
}

TEST_F(TextInputFixture, CaretCommands) {
    struct Case {
        std::u16string text;
        std::int32_t begin, end;
        const char* command;
        std::int32_t expectBegin, expectEnd, caret;
    };
    const std::vector<Case> cases = {
        {u"foo_bar baz", 0, 0, "SelectRightWord", 0, 7, 7},
        {u"foo_bar baz", 11, 11, "MoveLeftWord", 8, 8, 8},
        {u"ab\rcd", 0, 0, "MoveRightLine", 2, 2, 2},
        {u"ab\ncd", 5, 5, "MoveLeftLine", 3, 3, 3},
        {u"abc", 1, 1, "MoveRightDocument", 3, 3, 3},
        {u"abc", 1, 1, "SelectLeftDocument", 0, 1, 0},
        {u"abcd", 1, 3, "MoveLeft", 1, 1, 1},
        {u"a\xD83D\xDE00z", 1, 1, "MoveRight", 3, 3, 3},
        {u"a\xD83D\xDE00z", 3, 3, "MoveLeft", 1, 1, 1},
        {u"abc", 1, 1, "Frobnicate", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SetText(c.text, c.begin, c.end);
        rt()->ExecuteTextCommand(c.command);
        const SwfRuntime::TextSelection s = rt()->GetTextFieldSelection(field);
        EXPECT_EQ(s.begin, c.expectBegin) << c.command;
        EXPECT_EQ(s.end, c.expectEnd) << c.command;
        EXPECT_EQ(field->caretIndex, c.caret) << c.command;
    }
}

TEST_F(TextInputFixture, EditingKeysMoveByCodePoints) {
    SetText(u"a\xD83D\xDE00", 3, 3);
    rt()->ApplyTextFieldEditKey(8);
    EXPECT_EQ(field->text, u"a");
    SetText(u"a\xD83D\xDE00z", 1, 1);
    rt()->ApplyTextFieldEditKey(46);
    EXPECT_EQ(field->text, u"az");
    SetText(u"a\xD83D\xDE00z", 3, 3);
    rt()->ApplyTextFieldEditKey(37);
    EXPECT_EQ(field->caretIndex, 1);
    rt()->ApplyTextFieldEditKey(35);
    EXPECT_EQ(field->caretIndex, 4);
    rt()->ApplyTextFieldEditKey(36);
    EXPECT_EQ(field->caretIndex, 0);
    // Control+A selects everything in an input field, nothing in a dynamic one.
    input->control = true;
    rt()->ApplyTextFieldEditKey('A');
    EXPECT_EQ(rt()->GetTextFieldSelection(field).end, 4);
    field->isInput = false;
    SetText(u"abc", 1, 1);
    rt()->ApplyTextFieldEditKey('A');
    EXPECT_EQ(rt()->GetTextFieldSelection(field).end, 1);
}

TEST_F(TextInputFixture, CompositionReplacesItsPreviewAndCommitsOnFocusLoss) {
    KeyScriptHost& host = UseScriptHost(false, true);
    field->restrict = u"a-z";
    SetText(u"abcdef", 3, 3);
    rt()->UpdateComposition(u"XY", 0, -1);
    EXPECT_EQ(field->text, u"abcXYdef");
    EXPECT_EQ(field->caretIndex, 5);
    rt()->UpdateComposition(u"XYZ", 0, -1);
    EXPECT_EQ(field->text, u"abcXYZdef");
    EXPECT_EQ(rt()->compositionStart, 3);
    EXPECT_EQ(host.changes, 0);  // previews notify nobody
    rt()->CommitCompositionOnFocusLoss(field);
    // Committed as typed text: "textInput", then restrict turns it lower case.
    EXPECT_EQ(field->text, u"abcxyzdef");
    EXPECT_EQ(host.textInputs, (std::vector<std::u16string>{u"XYZ"}));
    EXPECT_EQ(host.changes, 1);
}

TEST_F(TextInputFixture, EmptyPreviewRemovesTheOldOne) {
    SetText(u"ab", 2, 2);
    rt()->UpdateComposition(u"\x3042", 0, -1);
    EXPECT_EQ(field->text, u"ab\x3042");
    rt()->UpdateComposition(u"", 0, -1);
    EXPECT_EQ(field->text, u"ab");
    // A script changed the text under a preview: the stale preview stays as text.
    rt()->UpdateComposition(u"xy", 0, -1);
    field->SetText(u"abQQ");
    EXPECT_EQ(rt()->TakeComposition(), -1);
    EXPECT_EQ(field->text, u"abQQ");
}

TEST_F(TextInputFixture, ActionScript3FullFieldStillReportsAChange) {
    KeyScriptHost& host = UseScriptHost(false, true);
    field->maxChars = 5;
    SetText(u"abcde", 5, 5);
    Type(u"x");
    EXPECT_EQ(field->text, u"abcde");
    EXPECT_EQ(host.textInputs.size(), 1u);
    EXPECT_EQ(host.changes, 1);
    host.preventTextInput = true;
    SetText(u"ab", 2, 2);
    Type(u"c");
    EXPECT_EQ(field->text, u"ab");
}

TEST(KeyTables, KeyPressCodesAndLocations) {
    EXPECT_EQ(SwfRuntime::KeyPressCode(27, 27), 19);
    EXPECT_EQ(SwfRuntime::KeyPressCode(9, 9), 18);
    EXPECT_EQ(SwfRuntime::KeyPressCode(112, 0), 0);  // F1
    EXPECT_EQ(SwfRuntime::KeyPressCode(65, 'a'), 'a');
    EXPECT_EQ(SwfRuntime::KeyPressCode(37, 0), 1);
    EXPECT_EQ(SwfRuntime::KeyPressCode(46, 127), 6);
    EXPECT_EQ(SwfRuntime::KeyLocation(52), 2);
    EXPECT_EQ(SwfRuntime::KeyLocation(51), 1);
    EXPECT_EQ(SwfRuntime::KeyLocation(80), 3);
    EXPECT_EQ(SwfRuntime::KeyLocation(10), 0);
}

TEST(KeyTables, CutNeverSplitsAPair) {
    EXPECT_EQ(SwfRuntime::CutAtCodePoint(u"a\xD83D\xDE00", 2), u"a");
    EXPECT_EQ(SwfRuntime::CutAtCodePoint(u"a\xD83D\xDE00", 3), u"a\xD83D\xDE00");
    EXPECT_EQ(SwfRuntime::CutAtCodePoint(u"abc", 0), u"");
}

TEST_F(TextInputFixture, Avm1KeyRoutingTable) {
    KeyScriptHost& host = UseScriptHost(true, false);
    struct Step {
        const char* name;
        Core::SwfCurrentKeyState key;
        bool shift;
        std::vector<bool> tabs;
        std::vector<std::uint8_t> keyPresses;
        std::size_t pending;
    };
    const std::vector<Step> steps = {
        {"tab forward", {9, 0, false, false, false}, false, {false}, {18}, 0},
        {"shift tab backward", {9, 0, false, false, false}, true, {true}, {18}, 0},
        {"typed letter deferred", {65, 'a', true, false, true}, false, {}, {}, 1},
        {"repeated letter dropped", {65, 'a', true, true, true}, false, {}, {}, 0},
        {"letter without text input", {65, 'a', false, false, false}, false, {}, {'a'}, 0},
        {"F1 gives no key press", {112, 0, false, false, false}, false, {}, {}, 0},
    };
    for (const Step& step : steps) {
        input->tabs.clear();
        host.keyPresses.clear();
        rt()->pendingKeyPresses.clear();
        input->key = step.key;
        input->shift = step.shift;
        rt()->OnAvm1GlobalKeyEvent(64);
        EXPECT_EQ(input->tabs, step.tabs) << step.name;
        EXPECT_EQ(host.keyPresses, step.keyPresses) << step.name;
        EXPECT_EQ(rt()->pendingKeyPresses.size(), step.pending) << step.name;
    }
}

// An ActionScript 1/2 movie inside an ActionScript 3 runtime: listeners hear the
// key and a key down gives its key press at once, never deferred, counted or
// turned into Tab navigation.
TEST_F(TextInputFixture, Avm1InsideActionScript3HearsKeysWithoutDeferralOrDefaults) {
    KeyScriptHost& host = UseScriptHost(true, true);
    input->key = {65, 'a', true, false, true};
    rt()->OnAvm1GlobalKeyEvent(64);
    EXPECT_EQ(host.keyPresses, (std::vector<std::uint8_t>{'a'}));
    EXPECT_TRUE(rt()->pendingKeyPresses.empty());
    EXPECT_EQ(host.order, (std::vector<std::string>{"actions", "global 64", "actions"}));

    host.keyPresses.clear();
    host.takesKeyPress = false;
    input->key = {9, 0, false, false, false};
    rt()->OnAvm1GlobalKeyEvent(64);
    EXPECT_EQ(host.keyPresses, (std::vector<std::uint8_t>{18}));
    EXPECT_TRUE(input->tabs.empty());

    host.order.clear();
    host.keyPresses.clear();
    rt()->OnAvm1GlobalKeyEvent(128);
    rt()->OnMixedAvm1GlobalInputEvent(1);
    EXPECT_TRUE(host.keyPresses.empty());
    EXPECT_EQ(host.order, (std::vector<std::string>{"actions", "global 128", "global 1"}));

    // ActionScript 3 alone: nothing for ActionScript 1/2.
    KeyScriptHost& only3 = UseScriptHost(false, true);
    rt()->OnAvm1GlobalKeyEvent(64);
    EXPECT_TRUE(only3.order.empty());
}

TEST_F(TextInputFixture, ConsumedKeyPressSwallowsItsTypedCharacter) {
    KeyScriptHost& host = UseScriptHost(true, false);
    host.takesKeyPress = true;
    SetText(u"", 0, 0);
    input->key = {65, 'a', false, false, false};
    rt()->OnAvm1GlobalKeyEvent(64);
    Type(u"a");
    EXPECT_EQ(field->text, u"");
    Type(u"a");
    EXPECT_EQ(field->text, u"a");
    // The end of the update clears the counts.
    rt()->OnAvm1GlobalKeyEvent(64);
    rt()->FlushPendingKeyPresses();
    host.takesKeyPress = false;
    Type(u"b");
    EXPECT_EQ(field->text, u"ab");
}

TEST_F(TextInputFixture, DeferredKeyPressesAreDeliveredAtTheFlush) {
    KeyScriptHost& host = UseScriptHost(true, false);
    input->key = {65, 'a', true, false, true};
    rt()->OnAvm1GlobalKeyEvent(64);
    input->key = {66, 'b', true, false, false};
    rt()->OnAvm1GlobalKeyEvent(64);
    EXPECT_TRUE(host.keyPresses.empty());
    rt()->FlushPendingKeyPresses();
    EXPECT_EQ(host.keyPresses, (std::vector<std::uint8_t>{'a'}));
    EXPECT_TRUE(rt()->pendingKeyPresses.empty());
}

TEST_F(TextInputFixture, FieldOffTheStageLosesTheFocus) {
    rt()->rootClip->RemoveChild(field);
    Type(u"x");
    EXPECT_EQ(rt()->stage->focusedObject, nullptr);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(TextSelectionUnits, WordsLinesAndPunctuation) {
    using Unit = SwfRuntime::SelectionUnit;
    struct Case {
        std::u16string text;
        std::int32_t index;
        Unit unit;
        std::int32_t start, end;
    };
    const std::vector<Case> cases = {
        {u"Hello, world", 5, Unit::Word, 0, 6}, {u"Hello, world", 6, Unit::Word, 5, 6},
        {u"Hello  world", 6, Unit::Word, 6, 6}, {u"Hello world", 5, Unit::Word, 0, 5},
        {u"Hello world", 8, Unit::Word, 6, 11}, {u"one\ntwo three", 6, Unit::Line, 4, 13},
        {u"ab\rcd", 1, Unit::Line, 0, 2},       {u"a_b c", 1, Unit::Word, 0, 3},
        {u"abc", 9, Unit::Caret, 3, 3},         {u"abc", -4, Unit::Word, 0, 3},
    };
    for (const Case& c : cases) {
        const auto [start, end] = SwfRuntime::ComputeSelectionUnit(c.text, c.index, c.unit);
        EXPECT_EQ(start, c.start) << std::string(c.text.begin(), c.text.end()) << " @" << c.index;
        EXPECT_EQ(end, c.end) << std::string(c.text.begin(), c.text.end()) << " @" << c.index;
    }
}

TEST_F(TextInputFixture, ClicksSelectByCountAndDragsExtend) {
    std::int32_t under = 8;
    rt()->charIndexAtPoint = [&](Display::TextFieldObject&, Types::Vector2, bool) { return under; };
    field->SetText(u"Hello world");
    rt()->SelectTextAtPointer(field, 2);
    auto s = rt()->GetTextFieldSelection(field);
    EXPECT_EQ(s.begin, 6);
    EXPECT_EQ(s.end, 11);
    rt()->SelectTextAtPointer(field, 3);
    s = rt()->GetTextFieldSelection(field);
    EXPECT_EQ(s.begin, 0);
    EXPECT_EQ(s.end, 11);
    // Below the last line: caret to the end.
    under = -1;
    rt()->SelectTextAtPointer(field, 1);
    EXPECT_EQ(field->caretIndex, 11);
    EXPECT_EQ(rt()->dragSelectionField, nullptr);
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

class ImeInput : public KeyInput {
public:
    void SetImeComposition(const std::u16string& text, std::int32_t, std::int32_t) override {
        previews.push_back(text);
    }
    void InsertText(const std::u16string& text) override { inserted.push_back(text); }
    std::vector<std::u16string> previews;
    std::vector<std::u16string> inserted;
};

class ThrowingKeyboardScript : public FakeScriptHost {
public:
    bool DispatchSoftKeyboardEvent(Display::DisplayObject*, const std::u16string&, const std::u16string&) override {
        throw std::runtime_error("listener failed");
    }
};

TEST_F(TextInputFixture, InputMethodFacadeConvertsThePreview) {
    auto ime = std::make_shared<ImeInput>();
    rt()->inputManager = ime;
    Core::SwfInputMethod& facade = rt()->InputMethod();
    EXPECT_TRUE(facade.IsSupported());
    EXPECT_EQ(facade.Convert(), u"");
    SetText(u"ab", 2, 2);
    rt()->UpdateComposition(u"\x65E5\x672C", 0, -1);
    std::u16string committed;
    facade.compositionCommitted.Add([&](const std::u16string& text) { committed = text; });
    EXPECT_EQ(facade.Convert(), u"\x65E5\x672C");
    EXPECT_EQ(ime->previews, (std::vector<std::u16string>{u""}));
    EXPECT_EQ(ime->inserted, (std::vector<std::u16string>{u"\x65E5\x672C"}));
    EXPECT_EQ(committed, u"\x65E5\x672C");
    rt()->inputManager.reset();
    EXPECT_FALSE(facade.IsSupported());
    EXPECT_EQ(&facade, &rt()->InputMethod());
}

TEST_F(TextInputFixture, SoftKeyboardFailureIsLoggedAndAllowed) {
    EXPECT_TRUE(rt()->OnSoftKeyboardEvent(field, u"softKeyboardActivating", u"userTriggered"));
    auto script = std::make_unique<ThrowingKeyboardScript>();
    script->avm2 = true;
    rt()->scriptMachines = std::move(script);
    EXPECT_TRUE(rt()->OnSoftKeyboardEvent(field, u"softKeyboardActivating", u"userTriggered"));
    EXPECT_EQ(rt()->diagnostics->DistinctIssueCount(), 1);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
