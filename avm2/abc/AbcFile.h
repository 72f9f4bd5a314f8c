// The in-memory form of one ABC block, as the reader decoded it.
//
// Records are shared (std::shared_ptr) and refer to each other by shared
// pointers, except a method body, which points back to the method that owns
// it by a plain pointer. Pools indexed from 1 keep a placeholder at 0. The
// model is read-only after reading except for the slots later stages fill
// (resolved names, function objects, string objects), which AbcFile::Trace
// marks. A TypeName's base is never a TypeName and type names never name each
// other in a cycle (the reader refuses both), so names form no cycles; the
// cycles that activation traits can close through method and body are cut
// when the file goes (holders of a method hold its file too).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2Multiname.h"

namespace Veltrane {
class GcObject;
class GcString;
class GcTracer;
}  // namespace Veltrane

namespace Veltrane::Avm2 {

// ABC multiname kinds.
enum class AbcMultinameKind : std::uint8_t {
    QName = 0x07,
    QNameA = 0x0D,
    RTQName = 0x0F,
    RTQNameA = 0x10,
    RTQNameL = 0x11,
    RTQNameLA = 0x12,
    Multiname = 0x09,
    MultinameA = 0x0E,
    MultinameL = 0x1B,
    MultinameLA = 0x1C,
    TypeName = 0x1D,
};

// ABC trait kinds (the low four bits of the kind byte).
enum class AbcTraitKind : std::uint8_t {
    Slot = 0,
    Method = 1,
    Getter = 2,
    Setter = 3,
    Class = 4,
    Function = 5,
    Const = 6,
};

// ABC constant kinds of optional values and slot values.
enum class AbcConstantKind : std::uint8_t {
    Undefined = 0x00,
    Utf8 = 0x01,
    Int = 0x03,
    UInt = 0x04,
    Double = 0x06,
    False = 0x0A,
    True = 0x0B,
    Null = 0x0C,
};

struct AbcConstant {
    std::uint8_t _kind = 0;
    std::variant<std::monostate, std::int32_t, std::uint32_t, double, std::u16string, bool, AbcNamespace> _value;
};

using AbcNamespaceSet = std::vector<AbcNamespace>;

struct AbcMultiname {
    std::uint8_t _kind = 0;
    GcObject* _gcReference1 = nullptr;
    std::optional<std::u16string> _localName;
    AbcNamespace _namespace;
    bool _namespaceIsAny = false;
    bool _nameIsAny = false;
    std::shared_ptr<AbcNamespaceSet> _namespaceSet;
    std::shared_ptr<AbcMultiname> _baseName;
    std::vector<std::shared_ptr<AbcMultiname>> _typeParameters;
    std::optional<Avm2Multiname> _resolvedName;
    std::uint8_t _typeCode = 0;
    GcObject* _gcReference2 = nullptr;

    bool HasCompileTimeName() const noexcept;
    void SetResolvedName(const Avm2Multiname& name) { _resolvedName = name; }
    // Display form in messages and logs.
    std::u16string ToString() const;
    // The local name, after the URI and "::" when the URI is not empty.
    static std::u16string QualifiedName(const AbcMultiname* name);
    void Trace(GcTracer& tracer);
};

struct AbcMethodBody;

struct AbcMethod {
    std::int32_t _index = 0;
    // 1: the LZMA decoder's code method; 2: an MD5 hash method (native stand-ins).
    std::int32_t _intrinsic = 0;
    std::u16string _name;
    std::shared_ptr<AbcMultiname> _returnType;
    std::vector<std::shared_ptr<AbcMultiname>> _parameterTypes;
    std::vector<std::u16string> _parameterNames;
    std::uint8_t _flags = 0;
    std::vector<AbcConstant> _optionalValues;
    std::shared_ptr<AbcMethodBody> _body;
};

struct AbcMetadata {
    std::u16string _name;
    std::vector<std::u16string> _keys;
    std::vector<std::u16string> _values;
};

struct AbcTrait {
    std::shared_ptr<AbcMultiname> _name;
    std::uint8_t _kind = 0;
    bool _isFinal = false;
    bool _isOverride = false;
    std::int32_t _slotId = 0;
    std::int32_t _dispId = 0;
    std::shared_ptr<AbcMultiname> _typeName;
    std::optional<AbcConstant> _value;
    std::shared_ptr<AbcMethod> _method;
    std::int32_t _classIndex = -1;
    std::vector<std::int32_t> _metadata;

