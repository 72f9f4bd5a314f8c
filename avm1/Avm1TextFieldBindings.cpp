// Text fields bound to a variable: a store to the member shows in the field,
// the user's edits are written back to the member. A field whose variable
// does not resolve yet waits and is retried every frame.
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1HostTables.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/GcHeap.h"
#include "base/SwfCaseMapping.h"
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "tags/SwfTextCharacter.h"

namespace Veltrane::Avm1 {

namespace {

bool SameWord(const std::u16string& text, const char16_t* word) {
    const std::u16string other(word);
    return Types::SwfCaseMapping::EqualsIgnoreCase(text.data(), text.size(), other.data(), other.size());
}

Display::DisplayObject* DisplayObjectOf(Avm1Object* object) {
    return Avm1DisplayObjectWrapper::DisplayObjectOf(object);
}

}  // namespace

void Avm1ScriptMachineHost::TextBindings::Remove(std::shared_ptr<Binding> binding) {
    if (!binding) return;
    std::shared_ptr<Binding>* current = byField.Find(binding->field);
    if (current != nullptr && *current == binding) byField.Remove(binding->field);
    if (auto* list = byOwner.Find(binding->owner)) {
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (*it == binding) {
                list->erase(it);
                break;
            }
        }
        if (list->empty()) byOwner.Remove(binding->owner);
    }
}

Avm1ScriptMachineHost::TextBindings* Avm1ScriptMachineHost::FieldBindings() {
    if (textBindings_ == nullptr) {
        textBindings_ = GcNew<TextBindings>();
        GcHeap::Instance().Pin(textBindings_);
    }
    return textBindings_;
}

Avm1Object* Avm1ScriptMachineHost::ResolveVariableOwner(Display::TextFieldObject& field, const std::u16string& path) {
    Display::MovieClip* timeline = nullptr;
    for (Display::DisplayObject* at = field.parent; at != nullptr && timeline == nullptr; at = at->parent)
        timeline = at->AsMovieClip();
    if (timeline == nullptr) timeline = runtime_.rootClip;
    if (timeline == nullptr) return nullptr;
    if (path.empty() || SameWord(path, u"this")) return context_->WrapDisplayObject(timeline);

    Display::MovieClip* root = context_->RootOf(timeline);
    Avm1Object* current = context_->WrapDisplayObject(!path.empty() && path[0] == u'/' ? root : timeline);
    // Segments at '/', ':' and '.'; ".." stands alone.
    std::vector<std::u16string> segments;
    std::u16string segment;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c == u'.' && i + 1 < path.size() && path[i + 1] == u'.' && segment.empty()) {
            segments.emplace_back(u"..");
            ++i;
            continue;
        }
        if (c == u'/' || c == u':' || c == u'.') {
            if (!segment.empty()) segments.push_back(segment);
            segment.clear();
            continue;
        }
        segment.push_back(c);
    }
    if (!segment.empty()) segments.push_back(segment);

    for (const std::u16string& step : segments) {
        if (current == nullptr) return nullptr;
        if (SameWord(step, u"this")) continue;
        if (SameWord(step, u"_root") || SameWord(step, u"_level0")) {
            current = context_->WrapDisplayObject(root);
        } else if (step == u".." || SameWord(step, u"_parent")) {
            Display::DisplayObject* object = DisplayObjectOf(current);
            current = object != nullptr && object->parent != nullptr && object->parent != runtime_.stage
                          ? context_->WrapDisplayObject(object->parent)
                          : nullptr;
        } else {
            Avm1Value value;
            if (!current->TryGetMember(step, context_, value)) return nullptr;
            current = value.AsObject();
        }
    }
    return current;
}

namespace {

// The member part of a variable path and the target part before it.
void SplitVariable(const std::u16string& variable, std::u16string& path, std::u16string& name) {
    const std::size_t colon = variable.rfind(u':');
    const std::size_t dot = variable.rfind(u'.');
    std::size_t cut = std::u16string::npos;
    if (colon != std::u16string::npos) cut = colon;
    if (dot != std::u16string::npos && (cut == std::u16string::npos || dot > cut)) cut = dot;
    if (cut == std::u16string::npos) {
        path.clear();
        name = variable;
        return;
    }
    path = variable.substr(0, cut);
    name = variable.substr(cut + 1);
}

}  // namespace

void Avm1ScriptMachineHost::SetFieldText(Display::TextFieldObject& field, const Avm1Value& value) {
    const std::u16string text = value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToText(value, context_);
    if (field.html) {
        if (field.SetHtmlText(text, runtime_.ObjectSwfVersion(&field))) runtime_.RefreshTextFieldFont(&field);
    } else {
        field.SetPlainText(text);
    }
}

