// Default instances and error objects.
//
// Avm2RuntimeObject is the instance of every class without a native
// factory; it converts itself by calling the script's valueOf and toString
// (TypeError 1006 for a member that is not a function, 1050 when neither
// gives a primitive). Avm2ErrorObject is the instance of Error and its
// subclasses; without a toString of its own it reads "Name: message".
#pragma once

#include <string>

#include "avm2/runtime/Avm2Object.h"

namespace Veltrane::Avm2 {

class Avm2CallStackSnapshot;

class Avm2RuntimeObject final : public Avm2Object {
public:
    explicit Avm2RuntimeObject(Avm2Runtime* owner) : runtime_(owner) {}
    ~Avm2RuntimeObject() override;
    static Avm2RuntimeObject* New(Avm2Runtime* owner);

    Avm2Runtime* GetRuntime() const override { return runtime_ != nullptr ? runtime_ : Avm2Object::GetRuntime(); }
    Avm2Value DefaultValue(bool stringHint) override;

private:
    Avm2Runtime* runtime_;
};

class Avm2ErrorObject final : public Avm2Object {
public:
    explicit Avm2ErrorObject(Avm2Runtime* owner) : runtime_(owner) {}
    ~Avm2ErrorObject() override;
    static Avm2ErrorObject* New(Avm2Runtime* owner);

    Avm2Runtime* GetRuntime() const override { return runtime_ != nullptr ? runtime_ : Avm2Object::GetRuntime(); }
    Avm2Value DefaultValue(bool stringHint) override;
    void Trace(GcTracer& tracer) override;
    // The captured stack is formatted on the first request, then dropped.
    const std::u16string& GetStackTrace();
    void SetStackTrace(std::u16string text);
    void SetCapturedStack(Avm2CallStackSnapshot* snapshot) noexcept { capturedStack_ = snapshot; }

private:
    Avm2Runtime* runtime_;
    std::u16string stackTrace_;
    Avm2CallStackSnapshot* capturedStack_ = nullptr;
};

}  // namespace Veltrane::Avm2
