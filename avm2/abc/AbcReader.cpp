#include "avm2/abc/AbcReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "avm2/abc/AbcFormatException.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {

namespace {

// The fewest bytes one entry of each section can take; a count asking for
// more than the block holds is malformed whatever follows.
constexpr std::uint32_t kIntegerBytes = 1;
constexpr std::uint32_t kDoubleBytes = 8;
constexpr std::uint32_t kStringBytes = 1;
constexpr std::uint32_t kNamespaceBytes = 2;
constexpr std::uint32_t kIndexBytes = 1;
constexpr std::uint32_t kMethodBytes = 4;
constexpr std::uint32_t kOptionalBytes = 2;
constexpr std::uint32_t kMetadataBytes = 2;
constexpr std::uint32_t kClassBytes = 8;
constexpr std::uint32_t kTraitBytes = 4;
constexpr std::uint32_t kScriptBytes = 2;
constexpr std::uint32_t kBodyBytes = 8;
constexpr std::uint32_t kHandlerBytes = 5;

const std::shared_ptr<AbcNamespaceSet>& EmptyNamespaceSet() {
    static const std::shared_ptr<AbcNamespaceSet> empty = std::make_shared<AbcNamespaceSet>();
    return empty;
}

std::string HexByte(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

bool IsKind(const AbcMultiname* name, AbcMultinameKind kind) noexcept {
    return name != nullptr && name->_kind == static_cast<std::uint8_t>(kind);
}

bool LocalNameIs(const std::shared_ptr<AbcMultiname>& name, const char16_t* text) {
    return name && name->_localName && *name->_localName == text;
}

}  // namespace

AbcReader::AbcReader(Core::SwfDiagnostics* diagnostics) : _diagnostics(diagnostics) {
    if (_diagnostics == nullptr) {
        _ownedDiagnostics = std::make_unique<Core::SwfDiagnostics>();
        _diagnostics = _ownedDiagnostics.get();
    }
}

AbcReader::~AbcReader() = default;

std::uint8_t AbcReader::ReadU8() {
    if (_cursor->position >= _cursor->bytes->size())
        throw AbcFormatException("Read past end of ABC block at " + std::to_string(_cursor->position) + ".");
    return (*_cursor->bytes)[_cursor->position++];
}

std::uint32_t AbcReader::ReadU30() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 28; shift += 7) {
        const std::uint8_t byte = ReadU8();
        value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    // The fifth byte is taken whole; its bits above bit 3 fall away.
    return value | (static_cast<std::uint32_t>(ReadU8()) << 28);
}

