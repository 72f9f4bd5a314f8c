#include "avm1/Avm1Function.h"

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1Profiler.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/LargeStackRunner.h"
#include "base/StackGuard.h"
#include "display/DisplayObject.h"

namespace Veltrane::Avm1 {

Avm1Function::Avm1Function() {
    hasPrimitiveValue = 1;
    EnableProtoGate();
}

Avm1Function::~Avm1Function() = default;

Avm1Function* Avm1Function::CreateNative(bool reusable, Avm1NativeMethod method) {
    if (!method) throw ArgumentNullException("native");
    Avm1Function* function = GcNew<Avm1Function>();
    function->native = std::move(method);
    function->argumentsReusable = reusable ? 1 : 0;
    return function;
}

Avm1Function* Avm1Function::CreateScript(Avm1Code body, int32_t start, int32_t length) {
    if (!body) throw ArgumentNullException("code");
    Avm1Function* function = GcNew<Avm1Function>();
    function->code = std::move(body);
    function->codeStart = start;
    function->codeLength = length;
    return function;
}

void Avm1Function::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    tracer.Mark(builtinPrototype);
    for (GcObject* reference : nativeReferences) tracer.Mark(reference);
    for (Avm1Object* scope : scopeChain) tracer.Mark(scope);
    tracer.Mark(definingClip);
}

std::u16string Avm1Function::DescribeObject() const {
    return name.empty() ? u"[type Function]" : u"[function " + name + u"]";
}

Avm1Value Avm1Function::InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                            const std::vector<Avm1Value>& arguments, int32_t superDepth) {
    // A script function's call checks the stack itself. Anything else goes on
    // on a deep-stack thread when the stack runs low, and fails its block once
    // no helper is left.
    const bool interpreted = !native && !scriptInvoker && code && context != nullptr && context->interpreter != nullptr;
    if (!interpreted && !Core::StackGuard::HasHeadroom()) {
        if (!Core::LargeStackRunner::CanRunDeeper())
            throw InsufficientExecutionStackException("Script calls nest too deeply for the native stack.");
        Avm1Value result;
        Avm1Interpreter::RunOnLargeStack(
            [&] { result = InvokeAsScriptFrame(context, thisValue, arguments, superDepth); });
        return result;
    }
    Avm1Profiler::CountCall(this);
    Avm1Profiler& profiler = Avm1Profiler::Instance();
    if (!profiler.enabled) {
        if (native) return RunNative(context, thisValue, arguments);
        return RunScript(context, thisValue, arguments, superDepth);
    }
    profiler.Enter();
    const int64_t allocationsBefore = Avm1Profiler::AllocationCount();
    const int64_t start = Avm1Profiler::Now();
    struct Close {
        Avm1Profiler& profiler;
        Avm1Function* function;
        int64_t start;
        int64_t allocationsBefore;
        ~Close() {
            const int64_t elapsed = Avm1Profiler::Now() - start;
            const int64_t delta = Avm1Profiler::AllocationCount() - allocationsBefore;
            profiler.Leave(function->GetDisplayName(), elapsed, delta);
        }
    } close{profiler, this, start, allocationsBefore};
    if (native) return RunNative(context, thisValue, arguments);
    return RunScript(context, thisValue, arguments, superDepth);
}

Avm1Value Avm1Function::RunNative(Avm1Context* context, const Avm1Value& thisValue,
                                  const std::vector<Avm1Value>& arguments) {
    // Natives run through the interpreter, which records the frame they were
    // called from: natives that look at their caller's frame (its target, its
    // base URL) read it, and script functions they call see them as `caller`.
    if (context != nullptr && context->interpreter != nullptr)
        return Avm1Value::CopyCanonical(context->interpreter->RunNativeInFrame(context, this, thisValue, arguments));
    return Avm1Value::CopyCanonical(native(context, thisValue, arguments));
}

Avm1Value Avm1Function::RunScript(Avm1Context* context, const Avm1Value& thisValue,
                                  const std::vector<Avm1Value>& arguments, int32_t superDepth) {
    if (scriptInvoker) return scriptInvoker(context, thisValue, arguments, superDepth);
    if (code && context != nullptr && context->interpreter != nullptr) {
        return context->interpreter->CallScriptFunction(this, thisValue, arguments, superDepth);
    }
    return Avm1Value();
}

bool Avm1Function::HasThisParameter() {
    if (thisParameterState == 0) {
        thisParameterState = 2;
        for (const Avm1FunctionParameter& parameter : parameters) {
            if (parameter.registerIndex == 0 && parameter.name == u"this") {
                thisParameterState = 1;
                break;
            }
        }
    }
    return thisParameterState == 1;
}