    AbcTraitKind Kind() const noexcept { return static_cast<AbcTraitKind>(_kind); }
    // "get " or "set " for accessors, then the local name.
    std::u16string DisplayName() const;
};

using AbcTraitList = std::vector<std::shared_ptr<AbcTrait>>;

struct AbcInstance {
    std::shared_ptr<AbcMultiname> _name;
    std::shared_ptr<AbcMultiname> _superName;
    bool _isSealed = false;
    bool _isFinal = false;
    bool _isInterface = false;
    std::optional<AbcNamespace> _protectedNamespace;
    std::vector<std::shared_ptr<AbcMultiname>> _interfaces;
    std::shared_ptr<AbcMethod> _instanceInitializer;
    AbcTraitList _traits;

    static std::u16string DescribeName(const AbcInstance* instance);
};

struct AbcClass {
    std::int32_t _index = 0;
    std::shared_ptr<AbcMethod> _classInitializer;
    AbcTraitList _traits;
    std::shared_ptr<AbcInstance> _instance;
};

struct AbcScript {
    std::shared_ptr<AbcMethod> _initializer;
    AbcTraitList _traits;
};

struct AbcExceptionHandler {
    std::int32_t _from = 0;
    std::int32_t _to = 0;
    std::int32_t _target = 0;
    std::shared_ptr<AbcMultiname> _exceptionType;
    std::shared_ptr<AbcMultiname> _variableName;
};

struct AbcMethodBody {
    AbcMethod* _method = nullptr;
    std::int32_t _maxStack = 0;
    std::int32_t _localCount = 0;
    std::int32_t _initScopeDepth = 0;
    std::int32_t _maxScopeDepth = 0;
    std::vector<std::uint8_t> _code;
    std::vector<std::shared_ptr<AbcExceptionHandler>> _exceptionHandlers;
    AbcTraitList _traits;
};

class AbcFile {
public:
    AbcFile();
    ~AbcFile();
    AbcFile(const AbcFile&) = delete;
    AbcFile& operator=(const AbcFile&) = delete;

    const std::u16string& GetString(std::int32_t index) const noexcept;
    GcString* GetStringObject(std::int32_t index);
    const std::shared_ptr<AbcMultiname>& GetMultiname(std::int32_t index) const noexcept;
    std::u16string DescribeSummary() const;
    void Trace(GcTracer& tracer);

    std::int32_t _majorVersion = 0;
    std::int32_t _minorVersion = 0;
    // The application domain the runtime loaded the file into; null until then.
    GcObject* _domain = nullptr;
    std::vector<std::int32_t> _integers;
    std::vector<std::uint32_t> _unsignedIntegers;
    std::vector<double> _doubles;
    std::vector<std::u16string> _strings;
    std::vector<AbcNamespace> _namespaces;
    std::vector<std::shared_ptr<AbcNamespaceSet>> _namespaceSets;
    std::vector<std::shared_ptr<AbcMultiname>> _multinames;
    std::vector<std::shared_ptr<AbcMethod>> _methods;
    std::vector<std::shared_ptr<AbcMetadata>> _metadata;
    std::vector<std::shared_ptr<AbcInstance>> _instances;
    std::vector<std::shared_ptr<AbcClass>> _classes;
    std::vector<std::shared_ptr<AbcScript>> _scripts;
    std::vector<std::shared_ptr<AbcMethodBody>> _methodBodies;
    // The runtime's function object per method index; empty after reading.
    std::vector<GcObject*> _methodFunctions;
    // Per method index, the instance whose initializer or instance traits use it.
    std::vector<std::shared_ptr<AbcInstance>> _methodOwners;
    std::u16string _name;
    std::uint64_t _contentHash = 0;
    std::vector<GcString*> _stringObjects;
};

}  // namespace Veltrane::Avm2
