#include "avm2/values/Avm2Multiname.h"

#include <string>
#include <utility>

namespace Veltrane::Avm2 {

namespace {

AbcNamespace OrPublic(const AbcNamespace& ns) noexcept { return ns.IsSet() ? ns : AbcNamespace::Public(); }

bool IsPublicKindAndEmpty(const AbcNamespace& ns) noexcept { return ns.IsPublic(); }

}  // namespace

const Avm2Multiname::NamespaceSet& Avm2Multiname::EmptySet() noexcept {
    static const NamespaceSet empty;
    return empty;
}

Avm2Multiname::Avm2Multiname(const AbcNamespace& ns, std::optional<std::u16string> localName, bool isAttribute)
    : _namespace(OrPublic(ns)), _localName(std::move(localName)), _isAttribute(isAttribute) {
    HashName();
}

void Avm2Multiname::HashName() noexcept {
    _nameHash = _localName ? Fnv1a32(_localName->data(), _localName->size()) : AbcNamespace::kFnvOffset32;
}

Avm2Multiname Avm2Multiname::FromName(std::optional<std::u16string> localName) {
    return Avm2Multiname(AbcNamespace::Public(), std::move(localName), false);
}

Avm2Multiname Avm2Multiname::RuntimeQualified(const AbcNamespace& ns, std::optional<std::u16string> localName,
                                              bool isAttribute) {
    Avm2Multiname name(ns, std::move(localName), isAttribute);
    name._runtimeNamespace = true;
    return name;
}

Avm2Multiname Avm2Multiname::AnyNamespace(std::optional<std::u16string> localName, bool isAttribute) {
    Avm2Multiname name(AbcNamespace::Public(), std::move(localName), isAttribute);
    name._anyNamespace = true;
    return name;
}

Avm2Multiname Avm2Multiname::FromNamespaceSet(const NamespaceSet* set, std::optional<std::u16string> localName,
                                              bool isAttribute) {
    Avm2Multiname name(AbcNamespace::Public(), std::move(localName), isAttribute);
    name._namespaceSet = set != nullptr ? set : &EmptySet();
    name._singleNamespace = false;
    return name;
}

AbcNamespace Avm2Multiname::GetNamespace(std::int32_t index) const noexcept {
    if (_namespaceSet != nullptr) {
        if (index >= 0 && static_cast<std::size_t>(index) < _namespaceSet->size())
            return (*_namespaceSet)[static_cast<std::size_t>(index)];
        return AbcNamespace();
    }
    return index == 0 ? _namespace : AbcNamespace();
}

bool Avm2Multiname::MatchesNamespace(const AbcNamespace& ns) const noexcept {
    if (_namespaceSet == nullptr) return AbcNamespace::Equals(ns, _namespace);
    for (const AbcNamespace& entry : *_namespaceSet)
        if (AbcNamespace::Equals(ns, entry)) return true;
    return false;
}

bool Avm2Multiname::HasPublicNamespace() const noexcept {
    if (_namespaceSet == nullptr) return IsPublicKindAndEmpty(_namespace);
    for (const AbcNamespace& entry : *_namespaceSet)
        if (IsPublicKindAndEmpty(entry)) return true;
    return false;
}

bool Avm2Multiname::IsPublicNamed() const noexcept { return _localName && HasPublicNamespace() && !_isAttribute; }

bool Avm2Multiname::IsSimplePublicName() const noexcept {
    return _localName && NamespaceCount() == 1 && GetNamespace(0).IsPublic() && !_isAttribute;
}

bool Avm2Multiname::TryGetQName(Avm2QName& qname) const {
    if (_localName && NamespaceCount() == 1) {
        qname = Avm2QName(GetNamespace(0), *_localName);
        return true;
    }
    qname = Avm2QName(AbcNamespace(), std::u16string());
    return false;
}

bool Avm2Multiname::Matches(const Avm2QName& qname) const noexcept {
    return _localName && *_localName == qname.LocalName() && MatchesNamespace(qname.Namespace());
}

bool Avm2Multiname::Equals(const Avm2Multiname& a, const Avm2Multiname& b) noexcept {
    if (a._isAttribute != b._isAttribute || a._singleNamespace != b._singleNamespace ||
        a._anyNamespace != b._anyNamespace)
        return false;
    if (a._localName.has_value() != b._localName.has_value()) return false;
    if (a._localName && *a._localName != *b._localName) return false;
    const std::int32_t count = a.NamespaceCount();
    if (count != b.NamespaceCount()) return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (!AbcNamespace::Equals(a.GetNamespace(i), b.GetNamespace(i))) return false;
    return true;
}

std::int32_t Avm2Multiname::GetHashCode() const noexcept {
    std::uint32_t r = (static_cast<std::uint32_t>(_anyNamespace) * 2u) ^ static_cast<std::uint32_t>(_singleNamespace) ^
                      (((_nameHash * 397u) ^ static_cast<std::uint32_t>(_isAttribute)) * 397u);
    if (_namespaceSet == nullptr) return static_cast<std::int32_t>(_namespace.Hash() ^ (r * 397u));
    for (const AbcNamespace& entry : *_namespaceSet) r = (r * 397u) ^ entry.Hash();
    return static_cast<std::int32_t>(r);
}

std::u16string Avm2Multiname::ToString() const {
    const std::u16string prefix = _isAttribute ? u"@" : u"";
    const std::u16string name = _localName ? *_localName : u"*";
    const std::int32_t count = NamespaceCount();
    if (_namespaceSet != nullptr && count != 1) {
        const std::string digits = std::to_string(count);
        return prefix + u"{" + std::u16string(digits.begin(), digits.end()) + u" namespaces}::" + name;
    }
    const AbcNamespace ns = GetNamespace(0);
    if (ns.IsPublic()) return prefix + name;
    return prefix + ns.GetUri() + u"::" + name;
}

}  // namespace Veltrane::Avm2