void Avm1Function::OnMemberAdded(const std::u16string& memberName, Avm1Context* context) {
    if (memberName.size() != 9) return;
    const char16_t* prototypeName = u"PROTOTYPE";
    for (std::size_t i = 0; i < 9; ++i) {
        const char16_t c =
            memberName[i] >= u'a' && memberName[i] <= u'z' ? static_cast<char16_t>(memberName[i] - 32) : memberName[i];
        if (c != prototypeName[i]) return;
    }
    SetMemberFlags(memberName, DontEnum | DontDelete, 0, context);
}

const std::u16string& Avm1Function::GetDisplayName() {
    if (displayName.empty()) {
        std::u16string text = native ? u"native " : u"";
        text += name.empty() ? u"<anon>" : name;
        if (!native) text += u"@" + Avm1Value::IntegerToText(codeStart);
        displayName = std::move(text);
    }
    return displayName;
}

bool Avm1Function::NeedsSuper() const {
    if (native) return false;
    if (isFunction2 == 0) return true;
    return !((flags & SuppressSuperFlag) != 0 && (flags & PreloadSuperFlag) == 0);
}

void Avm1Function::SetConstructorLinks(Avm1Object* instance, Avm1Context* context) {
    instance->retainedObject = this;
    instance->SetMember(u"__constructor__", Avm1Value::Object(this), nullptr);
    instance->HideMember(u"__constructor__", nullptr);
    if (context == nullptr) return;
    const int32_t version = context->RunningSwfVersion();
    if (version <= 5) instance->SetMemberMinVersion(u"__constructor__", 6, context);
    if (version <= 6) {
        instance->SetMember(u"constructor", Avm1Value::Object(this), nullptr);
        instance->HideMember(u"constructor", nullptr);
    }
}

namespace Avm1FunctionDetail {

void LinkPrototype(Avm1Object* instance, const Avm1Value& prototype) {
    if (prototype.IsUndefined() || prototype.IsNull() || prototype.IsObject()) {
        instance->SetPrototype(prototype.AsObject());
    } else {
        instance->SetPrototypeValue(true, nullptr, prototype);
    }
}

}  // namespace Avm1FunctionDetail

Avm1Value Avm1Function::Construct(Avm1Context* context, const std::vector<Avm1Value>& arguments) {
    if (constructFilter && constructFilter(context, arguments)) return Avm1Value();
    if (nativeConstructor) {
        const Avm1Value made = nativeConstructor(context, Avm1Value(), arguments);
        Avm1Object* instance = made.AsObject();
        if (instance == nullptr) return made;
        Avm1Value own;
        if (builtinPrototype != nullptr && instance->prototype == builtinPrototype &&
            TryGetOwnValue(u"prototype", context, own) && own.AsObject() != builtinPrototype) {
            Avm1FunctionDetail::LinkPrototype(instance, own);
        }
        SetConstructorLinks(instance, context);
        return made;
    }
    Avm1Value prototype = GetMember(u"prototype", context);
    if (prototype.IsUndefined()) TryGetSlotValue(u"prototype", prototype, nullptr);
    Avm1Object* instance = context != nullptr ? context->CreateObjectForPrototype(prototype.AsObject()) : nullptr;
    if (instance == nullptr) {
        instance = Avm1Object::Create();
        // Room for the constructor link and the first members the body
        // sets: the member lists then grow without moving.
        instance->ReserveSlots(4);
    }
    Avm1FunctionDetail::LinkPrototype(instance, prototype);
    SetConstructorLinks(instance, context);
    if (context != nullptr && context->interpreter != nullptr && !native) context->interpreter->MarkConstructorCall();
    const Avm1Value result = InvokeAsScriptFrame(context, Avm1Value::Object(instance), arguments, 1);
    if (!native) return Avm1Value::Object(instance);
    if (!result.IsObject()) return Avm1Value::Object(instance);
    Avm1Object* other = result.AsObject();
    if (other != nullptr && other != instance && !other->HasOwnMember(u"__constructor__", context)) {
        SetConstructorLinks(other, context);
    }
    return result;
}

void Avm1Function::ConstructExisting(Avm1Context* context, Avm1Object* instance,
                                     const std::vector<Avm1Value>& arguments) {
    if (instance == nullptr) return;
    SetConstructorLinks(instance, context);
    if (nativeConstructor) {
        nativeConstructor(context, Avm1Value::Object(instance), arguments);
        return;
    }
    if (context != nullptr && context->interpreter != nullptr && !native) context->interpreter->MarkConstructorCall();
    InvokeAsScriptFrame(context, Avm1Value::Object(instance), arguments, 1);
}

}  // namespace Veltrane::Avm1
