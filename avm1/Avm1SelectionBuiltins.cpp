#include "avm1/Avm1SelectionBuiltins.h"

#include <algorithm>
#include <typeinfo>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Builtins.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1DisplayProperties.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1TextFieldBuiltins.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Avm1 {

namespace Avm1SelectionBuiltinsDetail {

Display::TextFieldObject* FocusedField(Avm1Context* context) {
    if (context == nullptr || context->stage == nullptr) return nullptr;
    Display::DisplayObject* focused = context->stage->focusedObject;
    if (focused == nullptr || typeid(*focused) != typeid(Display::TextFieldObject)) return nullptr;
    return static_cast<Display::TextFieldObject*>(focused);
}

// 0 begin, 1 end, 2 caret; -1 without an active selection of a focused field.
Avm1Value Index(Avm1Context* context, int which) {
    Display::TextFieldObject* field = FocusedField(context);
    if (field == nullptr || !context->HasTextSelection(field)) return Avm1Value::Number(-1);
    int32_t values[3] = {-1, -1, -1};
    context->GetTextSelection(field, values[0], values[1], values[2]);
    return Avm1Value::Number(values[which]);
}

bool IsLevelRoot(Avm1Context* context, Display::MovieClip* clip) {
    return clip == context->rootClip || clip->loadedMovieRoot != 0;
}

}  // namespace Avm1SelectionBuiltinsDetail

void Avm1SelectionBuiltins::InstallSelection(Avm1Context* context) {
    Avm1Object* selection = Avm1Object::Create();
    if (Avm1Object* objectPrototype = context->GetObjectPrototype()) selection->SetPrototype(objectPrototype);
    selection->SetMember(u"_listeners", Avm1Value::Object(context->CreateArray(0)), context);
    selection->SetMemberFlags(u"_listeners", DontEnum, 0, context);
    const std::pair<const char16_t*, Avm1Object*> broadcaster[] = {
        {u"broadcastMessage", context->GetBroadcastMessageFunction()},
        {u"addListener", context->GetAddListenerFunction()},
        {u"removeListener", context->GetRemoveListenerFunction()},
    };
    for (const auto& [name, function] : broadcaster) {
        if (function == nullptr) continue;
        selection->SetMember(name, Avm1Value::Object(function), context);
        selection->SetMemberFlags(name, DontEnum, 0, context);
    }
    for (const char16_t* name : {u"_listeners", u"broadcastMessage", u"addListener", u"removeListener"}) {
        if (selection->HasOwnMember(name, context)) selection->SetMemberMinVersion(name, 6, context);
    }
    const std::pair<const char16_t*, Avm1NativeMethod> methods[] = {
        {u"getFocus", GetFocus},           {u"setFocus", SetFocus},       {u"setSelection", SetSelection},
        {u"getBeginIndex", GetBeginIndex}, {u"getEndIndex", GetEndIndex}, {u"getCaretIndex", GetCaretIndex},
    };
    for (const auto& [name, native] : methods) Avm1Builtins::AddNativeMethod(selection, name, native, context);
    selection->SetMemberFlags(u"__proto__", ReadOnly, 0, context);
    context->GetGlobal()->SetMember(u"Selection", Avm1Value::Object(selection), context);
    context->SetFocusChangedHandler([context, selection](Display::DisplayObject* lost, Display::DisplayObject* gained) {
        Avm1TextFieldBuiltins::NotifyFocusChange(context, selection, lost, gained);
    });
}

