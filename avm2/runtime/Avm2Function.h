// Function objects: native functions, and method closures that bind a
// function to a receiver. Script functions (ABC methods) join with the
// interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "avm2/runtime/Avm2Object.h"

namespace Veltrane::Avm2 {

// (runtime, this, arguments) → result. Script errors leave as Avm2Exception.
using NativeMethod = std::function<Avm2Value(Avm2Runtime*, const Avm2Value&, std::span<const Avm2Value>)>;

class Avm2Function : public Avm2Object {
public:
    // Throws ArgumentNullException for an empty callable.
    Avm2Function(NativeMethod native, std::u16string displayName);
    ~Avm2Function() override;

    static Avm2Function* NewNative(NativeMethod native, std::u16string displayName);
    // A function that calls method with receiver as this, whatever this the
    // caller gives.
    static Avm2Function* CreateMethodClosure(Avm2Function* method, const Avm2Value& receiver);

    Avm2Value Call(Avm2Runtime* runtime, const Avm2Value& thisValue, std::span<const Avm2Value> arguments);

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"Function"; }
    bool IsFunction() const noexcept override { return true; }

    // Calls with fewer or more arguments raise ArgumentError 1063 naming the
    // signature (for instance "flash.display::Sprite/startDrag()").
    void SetArgumentRange(std::int32_t minimum, std::int32_t maximum, std::u16string signature);
    void CheckArgumentCount(Avm2Runtime* runtime, std::size_t count) const;

    void SetOwnerClass(Avm2Class* owner) noexcept { ownerClass_ = owner; }
    Avm2Class* OwnerClass() const noexcept { return ownerClass_; }
    void SetName(std::u16string name) { displayName_ = std::move(name); }
    // The display name, qualified by the owner class when there is one.
    std::u16string CopyName() const;

private:
    NativeMethod native_;
    std::u16string displayName_;
    Avm2Class* ownerClass_ = nullptr;
    Avm2Function* boundMethod_ = nullptr;
    Avm2Value boundThis_;
    bool checksArguments_ = false;
    std::int32_t minimumArguments_ = 0;
    std::int32_t maximumArguments_ = 0;
    std::u16string signature_;
};

}  // namespace Veltrane::Avm2