double AbcReader::ReadDouble() {
    if (Remaining() < 8)
        throw AbcFormatException("Read past end of ABC block at " + std::to_string(_cursor->position) + ".");
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>((*_cursor->bytes)[_cursor->position + i]) << (8 * i);
    _cursor->position += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::u16string AbcReader::ReadString() {
    const auto length = static_cast<std::int32_t>(ReadU30());
    if (length < 0 || static_cast<std::size_t>(length) > Remaining())
        throw AbcFormatException("String of " + std::to_string(length) + " bytes at " +
                                 std::to_string(_cursor->position) + " exceeds the block.");
    const std::uint8_t* start = _cursor->bytes->data() + _cursor->position;
    _cursor->position += static_cast<std::size_t>(length);
    return TextEncoding::Utf8ToUtf16Lenient(start, static_cast<std::size_t>(length));
}

std::vector<std::uint8_t> AbcReader::ReadBytes(std::int32_t length) {
    if (length < 0 || static_cast<std::size_t>(length) > Remaining())
        throw AbcFormatException("Byte run of " + std::to_string(length) + " at " + std::to_string(_cursor->position) +
                                 " exceeds the block.");
    const auto begin = _cursor->bytes->begin() + static_cast<std::ptrdiff_t>(_cursor->position);
    _cursor->position += static_cast<std::size_t>(length);
    return std::vector<std::uint8_t>(begin, begin + length);
}

std::uint32_t AbcReader::ReadCount(const char* section, std::uint32_t minimumBytes) {
    const std::uint32_t count = ReadU30();
    if (count > kMaxCount)
        throw AbcFormatException(std::string(section) + " count " + std::to_string(count) + " is implausible.");
    if (static_cast<std::uint64_t>(count) * minimumBytes > Remaining())
        throw AbcFormatException(std::string(section) + " count " + std::to_string(count) + " exceeds the " +
                                 std::to_string(Remaining()) + " bytes left.");
    return count;
}

std::uint32_t AbcReader::ReadPoolCount(const char* section, std::uint32_t minimumBytes) {
    const std::uint32_t count = ReadU30();
    if (count > kMaxCount)
        throw AbcFormatException(std::string(section) + " count " + std::to_string(count) + " is implausible.");
    const std::uint64_t entries = count > 0 ? count - 1 : 0;
    if (entries * minimumBytes > Remaining())
        throw AbcFormatException(std::string(section) + " count " + std::to_string(count) + " exceeds the " +
                                 std::to_string(Remaining()) + " bytes left.");
    return count;
}

AbcNamespace AbcReader::NamespaceAt(std::int32_t index) const {
    if (index >= 1 && static_cast<std::size_t>(index) < _file->_namespaces.size())
        return _file->_namespaces[static_cast<std::size_t>(index)];
    return AbcNamespace::Public();
}

std::shared_ptr<AbcNamespaceSet> AbcReader::GetNamespaceSet(std::int32_t index) const {
    if (index >= 1 && static_cast<std::size_t>(index) < _file->_namespaceSets.size())
        return _file->_namespaceSets[static_cast<std::size_t>(index)];
    return EmptyNamespaceSet();
}

std::shared_ptr<AbcMethod> AbcReader::MethodAt(std::int32_t index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < _file->_methods.size())
        return _file->_methods[static_cast<std::size_t>(index)];
    return nullptr;
}

AbcConstant AbcReader::ReadConstant(std::uint8_t kind, std::int32_t index) {
    AbcConstant constant;
    constant._kind = kind;
    auto poolIndex = [&]() -> std::size_t {
        // An index of 2^31 or more is a malformed block, reported as one.
        if (index < 0)
            throw AbcFormatException("Constant index " + std::to_string(static_cast<std::uint32_t>(index)) +
                                     " is out of range.");
        return static_cast<std::size_t>(index);
    };
    switch (kind) {
    case 0x00:
    case 0x0C: break;
    case 0x01: constant._value = _file->GetString(index); break;
    case 0x03: {
        const std::size_t i = poolIndex();
        constant._value = i < _file->_integers.size() ? _file->_integers[i] : 0;
        break;
    }
    case 0x04: {
        const std::size_t i = poolIndex();
        constant._value = i < _file->_unsignedIntegers.size() ? _file->_unsignedIntegers[i] : 0u;
        break;
    }
    case 0x06: {
        const std::size_t i = poolIndex();
        constant._value = i < _file->_doubles.size() ? _file->_doubles[i] : std::numeric_limits<double>::quiet_NaN();
        break;
    }
    case 0x0A: constant._value = false; break;
    case 0x0B: constant._value = true; break;
    case 0x05:
    case 0x08:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A: constant._value = NamespaceAt(index); break;
    default:
        constant._kind = 0;
        _diagnostics->Warn(Core::SwfDiagnosticCategory::Avm2,
                           "Unknown constant kind 0x" + HexByte(kind) + "; treated as undefined.");
        break;
    }
    return constant;
}

std::shared_ptr<AbcFile> AbcReader::Read(const std::vector<std::uint8_t>& block, const std::u16string& name) {
    _file = std::make_shared<AbcFile>();
    _file->_name = name;
    _file->_contentHash = Fnv1a64Bytes(block.data(), block.size());
    _cursor = std::make_unique<Cursor>();
    _cursor->bytes = &block;
    _file->_minorVersion = ReadU8();
    _file->_minorVersion += ReadU8() * 256;
    _file->_majorVersion = ReadU8();
    _file->_majorVersion += ReadU8() * 256;
    ReadConstantPools();
    ReadMethods();
    ReadMetadata();
    ReadClasses();
    ReadScripts();
    ReadMethodBodies();
    MarkIntrinsicMethods();
    _cursor.reset();
    return _file;
}

