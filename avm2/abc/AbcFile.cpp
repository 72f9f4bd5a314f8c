#include "avm2/abc/AbcFile.h"

#include <string>

#include "base/GcString.h"
#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

namespace {

const std::u16string kEmptyText;
const std::shared_ptr<AbcMultiname> kNoMultiname;

std::u16string Decimal(std::int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

bool IsRuntimeNameKind(std::uint8_t kind) noexcept {
    switch (static_cast<AbcMultinameKind>(kind)) {
    case AbcMultinameKind::RTQNameL:
    case AbcMultinameKind::RTQNameLA:
    case AbcMultinameKind::MultinameL:
    case AbcMultinameKind::MultinameLA: return true;
    default: return false;
    }
}

}  // namespace

AbcFile::AbcFile() = default;
// A body's activation traits may name methods again (its own among them),
// which closes a cycle of shared pointers through method and body. Whoever
// uses a method keeps the file too, so the bodies go with the file.
AbcFile::~AbcFile() {
    for (const std::shared_ptr<AbcMethod>& method : _methods)
        if (method) method->_body.reset();
}

const std::u16string& AbcFile::GetString(std::int32_t index) const noexcept {
    if (index <= 0 || static_cast<std::size_t>(index) >= _strings.size()) return kEmptyText;
    return _strings[static_cast<std::size_t>(index)];
}

GcString* AbcFile::GetStringObject(std::int32_t index) {
    if (index <= 0 || static_cast<std::size_t>(index) >= _strings.size()) return nullptr;
    const std::u16string& text = _strings[static_cast<std::size_t>(index)];
    if (text.empty()) return nullptr;
    if (_stringObjects.size() != _strings.size()) _stringObjects.resize(_strings.size(), nullptr);
    GcString*& cached = _stringObjects[static_cast<std::size_t>(index)];
    if (cached == nullptr) cached = GcString::NewFromChars(text.data(), text.size());
    return cached;
}

const std::shared_ptr<AbcMultiname>& AbcFile::GetMultiname(std::int32_t index) const noexcept {
    if (index <= 0 || static_cast<std::size_t>(index) >= _multinames.size()) return kNoMultiname;
    return _multinames[static_cast<std::size_t>(index)];
}

std::u16string AbcFile::DescribeSummary() const {
    return u"ABC " + Decimal(_majorVersion) + u"." + Decimal(_minorVersion) + u" '" + _name + u"': " +
           Decimal(static_cast<std::int64_t>(_classes.size())) + u" classes, " +
           Decimal(static_cast<std::int64_t>(_methods.size())) + u" methods, " +
           Decimal(static_cast<std::int64_t>(_scripts.size())) + u" scripts, " +
           Decimal(static_cast<std::int64_t>(_strings.size())) + u" strings";
}

void AbcFile::Trace(GcTracer& tracer) {
    tracer.Mark(_domain);
    for (GcObject* function : _methodFunctions) tracer.Mark(function);
    for (GcString* string : _stringObjects) tracer.Mark(string);
    for (const std::shared_ptr<AbcMultiname>& name : _multinames)
        if (name) name->Trace(tracer);
}

void AbcMultiname::Trace(GcTracer& tracer) {
    tracer.Mark(_gcReference1);
    tracer.Mark(_gcReference2);
}

bool AbcMultiname::HasCompileTimeName() const noexcept {
    if (_kind == static_cast<std::uint8_t>(AbcMultinameKind::RTQName) ||
        _kind == static_cast<std::uint8_t>(AbcMultinameKind::RTQNameA) || IsRuntimeNameKind(_kind))
        return false;
    // A TypeName's base is never itself a TypeName (the reader refuses it).
    if (_kind == static_cast<std::uint8_t>(AbcMultinameKind::TypeName))
        return !_baseName || _baseName->_kind == static_cast<std::uint8_t>(AbcMultinameKind::TypeName) ||
               _baseName->HasCompileTimeName();
    return true;
}

std::u16string AbcMultiname::ToString() const {
    if (IsRuntimeNameKind(_kind)) return u"[runtime name]";
    if (_kind == static_cast<std::uint8_t>(AbcMultinameKind::TypeName)) {
        const bool printable = _baseName && _baseName->_kind != static_cast<std::uint8_t>(AbcMultinameKind::TypeName);
        return (printable ? _baseName->ToString() : std::u16string()) + u".<...>";
    }
    const bool attribute = _kind == static_cast<std::uint8_t>(AbcMultinameKind::QNameA) ||
                           _kind == static_cast<std::uint8_t>(AbcMultinameKind::MultinameA) ||
                           _kind == static_cast<std::uint8_t>(AbcMultinameKind::RTQNameA);
    const std::u16string prefix = attribute ? u"@" : u"";
    const std::u16string* uri = nullptr;
    if (_namespaceSet) {
        if (_namespaceSet->size() == 1 && !(*_namespaceSet)[0].GetUri().empty()) uri = &(*_namespaceSet)[0].GetUri();
    } else if (!_namespace.GetUri().empty()) {
        uri = &_namespace.GetUri();
    }
    if (uri != nullptr) return prefix + *uri + u"::" + (_localName ? *_localName : std::u16string());
    return prefix + (_localName ? *_localName : u"[null]");
}

std::u16string AbcMultiname::QualifiedName(const AbcMultiname* name) {
    if (name == nullptr) return std::u16string();
    const std::u16string local = name->_localName ? *name->_localName : std::u16string();
    const std::u16string& uri = name->_namespace.GetUri();
    return uri.empty() ? local : uri + u"::" + local;
}

std::u16string AbcTrait::DisplayName() const {
    std::u16string text;
    if (Kind() == AbcTraitKind::Getter) text = u"get ";
    if (Kind() == AbcTraitKind::Setter) text = u"set ";
    if (_name && _name->_localName) text += *_name->_localName;
    return text;
}

std::u16string AbcInstance::DescribeName(const AbcInstance* instance) {
    if (instance == nullptr || !instance->_name) return u"[anonymous instance]";
    return instance->_name->ToString();
}

}  // namespace Veltrane::Avm2
