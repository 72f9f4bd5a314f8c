#include "tests/support/AbcBuilder.h"

#include <cstring>

namespace Veltrane::Testing {

void AbcBuilder::U30(Bytes& out, std::uint32_t value) {
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out.push_back(byte);
    } while (value != 0);
}

void AbcBuilder::F64(Bytes& out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void AbcBuilder::Utf8(Bytes& out, const std::string& text) {
    U30(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

AbcBuilder::Bytes AbcBuilder::DoAbcBody(const Bytes& block, const std::string& name) {
    Bytes body{1, 0, 0, 0};
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    body.insert(body.end(), block.begin(), block.end());
    return body;
}

std::uint32_t AbcBuilder::AddInt(std::int32_t value) {
    ints_.push_back(value);
    return static_cast<std::uint32_t>(ints_.size());
}

std::uint32_t AbcBuilder::AddUInt(std::uint32_t value) {
    uints_.push_back(value);
    return static_cast<std::uint32_t>(uints_.size());
}

std::uint32_t AbcBuilder::AddDouble(double value) {
    doubles_.push_back(value);
    return static_cast<std::uint32_t>(doubles_.size());
}

std::uint32_t AbcBuilder::AddString(const std::string& utf8) {
    for (std::size_t i = 0; i < strings_.size(); ++i)
        if (strings_[i] == utf8) return static_cast<std::uint32_t>(i + 1);
    strings_.push_back(utf8);
    return static_cast<std::uint32_t>(strings_.size());
}

std::uint32_t AbcBuilder::AddNamespace(std::uint8_t kind, const std::string& uri) {
    const std::uint32_t name = uri.empty() ? 0 : AddString(uri);
    U8(namespaces_, kind);
    U30(namespaces_, name);
    return ++namespaceCount_;
}

std::uint32_t AbcBuilder::AddNamespaceSet(const std::vector<std::uint32_t>& namespaces) {
    U30(namespaceSets_, static_cast<std::uint32_t>(namespaces.size()));
    for (std::uint32_t ns : namespaces) U30(namespaceSets_, ns);
    return ++namespaceSetCount_;
}

std::uint32_t AbcBuilder::AddRawMultiname(std::uint8_t kind, const Bytes& payload) {
    U8(multinames_, kind);
    multinames_.insert(multinames_.end(), payload.begin(), payload.end());
    return ++multinameCount_;
}

std::uint32_t AbcBuilder::AddQName(std::uint32_t ns, const std::string& name, bool attribute) {
    Bytes payload;
    U30(payload, ns);
    U30(payload, AddString(name));
    return AddRawMultiname(attribute ? 0x0D : 0x07, payload);
}

std::uint32_t AbcBuilder::AddMultiname(std::uint32_t name, std::uint32_t namespaceSet, bool attribute) {
    Bytes payload;
    U30(payload, name);
    U30(payload, namespaceSet);
    return AddRawMultiname(attribute ? 0x0E : 0x09, payload);
}

std::uint32_t AbcBuilder::AddTypeName(std::uint32_t base, const std::vector<std::uint32_t>& parameters) {
    Bytes payload;
    U30(payload, base);
    U30(payload, static_cast<std::uint32_t>(parameters.size()));
    for (std::uint32_t parameter : parameters) U30(payload, parameter);
    return AddRawMultiname(0x1D, payload);
}

std::uint32_t AbcBuilder::AddMethod(const Method& method) {
    methods_.push_back(method);
    return static_cast<std::uint32_t>(methods_.size() - 1);
}

std::uint32_t AbcBuilder::AddMetadata(std::uint32_t name,
                                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& items) {
    U30(metadata_, name);
    U30(metadata_, static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items) U30(metadata_, item.first);
    for (const auto& item : items) U30(metadata_, item.second);
    return metadataCount_++;
}

std::uint32_t AbcBuilder::AddClass(const Class& record) {
    classes_.push_back(record);
    return static_cast<std::uint32_t>(classes_.size() - 1);
}

std::uint32_t AbcBuilder::AddScript(std::uint32_t initializer, const std::vector<Trait>& traits) {
    U30(scripts_, initializer);
    WriteTraits(scripts_, traits);
    return scriptCount_++;
}

void AbcBuilder::AddBody(const Body& body) { bodies_.push_back(body); }

void AbcBuilder::WriteTraits(Bytes& out, const std::vector<Trait>& traits) {
    U30(out, static_cast<std::uint32_t>(traits.size()));
    for (const Trait& trait : traits) {
        U30(out, trait.name);
        U8(out, trait.kind);
        switch (trait.kind & 0x0F) {
        case 0:
        case 6:
            U30(out, trait.id);
            U30(out, trait.typeName);
            U30(out, trait.value.index);
            if (trait.value.index != 0) U8(out, trait.value.kind);
            break;
        case 4:
            U30(out, trait.id);
            U30(out, trait.classIndex);
            break;
        default:
            U30(out, trait.id);
            U30(out, trait.method);
            break;
        }
        if ((trait.kind & 0x40) != 0) {
            U30(out, static_cast<std::uint32_t>(trait.metadata.size()));
            for (std::uint32_t index : trait.metadata) U30(out, index);
        }
    }
}

AbcBuilder::Bytes AbcBuilder::Build() const {
    Bytes out;
    U8(out, minorVersion & 0xFF);
    U8(out, minorVersion >> 8);
    U8(out, majorVersion & 0xFF);
    U8(out, majorVersion >> 8);
    auto poolCount = [&](std::size_t entries) { U30(out, entries == 0 ? 0 : static_cast<std::uint32_t>(entries + 1)); };
    poolCount(ints_.size());
    for (std::int32_t value : ints_) U30(out, static_cast<std::uint32_t>(value));
    poolCount(uints_.size());
    for (std::uint32_t value : uints_) U30(out, value);
    poolCount(doubles_.size());
    for (double value : doubles_) F64(out, value);
    poolCount(strings_.size());
    for (const std::string& text : strings_) Utf8(out, text);
    poolCount(namespaceCount_);
    out.insert(out.end(), namespaces_.begin(), namespaces_.end());
    poolCount(namespaceSetCount_);
    out.insert(out.end(), namespaceSets_.begin(), namespaceSets_.end());
    poolCount(multinameCount_);
    out.insert(out.end(), multinames_.begin(), multinames_.end());

    U30(out, static_cast<std::uint32_t>(methods_.size()));
    for (const Method& method : methods_) {
        U30(out, static_cast<std::uint32_t>(method.parameterTypes.size()));
        U30(out, method.returnType);
        for (std::uint32_t type : method.parameterTypes) U30(out, type);
        U30(out, method.name);
        U8(out, method.flags);
        if ((method.flags & 0x08) != 0) {
            U30(out, static_cast<std::uint32_t>(method.optionalValues.size()));
            for (const Constant& value : method.optionalValues) {
                U30(out, value.index);
                U8(out, value.kind);
            }
        }
        if ((method.flags & 0x80) != 0)
            for (std::uint32_t name : method.parameterNames) U30(out, name);
    }
    U30(out, metadataCount_);
    out.insert(out.end(), metadata_.begin(), metadata_.end());

    U30(out, static_cast<std::uint32_t>(classes_.size()));
    for (const Class& record : classes_) {
        U30(out, record.name);
        U30(out, record.superName);
        U8(out, record.flags);
        if ((record.flags & 0x08) != 0) U30(out, record.protectedNamespace);
        U30(out, static_cast<std::uint32_t>(record.interfaces.size()));
        for (std::uint32_t name : record.interfaces) U30(out, name);
        U30(out, record.instanceInitializer);
        WriteTraits(out, record.instanceTraits);
    }
    for (const Class& record : classes_) {
        U30(out, record.classInitializer);
        WriteTraits(out, record.staticTraits);
    }
    U30(out, scriptCount_);
    out.insert(out.end(), scripts_.begin(), scripts_.end());

    U30(out, static_cast<std::uint32_t>(bodies_.size()));
    for (const Body& body : bodies_) {
        U30(out, body.method);
        U30(out, body.maxStack);
        U30(out, body.localCount);
        U30(out, body.initScopeDepth);
        U30(out, body.maxScopeDepth);
        U30(out, static_cast<std::uint32_t>(body.code.size()));
        out.insert(out.end(), body.code.begin(), body.code.end());
        U30(out, static_cast<std::uint32_t>(body.handlers.size()));
        for (const Handler& handler : body.handlers) {
            U30(out, handler.from);
            U30(out, handler.to);
            U30(out, handler.target);
            U30(out, handler.exceptionType);
            U30(out, handler.variableName);
        }
        WriteTraits(out, body.traits);
    }
    return out;
}

}  // namespace Veltrane::Testing