void AbcReader::ReadConstantPools() {
    AbcFile& file = *_file;
    std::uint32_t count = ReadPoolCount("Integer pool", kIntegerBytes);
    file._integers.assign(count > 1 ? count : 1, 0);
    for (std::uint32_t i = 1; i < count; ++i) file._integers[i] = static_cast<std::int32_t>(ReadU30());

    count = ReadPoolCount("Unsigned integer pool", kIntegerBytes);
    file._unsignedIntegers.assign(count > 1 ? count : 1, 0);
    for (std::uint32_t i = 1; i < count; ++i) file._unsignedIntegers[i] = ReadU30();

    count = ReadPoolCount("Double pool", kDoubleBytes);
    file._doubles.assign(count > 1 ? count : 1, std::numeric_limits<double>::quiet_NaN());
    for (std::uint32_t i = 1; i < count; ++i) file._doubles[i] = ReadDouble();

    count = ReadPoolCount("String pool", kStringBytes);
    file._strings.assign(count > 1 ? count : 1, std::u16string());
    for (std::uint32_t i = 1; i < count; ++i) file._strings[i] = ReadString();

    count = ReadPoolCount("Namespace pool", kNamespaceBytes);
    file._namespaces.assign(count > 1 ? count : 1, AbcNamespace::Public());
    for (std::uint32_t i = 1; i < count; ++i) {
        const std::uint8_t kind = ReadU8();
        const std::u16string& uri = file.GetString(ReadIndex());
        if (AbcNamespace::TryInternUri(uri.data(), uri.size()) == nullptr)
            throw AbcFormatException("Namespace " + std::to_string(i) + " needs a new URI but the URI table is full.");
        file._namespaces[i] = AbcNamespace(kind, uri.data(), uri.size());
    }

    count = ReadPoolCount("Namespace set pool", kIndexBytes);
    file._namespaceSets.assign(1, std::make_shared<AbcNamespaceSet>());
    for (std::uint32_t i = 1; i < count; ++i) {
        const std::uint32_t size = ReadCount("Namespace set", kIndexBytes);
        auto set = std::make_shared<AbcNamespaceSet>();
        set->reserve(size);
        for (std::uint32_t j = 0; j < size; ++j) set->push_back(NamespaceAt(ReadIndex()));
        file._namespaceSets.push_back(std::move(set));
    }
    ReadMultinames();
}

