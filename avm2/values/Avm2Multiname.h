// The run-time form of a property name: one namespace or a namespace set,
// an optional local name and four flags, with the name's hash computed once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2QName.h"

namespace Veltrane::Avm2 {

class Avm2Multiname {
public:
    using NamespaceSet = std::vector<AbcNamespace>;

    Avm2Multiname() : Avm2Multiname(AbcNamespace::Public(), std::nullopt, false) {}
    Avm2Multiname(const AbcNamespace& ns, std::optional<std::u16string> localName, bool isAttribute);

    static Avm2Multiname FromName(std::optional<std::u16string> localName);
    static Avm2Multiname RuntimeQualified(const AbcNamespace& ns, std::optional<std::u16string> localName,
                                          bool isAttribute);
    static Avm2Multiname AnyNamespace(std::optional<std::u16string> localName, bool isAttribute);
    // The set is not owned: it lives in an ABC file's pool (or is the static
    // empty set for null) and must outlive the multiname.
    static Avm2Multiname FromNamespaceSet(const NamespaceSet* set, std::optional<std::u16string> localName,
                                          bool isAttribute);
    static const NamespaceSet& EmptySet() noexcept;

    std::int32_t NamespaceCount() const noexcept {
        return _namespaceSet != nullptr ? static_cast<std::int32_t>(_namespaceSet->size()) : 1;
    }
    AbcNamespace GetNamespace(std::int32_t index) const noexcept;
    bool MatchesNamespace(const AbcNamespace& ns) const noexcept;
    bool HasPublicNamespace() const noexcept;
    bool IsPublicNamed() const noexcept;
    bool IsSimplePublicName() const noexcept;
    bool TryGetQName(Avm2QName& qname) const;
    bool Matches(const Avm2QName& qname) const noexcept;
    static bool Equals(const Avm2Multiname& a, const Avm2Multiname& b) noexcept;
    friend bool operator==(const Avm2Multiname& a, const Avm2Multiname& b) noexcept { return Equals(a, b); }
    std::int32_t GetHashCode() const noexcept;
    // For the program's hash containers.
    std::uint64_t Hash() const noexcept { return static_cast<std::uint32_t>(GetHashCode()); }
    std::u16string ToString() const;

    AbcNamespace _namespace;
    const NamespaceSet* _namespaceSet = nullptr;
    std::optional<std::u16string> _localName;
    bool _isAttribute = false;
    bool _singleNamespace = true;
    bool _anyNamespace = false;
    bool _runtimeNamespace = false;
    std::uint32_t _nameHash = AbcNamespace::kFnvOffset32;

private:
    void HashName() noexcept;
};

}  // namespace Veltrane::Avm2
