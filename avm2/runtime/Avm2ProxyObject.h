// The object behind flash.utils.Proxy and its script subclasses: property
// access calls the subclass's methods in the flash_proxy namespace
// (getProperty, setProperty, callProperty, hasProperty, deleteProperty,
// getDescendants, nextNameIndex, nextName, nextValue). Without a runtime or
// a class every operation behaves like a plain object's.
#pragma once

#include <span>
#include <string>

#include "avm2/runtime/Avm2Object.h"

namespace Veltrane::Avm2 {

class Avm2ProxyObject final : public Avm2Object {
public:
    Avm2ProxyObject();
    ~Avm2ProxyObject() override;
    static Avm2ProxyObject* New(Avm2Runtime* runtime);

    // The runtime whose Proxy class made the object.
    Avm2Runtime* runtime = nullptr;

    bool IsDynamic() const override { return true; }
    std::u16string GetClassName() const override;
    Avm2Runtime* GetRuntime() const override { return runtime != nullptr ? runtime : Avm2Object::GetRuntime(); }
    Avm2Value GetPropertyByName(const std::u16string& name, Avm2Runtime* caller) override;
    Avm2Value GetPropertyByMultiname(const Avm2Multiname& name, Avm2Runtime* caller) override;
    void SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* caller) override;
    void SetPropertyByMultiname(const Avm2Multiname& name, const Avm2Value& value, Avm2Runtime* caller) override;
    Avm2Value DefaultValue(bool stringHint) override;

    static bool IsProxyableName(const std::u16string& name) noexcept;
    bool HasNonObjectTrait(const std::u16string& name) const;
    static Avm2Value MultinameToQName(Avm2Runtime* runtime, const Avm2Multiname& name);
    bool InvokeFlashProxyMethod(const std::u16string& method, std::span<const Avm2Value> arguments, Avm2Value& out);

    // For the interpreter: true when the call went to callProperty.
    bool CallProperty(const Avm2Multiname& name, std::span<const Avm2Value> arguments, Avm2Value& out);
    bool DeleteProperty(const Avm2Multiname& name);
    bool HasProperty(const Avm2Value& key);
    Avm2Value GetDescendants(const Avm2Multiname& name);
    std::int32_t NextNameIndex(std::int32_t index);
    Avm2Value NextName(std::int32_t index);
    Avm2Value NextValue(std::int32_t index);

private:
    bool RoutesMultiname(const Avm2Multiname& name) const;
};

}  // namespace Veltrane::Avm2