void AbcReader::ReadMultinames() {
    AbcFile& file = *_file;
    const std::uint32_t count = ReadPoolCount("Multiname pool", kIndexBytes);
    file._multinames.assign(count > 1 ? count : 1, nullptr);
    struct PendingTypeName {
        std::uint32_t index;
        std::int32_t base;
        std::vector<std::int32_t> parameters;
    };
    std::vector<PendingTypeName> typeNames;
    for (std::uint32_t i = 1; i < count; ++i) {
        auto name = std::make_shared<AbcMultiname>();
        name->_kind = ReadU8();
        switch (static_cast<AbcMultinameKind>(name->_kind)) {
        case AbcMultinameKind::QName:
        case AbcMultinameKind::QNameA: {
            const std::int32_t ns = ReadIndex();
            const std::int32_t local = ReadIndex();
            name->_namespace = NamespaceAt(ns);
            name->_namespaceIsAny = ns == 0;
            name->_localName = file.GetString(local);
            name->_nameIsAny = local == 0;
            break;
        }
        case AbcMultinameKind::Multiname:
        case AbcMultinameKind::MultinameA: {
            const std::int32_t local = ReadIndex();
            name->_localName = file.GetString(local);
            name->_nameIsAny = local == 0;
            name->_namespaceSet = GetNamespaceSet(ReadIndex());
            break;
        }
        case AbcMultinameKind::RTQName:
        case AbcMultinameKind::RTQNameA: {
            const std::int32_t local = ReadIndex();
            name->_localName = file.GetString(local);
            name->_nameIsAny = local == 0;
            break;
        }
        case AbcMultinameKind::RTQNameL:
        case AbcMultinameKind::RTQNameLA: break;
        case AbcMultinameKind::MultinameL:
        case AbcMultinameKind::MultinameLA: name->_namespaceSet = GetNamespaceSet(ReadIndex()); break;
        case AbcMultinameKind::TypeName: {
            PendingTypeName pending{i, ReadIndex(), {}};
            const std::uint32_t parameters = ReadCount("Type name parameter", kIndexBytes);
            pending.parameters.reserve(parameters);
            for (std::uint32_t j = 0; j < parameters; ++j) pending.parameters.push_back(ReadIndex());
            typeNames.push_back(std::move(pending));
            break;
        }
        default:
            throw AbcFormatException("Unknown multiname kind 0x" + HexByte(name->_kind) + " at index " +
                                     std::to_string(i) + ".");
        }
        file._multinames[i] = std::move(name);
    }
    // Resolved once the pool is complete: a base may come later in the pool.
    // A base that is itself a type name is refused, and so are parameters
    // that close a cycle of type names (nested vectors are fine in any order).
    std::vector<std::uint32_t> pendingOf(count > 1 ? count : 1, UINT32_MAX);
    for (std::uint32_t i = 0; i < typeNames.size(); ++i) pendingOf[typeNames[i].index] = i;
    std::vector<std::uint32_t> incoming(typeNames.size(), 0);
    for (const PendingTypeName& pending : typeNames) {
        AbcMultiname& name = *file._multinames[pending.index];
        const std::shared_ptr<AbcMultiname>& base = file.GetMultiname(pending.base);
        if (IsKind(base.get(), AbcMultinameKind::TypeName))
            throw AbcFormatException("Type name at index " + std::to_string(pending.index) +
                                     " has a type name as its base.");
        name._baseName = base;
        for (std::int32_t parameter : pending.parameters)
            if (IsKind(file.GetMultiname(parameter).get(), AbcMultinameKind::TypeName))
                ++incoming[pendingOf[static_cast<std::size_t>(parameter)]];
        if (name._baseName && name._baseName->_localName) name._localName = name._baseName->_localName;
    }
    // Kahn's walk: every type name is taken once nothing names it any more;
    // one left over sits on a cycle.
    std::vector<std::uint32_t> ready;
    for (std::uint32_t i = 0; i < incoming.size(); ++i)
        if (incoming[i] == 0) ready.push_back(i);
    std::size_t taken = 0;
    while (!ready.empty()) {
        const PendingTypeName& pending = typeNames[ready.back()];
        ready.pop_back();
        ++taken;
        for (std::int32_t parameter : pending.parameters) {
            if (!IsKind(file.GetMultiname(parameter).get(), AbcMultinameKind::TypeName)) continue;
            const std::uint32_t target = pendingOf[static_cast<std::size_t>(parameter)];
            if (--incoming[target] == 0) ready.push_back(target);
        }
    }
    if (taken != typeNames.size()) {
        for (std::uint32_t i = 0; i < incoming.size(); ++i)
            if (incoming[i] != 0)
                throw AbcFormatException("Type name at index " + std::to_string(typeNames[i].index) +
                                         " is part of a cycle of type names.");
    }
    // Linked only now: a refused block leaves no cycle of shared pointers.
    for (const PendingTypeName& pending : typeNames) {
        AbcMultiname& name = *file._multinames[pending.index];
        for (std::int32_t parameter : pending.parameters) name._typeParameters.push_back(file.GetMultiname(parameter));
    }
}

