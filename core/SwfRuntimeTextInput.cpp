// Keys and typed text: key-press codes, the default key actions (focus keys,
// activation, editing keys), typed characters with the input-field rules
// (multiline, maxChars, restrict), text commands, caret commands and the
// input method's preview.
#include <algorithm>
#include <limits>
#include <vector>

#include "base/Char.h"
#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/ISwfInputManager.h"
#include "core/SwfInputMethod.h"
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "parsing/SwfHeader.h"

namespace Veltrane::Core {

namespace {

constexpr std::int32_t kBackspace = 8;
constexpr std::int32_t kTab = 9;
constexpr std::int32_t kEnter = 13;
constexpr std::int32_t kShift = 16;
constexpr std::int32_t kControl = 17;
constexpr std::int32_t kSpace = 32;
constexpr std::int32_t kEnd = 35;
constexpr std::int32_t kHome = 36;
constexpr std::int32_t kLeft = 37;
constexpr std::int32_t kUp = 38;
constexpr std::int32_t kRight = 39;
constexpr std::int32_t kDown = 40;
constexpr std::int32_t kDelete = 46;
constexpr std::uint32_t kKeyDownEvent = 64;
constexpr std::uint32_t kKeyUpEvent = 128;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::u16string FromCodePoint(char32_t c) {
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    const char32_t v = c - 0x10000;
    return std::u16string{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

struct CodeRange {
    char32_t low;
    char32_t high;
};

bool InRanges(const std::vector<CodeRange>& ranges, char32_t c) {
    return std::any_of(ranges.begin(), ranges.end(), [c](const CodeRange& r) { return c >= r.low && c <= r.high; });
}

bool IsWordChar(char16_t c) { return c == u'_' || Char::IsLetterOrDigit(c); }

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

// --- Tables and code points ---

std::uint8_t SwfRuntime::KeyPressCode(std::int32_t keyCode, std::int32_t charCode) {
    if (charCode >= 32 && charCode <= 126) return static_cast<std::uint8_t>(charCode);
    switch (keyCode) {
    case 8: return 8;
    case 9: return 18;
    case 13: return 13;
    case 27: return 19;
    case 33: return 16;
    case 34: return 17;
    case 35: return 4;
    case 36: return 3;
    case 37: return 1;
    case 38: return 14;
    case 39: return 2;
    case 40: return 15;
    case 45: return 5;
    case 46: return 6;
    default: return 0;
    }
}

std::int32_t SwfRuntime::KeyLocation(std::int32_t physicalKey) {
    if (physicalKey >= 51 && physicalKey <= 58) return (physicalKey - 51) % 2 == 0 ? 1 : 2;
    if (physicalKey >= 77 && physicalKey <= 93) return 3;
    return 0;
}

std::int32_t SwfRuntime::NextCodePointIndex(const std::u16string& text, std::int32_t index) {
    const auto n = static_cast<std::int32_t>(text.size());
    if (index < 0) return 0;
    if (index >= n) return n;
    if (IsHigh(text[static_cast<std::size_t>(index)]) && index + 1 < n &&
        IsLow(text[static_cast<std::size_t>(index) + 1]))
        return index + 2;
    return index + 1;
}

std::int32_t SwfRuntime::PreviousCodePointIndex(const std::u16string& text, std::int32_t index) {
    index = std::min(index, static_cast<std::int32_t>(text.size()));
    if (index <= 0) return 0;
    if (index >= 2 && IsLow(text[static_cast<std::size_t>(index) - 1]) &&
        IsHigh(text[static_cast<std::size_t>(index) - 2]))
        return index - 2;
    return index - 1;
}

std::u16string SwfRuntime::CutAtCodePoint(const std::u16string& text, std::size_t units) {
    if (units >= text.size()) return text;
    // Cutting between the halves of a pair would leave an unpaired surrogate,
    // which every later code-point read refuses.
    if (units > 0 && IsHigh(text[units - 1]) && IsLow(text[units])) --units;
    return text.substr(0, units);
}

bool SwfRuntime::RestrictAllows(const std::optional<std::u16string>& restrict, char32_t c, char32_t& accepted) {
    accepted = c;
    if (!restrict) return true;
    const std::u16string& pattern = * restrict;
    if (pattern.empty()) return false;

    enum class Kind { Literal, Range, Toggle };
    struct Token {
        Kind kind;
        char32_t value;
    };
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t u = pattern[i];
        if (u == u'\\') {
            if (i + 1 < pattern.size()) tokens.push_back({Kind::Literal, pattern[++i]});
        } else if (u == u'-') {
            tokens.push_back({Kind::Range, 0});
        } else if (u == u'^') {
            tokens.push_back({Kind::Toggle, 0});
        } else {
            tokens.push_back({Kind::Literal, u});
        }
    }

    std::vector<CodeRange> included;
    std::vector<CodeRange> excluded;
    std::vector<CodeRange> pending;
    bool including = true;
    auto flush = [&] {
        auto& target = including ? included : excluded;
        target.insert(target.end(), pending.begin(), pending.end());
        pending.clear();
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Kind::Literal) {
            pending.push_back({t.value, t.value});
        } else if (t.kind == Kind::Range) {
            char32_t start = 0;
            if (i > 0 && tokens[i - 1].kind == Kind::Literal && !pending.empty()) {
                start = tokens[i - 1].value;
                pending.pop_back();
            }
            char32_t end = start;
            if (i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Literal) {
                if (tokens[i + 1].value > start) end = tokens[i + 1].value;
                ++i;
            }
            pending.push_back({start, end});
        } else {
            if (including && pending.empty() && included.empty()) included.push_back({0, 0x10FFFF});
            flush();
            including = !including;
        }
    }
    flush();

    char32_t swapped = 0;
    if (c >= U'a' && c <= U'z')
        swapped = c - 32;
    else if (c >= U'A' && c <= U'Z')
        swapped = c + 32;
    // An excluded letter is excluded in both cases ("^a-z" refuses "q" and "Q").
    if (InRanges(excluded, c) || (swapped != 0 && InRanges(excluded, swapped))) return false;
    if (InRanges(included, c)) return true;
    if (swapped != 0 && InRanges(included, swapped)) {
        accepted = swapped;
        return true;
    }
    return false;
}

std::int32_t SwfRuntime::SwfVersionOf(Display::DisplayObject* object) const {
    if (object == nullptr) throw NullReferenceException("Object reference not set to an instance of an object.");
    for (SwfMovieContext* context : movieContexts) {
        if (context != nullptr && context->movieId == object->movieId) {
            if (context->movie && context->movie->Header) return context->movie->Header->Version;
            break;
        }
    }
    if (movie && movie->Header) return movie->Header->Version;
    return 7;
}

// --- Selections ---

SwfRuntime::TextSelection SwfRuntime::GetTextFieldSelection(Display::TextFieldObject* field) {
    TextSelection s;
    if (field == nullptr) return s;
    const auto n = static_cast<std::int32_t>(field->text.size());
    s.begin = s.end = s.caret = Clamp(field->caretIndex, 0, n);
    std::int32_t b = 0, e = 0, c = 0;
    if (scriptMachines && scriptMachines->GetTextSelection(*field, b, e, c)) {
        s.begin = Clamp(b, 0, n);
        s.end = Clamp(e, s.begin, n);
        s.caret = Clamp(c, s.begin, s.end);
        return s;
    }
    // The runtime's own selection holds only while the caret is where it left it.
    if (selectionField_ == field && selection_.caret == field->caretIndex) {
        s.begin = Clamp(selection_.begin, 0, n);
        s.end = Clamp(selection_.end, s.begin, n);
        s.caret = Clamp(selection_.caret, s.begin, s.end);
    }
    return s;
}

void SwfRuntime::SetTextFieldSelection(Display::TextFieldObject* field, std::int32_t begin, std::int32_t end) {
    if (field == nullptr) return;
    const auto n = static_cast<std::int32_t>(field->text.size());
    const std::int32_t lo = Clamp(std::min(begin, end), 0, n);
    const std::int32_t hi = Clamp(std::max(begin, end), 0, n);
    // The active end (|end|) carries the caret.
    field->caretIndex = Clamp(end, 0, n);
    if (scriptMachines && scriptMachines->SetTextSelection(*field, lo, hi)) return;
    selectionField_ = field;
    selection_ = TextSelection{lo, hi, field->caretIndex};
}

void SwfRuntime::PlaceCaret(Display::TextFieldObject* field, std::int32_t caret) {
    SetTextFieldSelection(field, caret, caret);
}

// --- Editing ---

Display::TextFieldObject* SwfRuntime::EligibleFocusedField() {
    if (stage == nullptr) return nullptr;
    auto* field = dynamic_cast<Display::TextFieldObject*>(stage->focusedObject);
    if (field == nullptr) return nullptr;
    if (field->GetStage() != stage) {
        stage->SetFocus(nullptr, true);
        return nullptr;
    }
    return field->isInput && field->selectable ? field : nullptr;
}

void SwfRuntime::NotifyTextFieldChanged(Display::TextFieldObject* field) {
    field->htmlAssignmentCache = {};
    if (scriptMachines) scriptMachines->NotifyTextChanged(*field);
}

void SwfRuntime::ReplaceFieldRange(Display::TextFieldObject* field, std::int32_t begin, std::int32_t end,
                                   const std::u16string& insert, bool notify) {
    const std::u16string& text = field->text;
    if (begin < 0 || end < begin || static_cast<std::size_t>(end) > text.size())
        throw ArgumentOutOfRangeException("Index and count must refer to a location within the string.");
    std::u16string updated =
        text.substr(0, static_cast<std::size_t>(begin)) + insert + text.substr(static_cast<std::size_t>(end));
    field->SetText(updated);
    if (notify) {
        PlaceCaret(field, std::min(begin + static_cast<std::int32_t>(insert.size()),
                                   static_cast<std::int32_t>(field->text.size())));
        NotifyTextFieldChanged(field);
    }
}

void SwfRuntime::HandleTypedCharacter(std::uint32_t c) {
    NotifyUserInput();
    if (std::int32_t* count = consumedKeyPresses.Find(static_cast<std::int32_t>(c))) {
        if (--*count <= 0) consumedKeyPresses.Remove(static_cast<std::int32_t>(c));
        return;
    }
    const bool avm1Only = scriptMachines && scriptMachines->HasAvm1() && !scriptMachines->HasAvm2();
    if (avm1Only && inputManager && inputManager->DeliveringTypedText()) {
        std::int32_t keyCode = 0;
        if (!pendingKeyPresses.empty()) {
            keyCode = pendingKeyPresses.front().keyCode;
            pendingKeyPresses.erase(pendingKeyPresses.begin());
        }
        if (c >= 32 && c <= 126) {
            const bool taken = scriptMachines->DispatchKeyPress(*this, static_cast<std::uint8_t>(c));
            scriptMachines->RunPostActions(*this);
            if (taken) return;
        } else {
            scriptMachines->RunPostActions(*this);
        }
        if (keyCode != 0) ApplyAvm1DefaultKeyAction(keyCode);
    }

    Display::TextFieldObject* field = EligibleFocusedField();
    if (field == nullptr || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
    std::u16string insert;
    if (c == 13 || c == 10) {
        if (!field->multiline) return;
        insert = u"\n";
    } else {
        insert = FromCodePoint(c);
        if (insert.size() == 1 && (insert[0] < 0x20 || (insert[0] >= 0x7F && insert[0] <= 0x9F))) return;
    }
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    const TextSelection s = GetTextFieldSelection(field);
    const auto n = static_cast<std::int32_t>(field->text.size());
    std::int32_t room = std::numeric_limits<std::int32_t>::max();
    if (field->maxChars > 0) {
        room = field->maxChars - (n - (s.end - s.begin));
        if (room <= 0) {
            if (!avm2) return;
            room = 0;
        }
    }
    if (avm2 && !scriptMachines->DispatchTextInput(*field, insert)) return;
    if (insert != u"\n") {
        char32_t accepted = 0;
        if (!RestrictAllows(field->restrict, static_cast<char32_t>(c), accepted))
            insert.clear();
        else
            insert = FromCodePoint(accepted);
    }
    const bool replace =
        (!insert.empty() && room >= static_cast<std::int32_t>(insert.size())) || (insert.empty() && s.begin != s.end);
    if (replace)
        ReplaceFieldRange(field, s.begin, s.end, insert, true);
    else if (avm2)
        NotifyTextFieldChanged(field);
}

void SwfRuntime::InsertTextIntoField(Display::TextFieldObject* field, const std::u16string& given, bool filter,
                                     bool events, const std::optional<std::u16string>& eventText) {
    if (field == nullptr) return;
    std::u16string text = given;
    if (filter) {
        if (!field->multiline) std::erase_if(text, [](char16_t u) { return u == u'\r' || u == u'\n'; });
        if (text.empty()) return;
    }
    const TextSelection s = GetTextFieldSelection(field);
    const auto n = static_cast<std::int32_t>(field->text.size());
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    if (events && avm2 && !scriptMachines->DispatchTextInput(*field, eventText ? *eventText : text)) return;

    std::u16string inserted;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = text[i];
        std::size_t width = 1;
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            c = 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            width = 2;
        }
        if (filter) {
            char32_t accepted = 0;
            if (RestrictAllows(field->restrict, c, accepted))
                inserted += width == 2 && accepted == c ? text.substr(i, 2) : FromCodePoint(accepted);
        } else {
            inserted += text.substr(i, width);
        }
        i += width;
    }
    if (field->maxChars > 0) {
        const std::int32_t room = std::max(0, field->maxChars - (n - (s.end - s.begin)));
        inserted = CutAtCodePoint(inserted, static_cast<std::size_t>(room));
    }
    if (inserted.empty() && s.begin == s.end) {
        if (events && avm2) NotifyTextFieldChanged(field);
        return;
    }
    ReplaceFieldRange(field, s.begin, s.end, inserted, true);
}

void SwfRuntime::ExecuteTextCommand(const std::string& name) {
    Display::TextFieldObject* field = EligibleFocusedField();
    if (field == nullptr) return;
    NotifyUserInput();
    const TextSelection s = GetTextFieldSelection(field);
    const auto n = static_cast<std::int32_t>(field->text.size());
    if (name == "Cut" || name == "Copy") {
        if (s.begin == s.end || field->password) return;
        if (setClipboardText)
            setClipboardText(TextEncoding::Utf16ToUtf8(
                field->text.substr(static_cast<std::size_t>(s.begin), static_cast<std::size_t>(s.end - s.begin))));
        if (name == "Cut") InsertTextIntoField(field, u"", false, false);
        return;
    }
    if (name == "Paste") {
        const std::string clip = getClipboardText ? getClipboardText() : std::string();
        InsertTextIntoField(field, TextEncoding::Utf8ToUtf16(clip), true, true);
        return;
    }
    if (name == "Enter") {
        if (field->multiline) InsertTextIntoField(field, u"\r", false, true, std::u16string(u"\n"));
        return;
    }
    if (name == "SelectAll") {
        SetTextFieldSelection(field, 0, n);
        return;
    }
    if (name == "Backspace" || name == "Delete") {
        ApplyTextFieldEditKey(name == "Backspace" ? kBackspace : kDelete);
        return;
    }

    // Caret commands: Move|Select, Left|Right, then nothing, Word, Line or Document.
    std::string rest = name;
    bool select;
    if (rest.rfind("Move", 0) == 0) {
        select = false;
        rest.erase(0, 4);
    } else if (rest.rfind("Select", 0) == 0) {
        select = true;
        rest.erase(0, 6);
    } else {
        return;
    }
    bool right;
    if (rest.rfind("Left", 0) == 0) {
        right = false;
        rest.erase(0, 4);
    } else if (rest.rfind("Right", 0) == 0) {
        right = true;
        rest.erase(0, 5);
    } else {
        return;
    }
    if (!rest.empty() && rest != "Word" && rest != "Line" && rest != "Document") return;

    const std::u16string& text = field->text;
    const std::int32_t p = Clamp(field->caretIndex, 0, n);
    const std::int32_t a = p == s.begin ? s.begin : s.end;
    const std::int32_t anchor = a == s.begin ? s.end : s.begin;
    std::int32_t q = a;
    std::int32_t other;
    if (rest.empty()) {
        if (!select && s.begin != s.end)
            q = right ? s.end : s.begin;
        else
            q = right ? NextCodePointIndex(text, a) : PreviousCodePointIndex(text, a);
    } else if (rest == "Word") {
        auto at = [&](std::int32_t i) { return text[static_cast<std::size_t>(i)]; };
        if (right) {
            q = a;
            while (q < n && !IsWordChar(at(q))) ++q;
            while (q < n && IsWordChar(at(q))) ++q;
        } else {
            q = a;
            while (q > 0 && !IsWordChar(at(q - 1))) --q;
            while (q > 0 && IsWordChar(at(q - 1))) --q;
        }
    } else if (rest == "Line") {
        if (right) {
            q = a;
            while (q < n && text[static_cast<std::size_t>(q)] != u'\r' && text[static_cast<std::size_t>(q)] != u'\n')
                ++q;
        } else {
            q = a;
            while (q > 0 && text[static_cast<std::size_t>(q) - 1] != u'\r' &&
                   text[static_cast<std::size_t>(q) - 1] != u'\n')
                --q;
        }
    } else {
        q = right ? n : 0;
    }
    other = select ? anchor : q;
    SetTextFieldSelection(field, other, q);
    NotifyUserInput();
}

void SwfRuntime::ApplyTextFieldEditKey(std::int32_t keyCode) {
    if (stage == nullptr) return;
    auto* field = dynamic_cast<Display::TextFieldObject*>(stage->focusedObject);
    if (field == nullptr) return;
    if (field->GetStage() != stage) {
        stage->SetFocus(nullptr, true);
        return;
    }
    if (!field->isInput || !field->selectable) return;
    if (inputManager && inputManager->IsKeyDown(kControl)) {
        switch (keyCode) {
        case 'A': ExecuteTextCommand("SelectAll"); return;
        case 'C': ExecuteTextCommand("Copy"); return;
        case 'V': ExecuteTextCommand("Paste"); return;
        case 'X': ExecuteTextCommand("Cut"); return;
        default: break;
        }
    }
    const TextSelection s = GetTextFieldSelection(field);
    const std::u16string& text = field->text;
    const auto n = static_cast<std::int32_t>(text.size());
    switch (keyCode) {
    case kBackspace:
        if (s.begin != s.end)
            ReplaceFieldRange(field, s.begin, s.end, u"", true);
        else if (s.caret > 0)
            ReplaceFieldRange(field, PreviousCodePointIndex(text, s.caret), s.caret, u"", true);
        return;
    case kDelete:
        if (s.begin != s.end)
            ReplaceFieldRange(field, s.begin, s.end, u"", true);
        else if (s.caret < n)
            ReplaceFieldRange(field, s.caret, NextCodePointIndex(text, s.caret), u"", true);
        return;
    case kHome: PlaceCaret(field, 0); return;
    case kEnd: PlaceCaret(field, n); return;
    case kLeft: PlaceCaret(field, s.begin != s.end ? s.begin : PreviousCodePointIndex(text, s.caret)); return;
    case kRight: PlaceCaret(field, s.begin != s.end ? s.end : NextCodePointIndex(text, s.caret)); return;
    default: return;
    }
}

// --- Composition ---

std::int32_t SwfRuntime::TakeComposition() {
    Display::TextFieldObject* field = compositionField;
    std::optional<std::u16string> text = std::move(compositionText);
    const std::int32_t start = compositionStart;
    compositionField = nullptr;
    compositionText.reset();
    compositionStart = 0;
    if (!text || text->empty() || field == nullptr || start < 0) return -1;
    const std::size_t end = static_cast<std::size_t>(start) + text->size();
    if (end > field->text.size() || field->text.compare(static_cast<std::size_t>(start), text->size(), *text) != 0)
        return -1;
    ReplaceFieldRange(field, start, static_cast<std::int32_t>(end), u"", false);
    PlaceCaret(field, start);
    return start;
}

void SwfRuntime::UpdateComposition(const std::u16string& text, std::int32_t, std::int32_t caretOffset) {
    NotifyUserInput();
    Display::TextFieldObject* previousField = compositionField;
    const std::int32_t s = TakeComposition();
    Display::TextFieldObject* field = EligibleFocusedField();
    if (field == nullptr || text.empty()) return;
    TextSelection sel = GetTextFieldSelection(field);
    if (s >= 0 && field == previousField) {
        sel.begin = sel.end = std::min(s, static_cast<std::int32_t>(field->text.size()));
    }
    ReplaceFieldRange(field, sel.begin, sel.end, text, false);
    compositionField = field;
    compositionText = text;
    compositionStart = sel.begin;
    const auto length = static_cast<std::int32_t>(text.size());
    const std::int32_t caret = caretOffset >= 0 && caretOffset < length ? sel.begin + caretOffset : sel.begin + length;
    PlaceCaret(field, std::min(caret, static_cast<std::int32_t>(field->text.size())));
}

void SwfRuntime::CommitCompositionOnFocusLoss(Display::DisplayObject* object) {
    if (object == nullptr || object != compositionField) return;
    const std::u16string text = compositionText.value_or(std::u16string());
    TakeComposition();
    CommitText(text);
}

void SwfRuntime::CommitText(const std::u16string& text) {
    TakeComposition();
    if (text.empty()) return;
    const bool pair = text.size() == 2 && IsHigh(text[0]) && IsLow(text[1]);
    if (text.size() == 1 || pair) {
        // A lone surrogate from a script-set preview is no code point; it is dropped there.
        const std::uint32_t c =
            pair ? 0x10000 + ((static_cast<std::uint32_t>(text[0]) - 0xD800) << 10) + (text[1] - 0xDC00) : text[0];
        HandleTypedCharacter(c);
        return;
    }
    Display::TextFieldObject* field = EligibleFocusedField();
    if (field == nullptr) return;
    NotifyUserInput();
    InsertTextIntoField(field, text, true, true);
}

// --- Keys ---

bool SwfRuntime::FocusRectangleOn(Display::DisplayObject* object) const {
    if (object != nullptr && object->focusRect) return *object->focusRect;
    if (scriptMachines && scriptMachines->HasAvm2() && stage != nullptr) return stage->stageFocusRect != 0;
    if (rootClip != nullptr && rootClip->focusRect) return *rootClip->focusRect;
    return true;
}

void SwfRuntime::OnKeyEvent(std::int32_t keyCode, std::int32_t charCode, bool down, bool repeat,
                            std::int32_t physicalKey) {
    NotifyUserInput();
    if (!scriptMachines || !scriptMachines->HasAvm2()) return;
    const bool prevented =
        scriptMachines->DispatchKeyboardEvent(down, keyCode, charCode, KeyLocation(physicalKey), repeat);
    if (prevented || !down) return;
    if (keyCode == kTab) {
        if (inputManager) inputManager->NavigateTabFocus(inputManager->IsKeyDown(kShift));
        return;
    }
    if (keyCode >= kLeft && keyCode <= kDown && inputManager && stage != nullptr && stage->focusedObject != nullptr &&
        stage->keyboardFocusMode != 0 && dynamic_cast<Display::TextFieldObject*>(stage->focusedObject) == nullptr &&
        FocusRectangleOn(stage->focusedObject) && inputManager->NavigateArrowFocus(keyCode))
        return;
    ApplyTextFieldEditKey(keyCode);
}

namespace {

// The movie clips of the tree in order: the root first, then each child's own
// tree; a child counts only when its parent link points back.
std::vector<Display::MovieClip*> CollectMovieClips(Display::MovieClip* root) {
    std::vector<Display::MovieClip*> clips;
    if (root == nullptr) return clips;
    std::vector<Display::DisplayObject*> walk{root};
    while (!walk.empty()) {
        Display::DisplayObject* current = walk.back();
        walk.pop_back();
        if (Display::MovieClip* clip = current->AsMovieClip()) clips.push_back(clip);
        if (Display::DisplayObjectContainer* container = current->AsContainer()) {
            for (auto it = container->children.rbegin(); it != container->children.rend(); ++it) {
                if ((*it)->parent == container) walk.push_back(*it);
            }
        }
    }
    return clips;
}

}  // namespace

void SwfRuntime::OnMixedAvm1GlobalInputEvent(std::uint32_t code) {
    // The mouse's global event already broadcasts to the clips, runs their
    // actions and tells the Mouse listeners.
    if (code != kKeyDownEvent && code != kKeyUpEvent) {
        scriptMachines->DispatchAvm1GlobalEvent(*this, code);
        return;
    }
    for (Display::MovieClip* clip : CollectMovieClips(rootClip)) RaiseClipEvent(clip, code);
    scriptMachines->RunPostActions(*this);
    scriptMachines->DispatchAvm1GlobalEvent(*this, code);
    if (code != kKeyDownEvent) return;
    // Inside an ActionScript 3 runtime nothing is deferred, counted or defaulted.
    const SwfCurrentKeyState key = inputManager ? inputManager->CurrentKeyState() : SwfCurrentKeyState{};
    const std::uint8_t press = inputManager ? KeyPressCode(key.keyCode, key.charCode) : 0;
    if (press != 0) scriptMachines->DispatchKeyPress(*this, press);
    scriptMachines->RunPostActions(*this);
}

void SwfRuntime::OnAvm1GlobalKeyEvent(std::uint32_t code) {
    NotifyUserInput();
    if (!scriptMachines || !scriptMachines->HasAvm1()) return;
    if (scriptMachines->HasAvm2()) {
        OnMixedAvm1GlobalInputEvent(code);
        return;
    }
    if (rootClip != nullptr) {
        std::vector<Display::MovieClip*> clips = CollectMovieClips(rootClip);
        // Newest clip first, whatever the depth order: the instance id counts creations.
        std::stable_sort(clips.begin(), clips.end(), [](const Display::MovieClip* a, const Display::MovieClip* b) {
            return a->instanceId > b->instanceId;
        });
        for (Display::MovieClip* clip : clips) RaiseClipEvent(clip, code);
    }
    // The focused button hears its own onKeyDown or onKeyUp with the clips.
    if (stage != nullptr && stage->keyboardFocusMode != 0 && stage->focusedObject != nullptr &&
        dynamic_cast<Display::ButtonObject*>(stage->focusedObject) != nullptr)
        scriptMachines->QueueAvm1ButtonEvent(*this, *stage->focusedObject, code);
    scriptMachines->RunPostActions(*this);
    // Key listeners come before keyPress actions and the default action.
    scriptMachines->DispatchAvm1GlobalEvent(*this, code);
    if (code != kKeyDownEvent) return;
    const SwfCurrentKeyState key = inputManager ? inputManager->CurrentKeyState() : SwfCurrentKeyState{};
    if (key.charCode >= 32 && key.charCode <= 126 && key.textInput) {
        if (!key.repeat)
            pendingKeyPresses.push_back(
                PendingKeyPress{static_cast<std::uint8_t>(key.charCode), key.keyCode, key.deferred});
        return;
    }
    const std::uint8_t press = inputManager ? KeyPressCode(key.keyCode, key.charCode) : 0;
    const bool handled = press != 0 && scriptMachines->DispatchKeyPress(*this, press);
    scriptMachines->RunPostActions(*this);
    if (handled) {
        if (key.charCode > 0) CountConsumedKeyPress(key.charCode);
    } else {
        ApplyAvm1DefaultKeyAction(key.keyCode);
    }
}

void SwfRuntime::CountConsumedKeyPress(std::int32_t charCode) { consumedKeyPresses[charCode] += 1; }

void SwfRuntime::FlushPendingKeyPresses() {
    consumedKeyPresses.Clear();
    std::vector<PendingKeyPress> taken;
    taken.swap(pendingKeyPresses);
    if (!scriptMachines || !scriptMachines->HasAvm1() || scriptMachines->HasAvm2()) return;
    for (const PendingKeyPress& record : taken) {
        if (!record.deferred) continue;
        const bool taken = scriptMachines->DispatchKeyPress(*this, record.code);
        scriptMachines->RunPostActions(*this);
        if (!taken) ApplyAvm1DefaultKeyAction(record.keyCode);
    }
}

void SwfRuntime::ApplyAvm1DefaultKeyAction(std::int32_t keyCode) {
    if (keyCode == kTab) {
        if (inputManager) inputManager->NavigateTabFocus(inputManager->IsKeyDown(kShift));
        return;
    }
    if (ActivateFocusedObjectByKey(keyCode)) return;
    if (keyCode >= kLeft && keyCode <= kDown && stage != nullptr && stage->focusedObject != nullptr &&
        dynamic_cast<Display::TextFieldObject*>(stage->focusedObject) == nullptr && stage->keyboardFocusMode != 0 &&
        FocusRectangleOn(stage->focusedObject) && inputManager && inputManager->NavigateArrowFocus(keyCode))
        return;
    ApplyTextFieldEditKey(keyCode);
}

bool SwfRuntime::ActivateFocusedObjectByKey(std::int32_t keyCode) {
    if (keyCode != kSpace && keyCode != kEnter) return false;
    if (stage == nullptr || stage->focusedObject == nullptr || stage->keyboardFocusMode == 0) return false;
    Display::DisplayObject* focused = stage->focusedObject;
    if (dynamic_cast<Display::TextFieldObject*>(focused) != nullptr) return false;
    bool rectangle = true;
    if (focused->focusRect)
        rectangle = *focused->focusRect;
    else if (rootClip != nullptr && rootClip->focusRect)
        rectangle = *rootClip->focusRect;
    if (!rectangle) return false;
    if (dynamic_cast<Display::ButtonObject*>(focused) == nullptr && focused->AsMovieClip() == nullptr) return false;
    if (scriptMachines) {
        scriptMachines->ActivateByKey(*this, *focused);
        scriptMachines->RunPostActions(*this);
    }
    return true;
}

}  // namespace Veltrane::Core

