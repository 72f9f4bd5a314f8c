#include "avm1/Avm1Key.h"

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RuntimeBuiltins.h"
#include "input/SwfInputManager.h"

namespace Veltrane::Avm1 {

const Avm1RuntimeBuiltins::KeyConstant Avm1RuntimeBuiltins::KeyConstants[19] = {
    {u"BACKSPACE", 8}, {u"TAB", 9},       {u"ENTER", 13},  {u"SHIFT", 16},     {u"CONTROL", 17},
    {u"ALT", 18},      {u"CAPSLOCK", 20}, {u"ESCAPE", 27}, {u"SPACE", 32},     {u"PGUP", 33},
    {u"PGDN", 34},     {u"END", 35},      {u"HOME", 36},   {u"LEFT", 37},      {u"UP", 38},
    {u"RIGHT", 39},    {u"DOWN", 40},     {u"INSERT", 45}, {u"DELETEKEY", 46},
};

bool Avm1InputManagerSource::IsKeyDown(int32_t keyCode) const {
    return manager_ != nullptr && manager_->IsKeyDown(keyCode);
}

bool Avm1InputManagerSource::IsKeyToggled(int32_t keyCode) const {
    const bool lockKey = keyCode == 20 || keyCode == 144 || keyCode == 145;
    return lockKey && manager_ != nullptr && manager_->IsKeyToggled(keyCode);
}

int32_t Avm1InputManagerSource::LastKeyCode() const { return manager_ != nullptr ? manager_->lastKeyCode : 0; }

int32_t Avm1InputManagerSource::LastCharCode() const { return manager_ != nullptr ? manager_->lastCharCode : 0; }

void Avm1InputManagerSource::MarkKeyPolled(int32_t keyCode) {
    if (keyCode < 0 || keyCode > 255) return;
    uint64_t& word = polled_[static_cast<std::size_t>(keyCode) / 64];
    const uint64_t bit = uint64_t{1} << (keyCode % 64);
    if ((word & bit) == 0) ++polledCount_;
    word |= bit;
}

bool Avm1InputManagerSource::WasKeyPolled(int32_t keyCode) const {
    if (keyCode < 0 || keyCode > 255) return false;
    return (polled_[static_cast<std::size_t>(keyCode) / 64] >> (keyCode % 64) & 1) != 0;
}

bool Avm1InputManagerSource::IsMouseVisible() const { return manager_ == nullptr || manager_->mouseVisible; }

void Avm1InputManagerSource::SetMouseVisible(bool visible) {
    if (manager_ != nullptr) manager_->SetMouseVisible(visible);
}

void Avm1RuntimeBuiltins::InstallKey(Avm1Context* context, Avm1KeyInput* input) {
    if (context == nullptr || input == nullptr) return;
    Avm1Object* key = Avm1Object::Create();
    if (context->GetObjectPrototype() != nullptr) key->SetPrototype(context->GetObjectPrototype());
    AddNativeMethod(
        key, u"isDown",
        [input](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            const int32_t code = Avm1Value::ToInt32(arguments.empty() ? Avm1Value() : arguments[0], context);
            if (code >= 0 && code <= 255) input->MarkKeyPolled(code);
            return Avm1Value::Boolean(input->IsKeyDown(code));
        },
        context);
    AddNativeMethod(
        key, u"isToggled",
        [input](Avm1Context* context, const Avm1Value&, const std::vector<Avm1Value>& arguments) {
            const int32_t code = Avm1Value::ToInt32(arguments.empty() ? Avm1Value() : arguments[0], context);
            return Avm1Value::Boolean(input->IsKeyToggled(code));
        },
        context);
    AddNativeMethod(
        key, u"getCode",
        [input](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            return Avm1Value::Number(input->LastKeyCode());
        },
        context);
    AddNativeMethod(
        key, u"getAscii",
        [input](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) {
            return Avm1Value::Number(input->LastCharCode());
        },
        context);
    AddNativeMethod(
        key, u"isAccessible",
        [](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>&) { return Avm1Value::Boolean(true); },
        context);
    InitializeBroadcaster(key, context, false);
    GateBroadcasterMembers(key, context);
    for (const KeyConstant& constant : KeyConstants) {
        key->SetMember(constant.name, Avm1Value::Number(constant.code), context);
    }
    for (const KeyConstant& constant : KeyConstants) {
        key->SetMemberFlags(constant.name, DontEnum | DontDelete | ReadOnly, 0, context);
    }
    key->SetMemberFlags(u"__proto__", ReadOnly, 0, context);
    context->GetGlobal()->SetMember(u"Key", Avm1Value::Object(key), context);
}

}  // namespace Veltrane::Avm1