void AbcReader::ReadMethods() {
    AbcFile& file = *_file;
    const std::uint32_t count = ReadCount("Method", kMethodBytes);
    file._methods.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto method = std::make_shared<AbcMethod>();
        method->_index = static_cast<std::int32_t>(i);
        const std::uint32_t parameters = ReadCount("Method parameter", kIndexBytes);
        method->_returnType = file.GetMultiname(ReadIndex());
        method->_parameterTypes.reserve(parameters);
        for (std::uint32_t j = 0; j < parameters; ++j)
            method->_parameterTypes.push_back(file.GetMultiname(ReadIndex()));
        method->_name = file.GetString(ReadIndex());
        method->_flags = ReadU8();
        if ((method->_flags & 0x08) != 0) {
            const std::uint32_t optional = ReadCount("Optional parameter", kOptionalBytes);
            method->_optionalValues.reserve(optional);
            for (std::uint32_t j = 0; j < optional; ++j) {
                const std::int32_t index = ReadIndex();
                method->_optionalValues.push_back(ReadConstant(ReadU8(), index));
            }
            if (optional > parameters)
                throw AbcFormatException("Method #" + std::to_string(i) + " has " + std::to_string(optional) +
                                         " optional values for " + std::to_string(parameters) + " parameters.");
        }
        if ((method->_flags & 0x80) != 0) {
            method->_parameterNames.reserve(parameters);
            for (std::uint32_t j = 0; j < parameters; ++j)
                method->_parameterNames.push_back(file.GetString(ReadIndex()));
        }
        file._methods.push_back(std::move(method));
    }
}

void AbcReader::ReadMetadata() {
    AbcFile& file = *_file;
    const std::uint32_t count = ReadCount("Metadata", kMetadataBytes);
    file._metadata.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto metadata = std::make_shared<AbcMetadata>();
        metadata->_name = file.GetString(ReadIndex());
        const std::uint32_t items = ReadCount("Metadata item", 2 * kIndexBytes);
        metadata->_keys.reserve(items);
        metadata->_values.reserve(items);
        for (std::uint32_t j = 0; j < items; ++j) metadata->_keys.push_back(file.GetString(ReadIndex()));
        for (std::uint32_t j = 0; j < items; ++j) metadata->_values.push_back(file.GetString(ReadIndex()));
        file._metadata.push_back(std::move(metadata));
    }
}

void AbcReader::ReadClasses() {
    AbcFile& file = *_file;
    const std::uint32_t count = ReadCount("Class", kClassBytes);
    file._instances.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) file._instances.push_back(ReadInstance());
    file._classes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto record = std::make_shared<AbcClass>();
        record->_index = static_cast<std::int32_t>(i);
        record->_classInitializer = MethodAt(ReadIndex());
        record->_instance = file._instances[i];
        record->_traits = ReadTraits();
        file._classes.push_back(std::move(record));
    }
}

std::shared_ptr<AbcInstance> AbcReader::ReadInstance() {
    AbcFile& file = *_file;
    auto instance = std::make_shared<AbcInstance>();
    instance->_name = file.GetMultiname(ReadIndex());
    instance->_superName = file.GetMultiname(ReadIndex());
    const std::uint8_t flags = ReadU8();
    instance->_isSealed = (flags & 0x01) != 0;
    instance->_isFinal = (flags & 0x02) != 0;
    instance->_isInterface = (flags & 0x04) != 0;
    if ((flags & 0x08) != 0) instance->_protectedNamespace = NamespaceAt(ReadIndex());
    const std::uint32_t interfaces = ReadCount("Interface", kIndexBytes);
    instance->_interfaces.reserve(interfaces);
    for (std::uint32_t i = 0; i < interfaces; ++i) instance->_interfaces.push_back(file.GetMultiname(ReadIndex()));
    instance->_instanceInitializer = MethodAt(ReadIndex());
    instance->_traits = ReadTraits();
    return instance;
}

