#include "avm2/runtime/Avm2Runtime.h"

#include <utility>

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Exception.h"
#include "avm2/runtime/Avm2Function.h"
#include "avm2/runtime/Avm2Object.h"
#include "avm2/runtime/Avm2RuntimeObject.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

Avm2Runtime::Avm2Runtime(std::shared_ptr<const Avm2ExecutionOptions> executionOptions,
                         Core::SwfDiagnostics* diagnostics)
    : executionOptions_(std::move(executionOptions)), diagnostics_(diagnostics) {
    if (!executionOptions_) throw ArgumentNullException("executionOptions");
    rootId_ = GcHeap::Instance().AddRoot([this](GcTracer& tracer) {
        for (const auto& entry : classes_) tracer.Mark(entry.value);
    });
}

Avm2Runtime::~Avm2Runtime() { GcHeap::Instance().RemoveRoot(rootId_); }

void Avm2Runtime::RegisterClass(Avm2Class* cls) {
    if (cls == nullptr) return;
    if (cls->runtime == nullptr) cls->runtime = this;
    classes_.Set(cls->name, cls);
    NoteTraitChange();
}

Avm2Class* Avm2Runtime::FindClass(const std::u16string& name) const {
    Avm2Class* const* found = classes_.Find(name);
    return found != nullptr ? *found : nullptr;
}

Avm2Value Avm2Runtime::Construct(Avm2Class* cls, std::span<const Avm2Value> arguments) {
    if (cls == nullptr) return Avm2Value::Null();
    Avm2Object* instance = cls->NewInstance(this);
    if (cls->constructor != nullptr) cls->constructor->Call(this, Avm2Value::FromObject(instance), arguments);
    return Avm2Value::FromObject(instance);
}

Avm2Class* Avm2Runtime::ResolveClass(const AbcMultiname* type) const {
    if (type == nullptr || !type->_localName) return nullptr;
    Avm2Class* cls = FindClass(*type->_localName);
    if (cls == nullptr) return nullptr;
    if (type->_namespaceSet) {
        for (const AbcNamespace& ns : *type->_namespaceSet)
            if (ns.GetUri() == cls->package || (ns.IsPrivate() && ns == cls->ns)) return cls;
        return type->_namespaceSet->empty() ? cls : nullptr;
    }
    if (!type->_namespace.IsSet()) return cls;
    return type->_namespace.GetUri() == cls->package ? cls : nullptr;
}

Avm2Value Avm2Runtime::MakeErrorObject(Avm2Runtime* runtime, const std::u16string& className, std::int32_t id,
                                       const std::u16string& text) {
    Avm2Object* error = nullptr;
    if (runtime != nullptr) {
        if (Avm2Class* cls = runtime->FindClass(className)) {
            const Avm2Value arguments[2] = {Avm2Value::FromString(text), Avm2Value::FromInt(id)};
            error = runtime->Construct(cls, arguments).AsObject();
        }
    }
    if (error == nullptr) error = Avm2ErrorObject::New(runtime);
    error->SetPropertyByName(u"__message", Avm2Value::FromString(text), runtime);
    error->SetPropertyByName(u"__name", Avm2Value::FromString(className), runtime);
    error->SetPropertyByName(u"__errorID", Avm2Value::FromInt(id), runtime);
    return Avm2Value::FromObject(error);
}

void Avm2Runtime::ThrowError(const std::u16string& className, Avm2ErrorId id,
                             const std::vector<std::u16string>& arguments) {
    Raise(this, className, id, arguments);
}

void Avm2Runtime::Raise(Avm2Runtime* runtime, const std::u16string& className, Avm2ErrorId id,
                        const std::vector<std::u16string>& arguments) {
    const std::u16string text = Avm2ErrorCatalog::Format(id, arguments);
    throw Avm2Exception(MakeErrorObject(runtime, className, static_cast<std::int32_t>(id), text), text);
}

bool Avm2Runtime::NoteSealedWrite(const std::u16string& className, const std::u16string& name) {
    const std::u16string key = className + u"." + name;
    if (sealedWarnings_.ContainsKey(key) || sealedWarnings_.Count() >= kSealedWarningCap) return false;
    sealedWarnings_.Set(key, 1);
    return true;
}

}  // namespace Veltrane::Avm2