bool Avm1ScriptMachineHost::TryBindTextFieldVariable(Display::TextFieldObject& field, bool pushInitial) {
    if (context_ == nullptr || runtime_.rootClip == nullptr || !field.variable || field.variable->empty()) return true;
    TextBindings* table = FieldBindings();
    if (table->byField.Find(&field) != nullptr) return true;
    if (!IsActionOwnerActive(&field)) return false;
    std::u16string path, name;
    SplitVariable(*field.variable, path, name);
    Avm1Object* owner = ResolveVariableOwner(field, path);
    if (owner == nullptr || name.empty()) return false;
    if (pushInitial) {
        Avm1Value value;
        if (owner->HasMember(name, context_) && owner->TryGetMember(name, context_, value)) {
            SetFieldText(field, value);
        } else if (field.character && !field.text.empty()) {
            owner->SetMember(name, Avm1Value::FromString(field.text), context_);
        }
    }
    Display::DisplayObject* ownerObject = DisplayObjectOf(owner);
    if (ownerObject == nullptr || !IsActionOwnerActive(ownerObject)) return false;
    auto binding = std::make_shared<TextBindings::Binding>();
    binding->field = &field;
    binding->owner = owner;
    binding->name = name;
    owner->notifyStores = 1;
    table->byField.Set(&field, binding);
    table->byOwner.GetOrAdd(owner).push_back(binding);
    table->waiting.Remove(&field);
    return true;
}

void Avm1ScriptMachineHost::OnMemberAssigned(Avm1Object* owner, const std::u16string& name, const Avm1Value& value) {
    if (textBindings_ == nullptr || owner == nullptr) return;
    std::int32_t version = context_->RunningSwfVersion();
    if (version <= 0) version = runtime_.ObjectSwfVersion(DisplayObjectOf(owner));
    for (std::size_t i = 0;; ++i) {
        auto* list = textBindings_->byOwner.Find(owner);
        if (list == nullptr || i >= list->size()) return;
        const std::shared_ptr<TextBindings::Binding> binding = (*list)[i];
        const bool same = version > 6 ? binding->name == name
                                      : Types::SwfCaseMapping::EqualsIgnoreCase(
                                            binding->name.data(), binding->name.size(), name.data(), name.size());
        if (!same) continue;
        if (IsActionOwnerActive(binding->field) && IsActionOwnerActive(DisplayObjectOf(owner)))
            SetFieldText(*binding->field, value);
    }
}

void Avm1ScriptMachineHost::SetTextFieldVariable(Display::TextFieldObject& field,
                                                 const std::optional<std::u16string>& variable) {
    TextBindings* table = FieldBindings();
    if (std::shared_ptr<TextBindings::Binding>* current = table->byField.Find(&field)) table->Remove(*current);
    table->waiting.Remove(&field);
    if (auto* edit = dynamic_cast<Tags::SwfEditTextCharacter*>(field.character.get()))
        field.SetPlainText(edit->InitialText);
    field.variable = variable;
    if (variable && !variable->empty() && !TryBindTextFieldVariable(field, true)) table->waiting.Set(&field, true);
}

bool Avm1ScriptMachineHost::WriteTextFieldVariable(Display::TextFieldObject& field) {
    if (!field.variable || field.variable->empty()) return false;
    if (context_ == nullptr) return true;
    std::u16string path, name;
    SplitVariable(*field.variable, path, name);
    Avm1Object* owner = ResolveVariableOwner(field, path);
    if (owner == nullptr || name.empty()) return true;
    const std::u16string text = field.html ? field.GetHtmlText(runtime_.ObjectSwfVersion(&field)) : field.text;
    owner->SetMember(name, Avm1Value::FromString(text), context_);
    return true;
}

void Avm1ScriptMachineHost::BindTextFieldVariablesIn(Display::DisplayObject& object) {
    if (context_ == nullptr) return;
    std::vector<Display::DisplayObject*> pending{&object};
    while (!pending.empty()) {
        Display::DisplayObject* current = pending.back();
        pending.pop_back();
        if (auto* field = dynamic_cast<Display::TextFieldObject*>(current)) {
            if (field->variable && !field->variable->empty() && !TryBindTextFieldVariable(*field, true))
                FieldBindings()->waiting.Set(field, true);
        }
        if (Display::ButtonObject* button = current->AsButton()) {
            for (Display::DisplayObjectContainer* state : button->states) {
                if (state != nullptr) pending.push_back(state);
            }
        }
        if (Display::DisplayObjectContainer* container = current->AsContainer()) {
            for (auto it = container->children.rbegin(); it != container->children.rend(); ++it) pending.push_back(*it);
        }
    }
}

void Avm1ScriptMachineHost::UpdateTextFieldBindings() {
    if (textBindings_ == nullptr || context_ == nullptr) return;
    TextBindings& table = *textBindings_;
    if (table.byField.Empty() && table.waiting.Empty()) return;
    std::vector<std::shared_ptr<TextBindings::Binding>> stale;
    for (auto& [field, binding] : table.byField) {
        if (!IsActionOwnerActive(field) || !IsActionOwnerActive(DisplayObjectOf(binding->owner)))
            stale.push_back(binding);
    }
    for (const auto& binding : stale) {
        table.Remove(binding);
        if (IsActionOwnerActive(binding->field)) table.waiting.Set(binding->field, true);
    }
    std::vector<Display::TextFieldObject*> waiting;
    for (auto& [field, flag] : table.waiting) waiting.push_back(field);
    for (Display::TextFieldObject* field : waiting) {
        if (!IsActionOwnerActive(field) || TryBindTextFieldVariable(*field, false)) table.waiting.Remove(field);
    }
}

}  // namespace Veltrane::Avm1