namespace Veltrane::Core {

SwfInputMethod& SwfRuntime::InputMethod() {
    if (inputMethod_) return *inputMethod_;
    inputMethod_ = std::make_unique<SwfInputMethod>();
    SwfInputMethod& ime = *inputMethod_;
    ime.IsSupported = [this] { return inputManager != nullptr; };
    ime.GetEnabled = [this] { return inputManager && inputManager->ImeEnabled(); };
    ime.SetEnabled = [this](bool on) {
        if (inputManager) inputManager->SetImeEnabled(on);
    };
    ime.SetComposition = [this](const std::u16string& text) {
        if (inputManager) inputManager->SetImeComposition(text, -1, -1);
    };
    ime.Abandon = [this] {
        if (inputManager) inputManager->SetImeComposition(std::u16string(), -1, -1);
    };
    ime.Convert = [this]() -> std::u16string {
        if (!inputManager || !compositionText || compositionText->empty()) return std::u16string();
        const std::u16string text = *compositionText;
        inputManager->SetImeComposition(std::u16string(), -1, -1);
        inputManager->InsertText(text);
        inputMethod_->compositionCommitted.Invoke(text);
        return text;
    };
    return ime;
}

bool SwfRuntime::OnSoftKeyboardEvent(Display::DisplayObject* target, const std::u16string& type,
                                     const std::u16string& trigger) {
    if (!scriptMachines || !scriptMachines->HasAvm2()) return true;
    try {
        return scriptMachines->DispatchSoftKeyboardEvent(target, type, trigger);
    } catch (const std::exception& e) {
        if (diagnostics)
            diagnostics->Error(SwfDiagnosticCategories::Input, std::string("Soft keyboard event failed: ") +
                                                                   Exception::TypeNameOf(e) + ": " + e.what());
        return true;
    }
}

}  // namespace Veltrane::Core
