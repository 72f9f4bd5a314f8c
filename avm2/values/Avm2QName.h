// A namespace and a local name: the key of every trait table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "avm2/values/AbcNamespace.h"

namespace Veltrane::Avm2 {

class Avm2QName {
public:
    Avm2QName() noexcept : _namespace(AbcNamespace::Public()) {}
    explicit Avm2QName(std::u16string localName)
        : _namespace(AbcNamespace::Public()), _localName(std::move(localName)) {}
    // An unset namespace is stored as the public one.
    Avm2QName(const AbcNamespace& ns, std::u16string localName)
        : _namespace(ns.IsSet() ? ns : AbcNamespace::Public()), _localName(std::move(localName)) {}

    const AbcNamespace& Namespace() const noexcept { return _namespace; }
    const std::u16string& LocalName() const noexcept { return _localName; }

    static bool Equals(const Avm2QName& a, const Avm2QName& b) noexcept {
        return AbcNamespace::Equals(a._namespace, b._namespace) && a._localName == b._localName;
    }
    friend bool operator==(const Avm2QName& a, const Avm2QName& b) noexcept { return Equals(a, b); }
    std::int32_t GetHashCode() const noexcept;
    // For the program's hash containers (Dictionary<Avm2QName, ...>).
    std::uint64_t Hash() const noexcept { return static_cast<std::uint32_t>(GetHashCode()); }

    AbcNamespace _namespace;
    std::u16string _localName;
};

}  // namespace Veltrane::Avm2