Display::DisplayObject* Avm1SelectionBuiltins::ResolveFocusTarget(Avm1Context* context, const Avm1Value& target) {
    if (context == nullptr) return nullptr;
    if (target.IsObject()) return Avm1DisplayObjectWrapper::DisplayObjectOf(target.AsObject());
    const std::u16string path = target.IsString() ? Avm1Value::AsString(target) : Avm1Value::ToString(target, context);
    if (path.empty()) return nullptr;
    Display::MovieClip* base = context->CurrentTargetClip();
    if (base == nullptr) return nullptr;
    const Display::NameLookupMode mode = Avm1DisplayProperties::IgnoresCase(context)
                                             ? Display::NameLookupMode::IgnoreCase
                                             : Display::NameLookupMode::Exact;
    // A leading _levelN names a level; the rest is relative to it.
    std::size_t dot = path.find(u'.');
    int32_t level = 0;
    const std::u16string head = path.substr(0, dot);
    if (Avm1DisplayProperties::ParseLevelName(head, mode == Display::NameLookupMode::IgnoreCase, level) &&
        head.size() > 6) {
        Display::MovieClip* levelClip = context->FindLevel(level);
        if (levelClip == nullptr) return nullptr;
        return dot == std::u16string::npos ? levelClip : levelClip->ResolvePath(path.substr(dot + 1), mode);
    }
    return base->ResolvePath(path, mode);
}

Avm1Value Avm1SelectionBuiltins::GetFocus(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>&) {
    if (context == nullptr || context->stage == nullptr || context->stage->focusedObject == nullptr) {
        return Avm1Value::Null();
    }
    return Avm1Value::FromString(context->stage->focusedObject->GetTargetPath());
}

Avm1Value Avm1SelectionBuiltins::SetFocus(Avm1Context* context, const Avm1Value&,
                                          const std::vector<Avm1Value>& arguments) {
    if (arguments.empty() || context == nullptr || context->stage == nullptr) return Avm1Value::Boolean(false);
    Display::Stage* stage = context->stage;
    const Avm1Value& target = arguments[0];
    if (target.IsUndefined() || target.IsNull()) {
        if (context->focusChanging) context->focusChanging(nullptr);
        stage->SetFocus(nullptr, false);
        return Avm1Value::Boolean(arguments.size() == 1);
    }
    if (context->interpreter == nullptr) return Avm1Value::Boolean(false);
    Display::DisplayObject* object = ResolveFocusTarget(context, target);
    if (object == nullptr || object->GetStage() != stage) return Avm1Value::Boolean(false);
    if (Display::MovieClip* clip = object->AsMovieClip()) {
        if (Avm1SelectionBuiltinsDetail::IsLevelRoot(context, clip)) return Avm1Value::Boolean(false);
        if (!context->clipActsAsButton || !context->clipActsAsButton(clip)) {
            Avm1Object* scriptObject = context->WrapDisplayObject(clip);
            if (scriptObject == nullptr ||
                !Avm1Builtins::Truth(scriptObject->GetMember(u"focusEnabled", context), context)) {
                return Avm1Value::Boolean(false);
            }
        }
    }
    if (context->focusChanging) context->focusChanging(object);
    stage->SetFocus(object, false);
    stage->SetKeyboardFocusMode(true);
    if (typeid(*object) == typeid(Display::TextFieldObject)) {
        auto* field = static_cast<Display::TextFieldObject*>(object);
        const int32_t length = static_cast<int32_t>(std::min<std::size_t>(field->text.size(), 2147483647));
        context->SetTextSelection(field, 0, length);
    }
    return Avm1Value::Boolean(true);
}

Avm1Value Avm1SelectionBuiltins::SetSelection(Avm1Context* context, const Avm1Value&,
                                              const std::vector<Avm1Value>& arguments) {
    Display::TextFieldObject* field = Avm1SelectionBuiltinsDetail::FocusedField(context);
    if (field == nullptr || arguments.size() != 2) return Avm1Value();
    const int32_t begin = std::max(Avm1Value::ToInt32(arguments[0], context), 0);
    const int32_t end = std::max(Avm1Value::ToInt32(arguments[1], context), 0);
    context->SetTextSelection(field, begin, end);
    return Avm1Value();
}

Avm1Value Avm1SelectionBuiltins::GetBeginIndex(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>&) {
    return Avm1SelectionBuiltinsDetail::Index(context, 0);
}

Avm1Value Avm1SelectionBuiltins::GetEndIndex(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>&) {
    return Avm1SelectionBuiltinsDetail::Index(context, 1);
}

Avm1Value Avm1SelectionBuiltins::GetCaretIndex(Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>&) {
    return Avm1SelectionBuiltinsDetail::Index(context, 2);
}

}  // namespace Veltrane::Avm1