AbcTraitList AbcReader::ReadTraits() {
    AbcFile& file = *_file;
    const std::uint32_t count = ReadCount("Trait", kTraitBytes);
    AbcTraitList traits;
    traits.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto trait = std::make_shared<AbcTrait>();
        trait->_name = file.GetMultiname(ReadIndex());
        const std::uint8_t kindByte = ReadU8();
        trait->_kind = kindByte & 0x0F;
        trait->_isFinal = (kindByte & 0x10) != 0;
        trait->_isOverride = (kindByte & 0x20) != 0;
        if (trait->_kind > static_cast<std::uint8_t>(AbcTraitKind::Const))
            throw AbcFormatException("Unknown trait kind " + std::to_string(trait->_kind) + ".");
        switch (trait->Kind()) {
        case AbcTraitKind::Slot:
        case AbcTraitKind::Const: {
            trait->_slotId = ReadIndex();
            trait->_typeName = file.GetMultiname(ReadIndex());
            const std::int32_t value = ReadIndex();
            if (value != 0) trait->_value = ReadConstant(ReadU8(), value);
            break;
        }
        case AbcTraitKind::Class:
            trait->_slotId = ReadIndex();
            trait->_classIndex = ReadIndex();
            break;
        case AbcTraitKind::Function:
            trait->_slotId = ReadIndex();
            trait->_method = MethodAt(ReadIndex());
            break;
        default:
            trait->_dispId = ReadIndex();
            trait->_method = MethodAt(ReadIndex());
            break;
        }
        if ((kindByte & 0x40) != 0) {
            const std::uint32_t metadata = ReadCount("Trait metadata", kIndexBytes);
            trait->_metadata.reserve(metadata);
            for (std::uint32_t j = 0; j < metadata; ++j) trait->_metadata.push_back(ReadIndex());
        }
        traits.push_back(std::move(trait));
    }
    return traits;
}

void AbcReader::ReadScripts() {
    AbcFile& file = *_file;
    const std::uint32_t count = ReadCount("Script", kScriptBytes);
    file._scripts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto script = std::make_shared<AbcScript>();
        script->_initializer = MethodAt(ReadIndex());
        script->_traits = ReadTraits();
        file._scripts.push_back(std::move(script));
    }
}

void AbcReader::ReadMethodBodies() {
    AbcFile& file = *_file;
    const std::uint32_t count = ReadCount("Method body", kBodyBytes);
    file._methodBodies.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t index = ReadIndex();
        const auto methodCount = static_cast<std::int64_t>(file._methods.size());
        if (index < 0 || index >= methodCount)
            throw AbcVerifyException(1027, {TextEncoding::Utf8ToUtf16(std::to_string(index)),
                                            TextEncoding::Utf8ToUtf16(std::to_string(methodCount))});
        AbcMethod& method = *file._methods[static_cast<std::size_t>(index)];
        if (method._body) throw AbcVerifyException(1121, {DescribeMethod(method)});
        auto body = std::make_shared<AbcMethodBody>();
        body->_maxStack = ReadIndex();
        body->_localCount = ReadIndex();
        body->_initScopeDepth = ReadIndex();
        body->_maxScopeDepth = ReadIndex();
        body->_code = ReadBytes(ReadIndex());
        const std::uint32_t handlers = ReadCount("Exception handler", kHandlerBytes);
        body->_exceptionHandlers.reserve(handlers);
        for (std::uint32_t j = 0; j < handlers; ++j) {
            auto handler = std::make_shared<AbcExceptionHandler>();
            handler->_from = ReadIndex();
            handler->_to = ReadIndex();
            handler->_target = ReadIndex();
            handler->_exceptionType = file.GetMultiname(ReadIndex());
            handler->_variableName = file.GetMultiname(ReadIndex());
            body->_exceptionHandlers.push_back(std::move(handler));
        }
        body->_traits = ReadTraits();
        body->_method = &method;
        method._body = body;
        file._methodBodies.push_back(std::move(body));
    }
}

