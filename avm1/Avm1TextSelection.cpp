// Text selections of text fields and drawing surfaces of clips, kept by the context.
#include <algorithm>
#include <typeinfo>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1GraphicsSurface.h"
#include "avm1/Avm1MovieClipDrawing.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Avm1 {

namespace Avm1TextSelectionDetail {

int32_t Clamp(const Display::TextFieldObject* field, int32_t value) {
    const int32_t length = static_cast<int32_t>(std::min<std::size_t>(field->text.size(), 2147483647));
    return std::max(std::min(value, length), 0);
}

void Refresh(Display::TextFieldObject* field, Avm1Context::TextSelectionState& state) {
    const int32_t caret = Clamp(field, field->caretIndex);
    if (state.caret != caret) {
        state.active = true;
        state.anchor = caret;
    }
    state.anchor = Clamp(field, state.anchor);
    state.caret = caret;
}

}  // namespace Avm1TextSelectionDetail

Avm1Context::TextSelectionState& Avm1Context::TextSelectionStateOf(Display::TextFieldObject* field) {
    std::shared_ptr<TextSelectionState>& state = textSelections[field];
    if (!state) {
        state = std::make_shared<TextSelectionState>();
        state->anchor = state->caret = Avm1TextSelectionDetail::Clamp(field, field->caretIndex);
    }
    return *state;
}

void Avm1Context::SetTextSelection(Display::TextFieldObject* field, int32_t begin, int32_t end) {
    if (field == nullptr) return;
    TextSelectionState& state = TextSelectionStateOf(field);
    state.anchor = Avm1TextSelectionDetail::Clamp(field, begin);
    state.caret = Avm1TextSelectionDetail::Clamp(field, end);
    state.active = true;
    field->caretIndex = state.caret;
}

bool Avm1Context::GetTextSelection(Display::TextFieldObject* field, int32_t& begin, int32_t& end, int32_t& caret) {
    begin = end = caret = -1;
    if (field == nullptr) return false;
    TextSelectionState& state = TextSelectionStateOf(field);
    Avm1TextSelectionDetail::Refresh(field, state);
    begin = std::min(state.anchor, state.caret);
    end = std::max(state.anchor, state.caret);
    caret = state.caret;
    return true;
}

bool Avm1Context::HasTextSelection(Display::TextFieldObject* field) {
    if (field == nullptr) return false;
    TextSelectionState& state = TextSelectionStateOf(field);
    Avm1TextSelectionDetail::Refresh(field, state);
    return state.active;
}

void Avm1Context::DispatchTextChanged(Display::TextFieldObject* field) {
    Avm1Object* object = WrapDisplayObject(field);
    if (object == nullptr || !broadcastMessageExcept) return;
    broadcastMessageExcept(object, u"onChanged", {Avm1Value::Object(object)}, object);
}

void Avm1Context::ResetTextSelection(Display::TextFieldObject* field) {
    if (field == nullptr) return;
    std::shared_ptr<TextSelectionState>* state = textSelections.Find(field);
    if (state == nullptr) return;
    (*state)->active = false;
    (*state)->anchor = (*state)->caret = Avm1TextSelectionDetail::Clamp(field, field->caretIndex);
}

void Avm1Context::CollapseTextSelection(Display::TextFieldObject* field) { ResetTextSelection(field); }

// --- Drawing surfaces ---

Avm1GraphicsSurface* Avm1Context::GetGraphicsSurface(Display::MovieClip* clip) {
    return Avm1MovieClipDrawing::GetGraphicsSurface(this, clip);
}

void Avm1Context::CloneGraphicsSurface(Display::MovieClip* source, Display::MovieClip* copy) {
    Avm1MovieClipDrawing::CloneGraphicsSurface(this, source, copy);
}

void Avm1Context::RemoveGraphicsSurface(Display::MovieClip* clip) {
    // The shape keeps its drawing; the next drawing call starts a new surface.
    if (Avm1GraphicsSurface* surface = Avm1MovieClipDrawing::FindGraphicsSurface(clip)) {
        if (surface->Shape() != nullptr) surface->Shape()->graphicsOwner = nullptr;
    }
}

}  // namespace Veltrane::Avm1
