// A press on a text field places the caret or selects a word or a line by the
// click count; dragging extends the selection; a press on a link follows it.
#include <algorithm>

#include "base/Char.h"
#include "core/ISwfInputManager.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Core {

namespace {

bool IsConnector(char16_t c) {
    return c == 0x005F || c == 0x203F || c == 0x2040 || c == 0x2054 || c == 0xFE33 || c == 0xFE34 ||
           (c >= 0xFE4D && c <= 0xFE4F) || c == 0xFF3F;
}

bool IsWord(char16_t c) { return Char::IsLetterOrDigit(c) || IsConnector(c); }

bool IsSpace(char16_t c) { return Char::IsWhiteSpace(c); }

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

std::int32_t SwfRuntime::FindWordStart(const std::u16string& text, std::int32_t i) {
    i = std::clamp(i, 0, static_cast<std::int32_t>(text.size()));
    if (i == 0) return 0;
    const char16_t before = text[static_cast<std::size_t>(i) - 1];
    if (IsSpace(before)) return i;
    if (!IsWord(before)) return i - 1;
    while (i > 0 && IsWord(text[static_cast<std::size_t>(i) - 1])) --i;
    return i;
}

std::int32_t SwfRuntime::FindWordEnd(const std::u16string& text, std::int32_t i) {
    const auto n = static_cast<std::int32_t>(text.size());
    if (i >= n) return n;
    i = std::max(i, 0);
    const char16_t at = text[static_cast<std::size_t>(i)];
    if (IsSpace(at)) return i;
    if (!IsWord(at)) return i + 1;
    while (i < n && IsWord(text[static_cast<std::size_t>(i)])) ++i;
    return i;
}

std::int32_t SwfRuntime::FindLineStart(const std::u16string& text, std::int32_t i) {
    i = std::clamp(i, 0, static_cast<std::int32_t>(text.size()));
    while (i > 0 && !IsBreak(text[static_cast<std::size_t>(i) - 1])) --i;
    return i;
}

std::pair<std::int32_t, std::int32_t> SwfRuntime::ComputeSelectionUnit(const std::u16string& text, std::int32_t index,
                                                                       SelectionUnit unit) {
    const auto n = static_cast<std::int32_t>(text.size());
    index = std::clamp(index, 0, n);
    switch (unit) {
    case SelectionUnit::Word: return {FindWordStart(text, index), FindWordEnd(text, index)};
    case SelectionUnit::Line: {
        std::int32_t end = index;
        while (end < n && !IsBreak(text[static_cast<std::size_t>(end)])) ++end;
        return {FindLineStart(text, index), end};
    }
    default: return {index, index};
    }
}

std::int32_t SwfRuntime::CharIndexUnderPointer(Display::TextFieldObject* field, bool strict) {
    if (!charIndexAtPoint || !inputManager) return -1;
    const Types::Vector2 local = field->GlobalToLocal(inputManager->PointerPosition());
    return charIndexAtPoint(*field, Types::Vector2{local.x * 0.05f, local.y * 0.05f}, strict);
}

void SwfRuntime::ApplyPointerSelection(Display::TextFieldObject* field, std::int32_t start, std::int32_t end) {
    // The caret goes with the end the pointer is at; the stored range is ordered.
    SetTextFieldSelection(field, start, end);
    NotifyUserInput();
}

void SwfRuntime::SelectTextAtPointer(Display::TextFieldObject* field, std::int32_t clickCount) {
    dragSelectionField = nullptr;
    if (field == nullptr || !field->selectable) return;
    const auto n = static_cast<std::int32_t>(field->text.size());
    const std::int32_t index = CharIndexUnderPointer(field);
    if (index < 0) {
        ApplyPointerSelection(field, n, n);
        return;
    }
    dragSelectionField = field;
    dragSelectionAnchor = index;
    dragSelectionUnit = clickCount < 2    ? SelectionUnit::Caret
                        : clickCount == 2 ? SelectionUnit::Word
                                          : SelectionUnit::Line;
    const auto [start, end] = ComputeSelectionUnit(field->text, index, dragSelectionUnit);
    ApplyPointerSelection(field, start, end);
}

void SwfRuntime::ExtendTextSelectionDrag(Display::DisplayObject* pressedObject) {
    Display::TextFieldObject* field = dragSelectionField;
    if (field == nullptr || !inputManager || !inputManager->PrimaryButtonDown() || pressedObject != field ||
        !field->selectable)
        return;
    const std::int32_t index = CharIndexUnderPointer(field);
    if (index < 0) return;
    const auto n = static_cast<std::int32_t>(field->text.size());
    const auto [a0, a1] = ComputeSelectionUnit(field->text, std::clamp(dragSelectionAnchor, 0, n), dragSelectionUnit);
    const auto [c0, c1] = ComputeSelectionUnit(field->text, index, dragSelectionUnit);
    if (a0 < c0 && a1 < c1)
        ApplyPointerSelection(field, a0, c1);
    else if (c0 < a0 && c1 < a1)
        ApplyPointerSelection(field, a1, c0);
    else
        ApplyPointerSelection(field, std::min(a0, c0), std::max(a1, c1));
}

void SwfRuntime::ActivateTextLinkAtPointer(Display::TextFieldObject* field) {
    if (field == nullptr) return;
    const std::int32_t index = CharIndexUnderPointer(field, true);
    if (index < 0) return;
    std::optional<std::u16string> target;
    const std::optional<std::u16string> url = field->GetLinkAt(index, target);
    if (!url || url->empty()) return;
    const bool avm1 = scriptMachines && scriptMachines->HasAvm1();
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    Display::MovieClip* parentClip = field->parent != nullptr ? field->parent->AsMovieClip() : nullptr;
    static const std::u16string kAsFunction = u"asfunction:";
    static const std::u16string kEvent = u"event:";
    if (url->rfind(kAsFunction, 0) == 0) {
        if (avm1 && !avm2 && parentClip != nullptr)
            scriptMachines->ExecuteTextLink(*parentClip, url->substr(kAsFunction.size()));
        return;
    }
    if (url->rfind(kEvent, 0) == 0) {
        if (avm2) scriptMachines->DispatchLinkEvent(*field, url->substr(kEvent.size()));
        return;
    }
    if (avm2) {
        if (navigateToUrl)
            navigateToUrl(*url, target.value_or(std::u16string()));
        else
            NavigateToUrl(*url);
    } else if (avm1 && parentClip != nullptr) {
        scriptMachines->GetUrl(*parentClip, *url, target.value_or(std::u16string()));
    }
}

}  // namespace Veltrane::Core
