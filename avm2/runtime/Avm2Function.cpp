#include "avm2/runtime/Avm2Function.h"

#include <utility>

#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/StackGuard.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {

Avm2Function::Avm2Function(NativeMethod native, std::u16string displayName)
    : native_(std::move(native)), displayName_(std::move(displayName)) {
    if (!native_) throw ArgumentNullException("native");
}

Avm2Function::~Avm2Function() = default;

Avm2Function* Avm2Function::NewNative(NativeMethod native, std::u16string displayName) {
    return GcNew<Avm2Function>(std::move(native), std::move(displayName));
}

Avm2Function* Avm2Function::CreateMethodClosure(Avm2Function* method, const Avm2Value& receiver) {
    if (method == nullptr) return nullptr;
    Avm2Function* closure =
        NewNative([](Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value>) { return Avm2Value::Undefined(); },
                  method->displayName_);
    closure->boundMethod_ = method;
    closure->boundThis_ = receiver;
    closure->ownerClass_ = method->ownerClass_;
    return closure;
}

Avm2Value Avm2Function::Call(Avm2Runtime* runtime, const Avm2Value& thisValue, std::span<const Avm2Value> arguments) {
    // Calls re-enter through getters, conversions, comparators and proxies;
    // the native stack guard ends a runaway chain with the script's error.
    if (!Core::StackGuard::HasHeadroom())
        Avm2Runtime::Raise(runtime, u"StackOverflowError", Avm2ErrorId::StackOverflow, {});
    if (boundMethod_ != nullptr) return boundMethod_->Call(runtime, boundThis_, arguments);
    if (checksArguments_) CheckArgumentCount(runtime, arguments.size());
    return native_(runtime, thisValue, arguments);
}

void Avm2Function::SetArgumentRange(std::int32_t minimum, std::int32_t maximum, std::u16string signature) {
    checksArguments_ = true;
    minimumArguments_ = minimum;
    maximumArguments_ = maximum;
    signature_ = std::move(signature);
}

void Avm2Function::CheckArgumentCount(Avm2Runtime* runtime, std::size_t count) const {
    if (runtime == nullptr) return;
    const auto given = static_cast<std::int64_t>(count);
    if (given >= minimumArguments_ && given <= maximumArguments_) return;
    const std::int32_t bound = given < minimumArguments_ ? minimumArguments_ : maximumArguments_;
    Avm2Runtime::Raise(runtime, u"ArgumentError", Avm2ErrorId::ArgumentCountMismatch,
                       {signature_, TextEncoding::Utf8ToUtf16(std::to_string(bound)),
                        TextEncoding::Utf8ToUtf16(std::to_string(given))});
}

void Avm2Function::Trace(GcTracer& tracer) {
    Avm2Object::Trace(tracer);
    tracer.Mark(ownerClass_);
    tracer.Mark(boundMethod_);
    boundThis_.Mark(tracer);
}

std::u16string Avm2Function::CopyName() const {
    if (ownerClass_ == nullptr) return displayName_;
    return ownerClass_->GetDottedName() + u"." + displayName_;
}

}  // namespace Veltrane::Avm2
