// Writes ABC blocks (the ActionScript 3 byte-code format of DoABC tags) for
// tests: pools, methods, metadata, classes, scripts and bodies are added in
// any order and laid out in the format's section order by Build. Indexes
// returned are the ones the block will hold. The raw writers make blocks the
// builder's structure cannot express (malformed counts and kinds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Testing {

class AbcBuilder {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Constant {
        std::uint32_t index = 0;
        std::uint8_t kind = 0;
    };

    struct Trait {
        std::uint32_t name = 0;
        // Low four bits the kind, 0x10 final, 0x20 override, 0x40 metadata.
        std::uint8_t kind = 0;
        // Slot id (Slot, Const, Class, Function) or dispatch id (accessors and methods).
        std::uint32_t id = 0;
        std::uint32_t typeName = 0;  // Slot, Const
        Constant value;              // Slot, Const; index 0 writes no kind byte
        std::uint32_t classIndex = 0;
        std::uint32_t method = 0;
        std::vector<std::uint32_t> metadata;
    };

    struct Method {
        std::vector<std::uint32_t> parameterTypes;
        std::uint32_t returnType = 0;
        std::uint32_t name = 0;
        std::uint8_t flags = 0;
        std::vector<Constant> optionalValues;       // written when flags has 0x08
        std::vector<std::uint32_t> parameterNames;  // written when flags has 0x80
    };

    struct Class {
        std::uint32_t name = 0;
        std::uint32_t superName = 0;
        std::uint8_t flags = 0;
        std::uint32_t protectedNamespace = 0;  // written when flags has 0x08
        std::vector<std::uint32_t> interfaces;
        std::uint32_t instanceInitializer = 0;
        std::vector<Trait> instanceTraits;
        std::uint32_t classInitializer = 0;
        std::vector<Trait> staticTraits;
    };

    struct Handler {
        std::uint32_t from = 0, to = 0, target = 0, exceptionType = 0, variableName = 0;
    };

    struct Body {
        std::uint32_t method = 0;
        std::uint32_t maxStack = 1, localCount = 1, initScopeDepth = 0, maxScopeDepth = 1;
        Bytes code;
        std::vector<Handler> handlers;
        std::vector<Trait> traits;
    };

    std::uint16_t minorVersion = 16;
    std::uint16_t majorVersion = 46;

    std::uint32_t AddInt(std::int32_t value);
    std::uint32_t AddUInt(std::uint32_t value);
    std::uint32_t AddDouble(double value);
    // The string's index; the same text twice gives the same index.
    std::uint32_t AddString(const std::string& utf8);
    std::uint32_t AddNamespace(std::uint8_t kind, const std::string& uri);
    std::uint32_t AddNamespaceSet(const std::vector<std::uint32_t>& namespaces);
    std::uint32_t AddQName(std::uint32_t ns, const std::string& name, bool attribute = false);
    std::uint32_t AddMultiname(std::uint32_t name, std::uint32_t namespaceSet, bool attribute = false);
    std::uint32_t AddTypeName(std::uint32_t base, const std::vector<std::uint32_t>& parameters);
    // Any kind with its already encoded payload.
    std::uint32_t AddRawMultiname(std::uint8_t kind, const Bytes& payload);
    std::uint32_t AddMethod(const Method& method);
    std::uint32_t AddMetadata(std::uint32_t name, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& items);
    std::uint32_t AddClass(const Class& record);
    std::uint32_t AddScript(std::uint32_t initializer, const std::vector<Trait>& traits);
    void AddBody(const Body& body);

    Bytes Build() const;

    // Raw writers.
    static void U8(Bytes& out, std::uint8_t value) { out.push_back(value); }
    static void U30(Bytes& out, std::uint32_t value);
    static void F64(Bytes& out, double value);
    static void Utf8(Bytes& out, const std::string& text);
    // A DoABC tag body (flags, name, block) for a SWF fixture.
    static Bytes DoAbcBody(const Bytes& block, const std::string& name);

private:
    static void WriteTraits(Bytes& out, const std::vector<Trait>& traits);

    std::vector<std::int32_t> ints_;
    std::vector<std::uint32_t> uints_;
    std::vector<double> doubles_;
    std::vector<std::string> strings_;
    Bytes namespaces_;
    std::uint32_t namespaceCount_ = 0;
    Bytes namespaceSets_;
    std::uint32_t namespaceSetCount_ = 0;
    Bytes multinames_;
    std::uint32_t multinameCount_ = 0;
    std::vector<Method> methods_;
    Bytes metadata_;
    std::uint32_t metadataCount_ = 0;
    std::vector<Class> classes_;
    Bytes scripts_;
    std::uint32_t scriptCount_ = 0;
    std::vector<Body> bodies_;
};

}  // namespace Veltrane::Testing