void AbcReader::MarkIntrinsicMethods() {
    const AbcFile& file = *_file;
    for (const std::shared_ptr<AbcInstance>& instance : file._instances) {
        if (!instance || !LocalNameIs(instance->_name, u"LZMADecoder")) continue;
        const AbcNamespace& ns = instance->_name->_namespace;
        if (ns.Kind() != static_cast<std::uint8_t>(AbcNamespaceKind::Package) || ns.GetUri() != u"apparat.lzma")
            continue;
        for (const std::shared_ptr<AbcTrait>& trait : instance->_traits) {
            if (trait->Kind() == AbcTraitKind::Method && trait->_method && LocalNameIs(trait->_name, u"code") &&
                trait->_name->_namespace.IsPublic() && trait->_method->_parameterTypes.size() == 3)
                trait->_method->_intrinsic = 1;
        }
    }
    for (const std::shared_ptr<AbcClass>& record : file._classes) {
        if (!record || !record->_instance || !LocalNameIs(record->_instance->_name, u"MD5")) continue;
        std::shared_ptr<AbcMethod> candidate;
        unsigned bits = 0;
        for (const std::shared_ptr<AbcTrait>& trait : record->_traits) {
            if (trait->Kind() != AbcTraitKind::Method || !trait->_method || !trait->_name || !trait->_name->_localName)
                continue;
            const AbcMethod& method = *trait->_method;
            const std::u16string& name = *trait->_name->_localName;
            const std::size_t parameters = method._parameterTypes.size();
            const bool oneString = parameters == 1 && LocalNameIs(method._parameterTypes[0], u"String");
            if (name == u"hash") {
                if (trait->_name->_namespace.IsPublic() && oneString && method._optionalValues.empty() &&
                    LocalNameIs(method._returnType, u"String"))
                    candidate = trait->_method;
            } else if (name == u"createBlocks") {
                if (oneString) bits |= 0x01;
            } else if (name == u"transform") {
                if (parameters == 8) bits |= 0x02;
            } else if (name == u"ff" || name == u"gg" || name == u"hh" || name == u"ii") {
                const unsigned bit = name == u"ff" ? 0x04 : name == u"gg" ? 0x08 : name == u"hh" ? 0x10 : 0x20;
                if (parameters == 7) bits |= bit;
            } else if (name == u"hashBinary" || name == u"hashBytes") {
                bits |= 0x40;
            }
        }
        if (candidate && bits == 0x3F) candidate->_intrinsic = 2;
    }
}

std::u16string AbcReader::DescribeMethod(const AbcMethod& method) const {
    if (_file) {
        const AbcFile& file = *_file;
        for (std::size_t i = 0; i < file._instances.size(); ++i) {
            const AbcInstance* instance = file._instances[i].get();
            if (instance == nullptr) continue;
            const std::u16string q = AbcMultiname::QualifiedName(instance->_name.get());
            if (instance->_instanceInitializer.get() == &method) return q + u"()";
            for (const std::shared_ptr<AbcTrait>& trait : instance->_traits)
                if (trait->_method.get() == &method) return q + u"/" + trait->DisplayName() + u"()";
            if (i < file._classes.size() && file._classes[i]) {
                const AbcClass& record = *file._classes[i];
                if (record._classInitializer.get() == &method) return q + u"$cinit()";
                for (const std::shared_ptr<AbcTrait>& trait : record._traits)
                    if (trait->_method.get() == &method) return q + u"$/" + trait->DisplayName() + u"()";
            }
        }
        for (const std::shared_ptr<AbcScript>& script : file._scripts) {
            if (!script) continue;
            if (script->_initializer.get() == &method) return u"global$init()";
            for (const std::shared_ptr<AbcTrait>& trait : script->_traits)
                if (trait->_method.get() == &method) return AbcMultiname::QualifiedName(trait->_name.get()) + u"()";
        }
    }
    return u"MethodInfo-" + TextEncoding::Utf8ToUtf16(std::to_string(method._index)) + u"()";
}

}  // namespace Veltrane::Avm2
