#include "avm1/Avm1Function.h"

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Profiler.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/StackGuard.h"

namespace Veltrane::Avm1 {

Avm1Function::Avm1Function() {
    hasPrimitiveValue = 1;
    EnableProtoGate();
}

Avm1Function::~Avm1Function() = default;

Avm1Function* Avm1Function::CreateNative(bool reusable, Avm1NativeMethod method) {
    if (!method) throw ArgumentNullException("Value cannot be null. (Parameter 'native')");
    Avm1Function* function = GcNew<Avm1Function>();
    function->native = std::move(method);
    function->argumentsReusable = reusable ? 1 : 0;
    return function;
}

void Avm1Function::Trace(GcTracer& tracer) {
    Avm1Object::Trace(tracer);
    for (GcObject* reference : nativeReferences) tracer.Mark(reference);
}

std::u16string Avm1Function::DescribeObject() const {
    return name.empty() ? u"[type Function]" : u"[function " + name + u"]";
}

Avm1Value Avm1Function::InvokeAsScriptFrame(Avm1Context* context, const Avm1Value& thisValue,
                                            const std::vector<Avm1Value>& arguments) {
    if (!Core::StackGuard::HasHeadroom()) {
        throw InsufficientExecutionStackException("Script calls nest too deeply for the native stack.");
    }
    Avm1Profiler::CountCall(this);
    Avm1Profiler& profiler = Avm1Profiler::Instance();
    if (!profiler.enabled) {
        if (native) return Avm1Value::CopyCanonical(native(context, thisValue, arguments));
        if (scriptInvoker) return scriptInvoker(context, thisValue, arguments);
        return Avm1Value();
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
            const std::u16string name = function->name.empty() ? std::u16string(u"<anon>@0") : function->name;
            profiler.Leave(name, elapsed, delta);
        }
    } close{profiler, this, start, allocationsBefore};
    if (native) return Avm1Value::CopyCanonical(native(context, thisValue, arguments));
    if (scriptInvoker) return scriptInvoker(context, thisValue, arguments);
    return Avm1Value();
}

}  // namespace Veltrane::Avm1
