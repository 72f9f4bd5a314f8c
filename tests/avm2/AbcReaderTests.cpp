#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "avm2/abc/AbcFormatException.h"
#include "avm2/abc/AbcReader.h"
#include "avm2/values/AbcNamespace.h"
#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "tests/avm2/Avm2HaxeBlocks.h"
#include "tests/support/AbcBuilder.h"

namespace Veltrane::Avm2 {
namespace {

using Builder = Veltrane::Testing::AbcBuilder;
using Bytes = std::vector<std::uint8_t>;

// Versions (minor 16, major 46), then the given bytes.
Bytes Block(const Bytes& rest) {
    Bytes block(4 + rest.size());
    block[0] = 16;
    block[2] = 46;
    for (std::size_t i = 0; i < rest.size(); ++i) block[4 + i] = rest[i];
    return block;
}

std::string ReadError(const Bytes& block) {
    try {
        AbcReader reader;
        reader.Read(block, u"t");
    } catch (const AbcFormatException& error) {
        return error.what();
    }
    return "read";
}

std::shared_ptr<AbcFile> ReadBlock(const Bytes& block, Core::SwfDiagnostics* diagnostics = nullptr) {
    AbcReader reader(diagnostics);
    return reader.Read(block, u"t");
}

TEST(AbcReaderTest, ExactMessagesOfMalformedBlocks) {
    Builder optional;
    const std::uint32_t one = optional.AddInt(1);
    optional.AddMethod({{0, 0}, 0, 0, 0x08, {{one, 3}, {one, 3}, {one, 3}}, {}});

    Builder twoBodies;
    twoBodies.AddMethod({});
    twoBodies.AddBody({});
    twoBodies.AddBody({});

    Builder missingMethod;
    for (int i = 0; i < 5; ++i) missingMethod.AddMethod({});
    Builder::Body body;
    body.method = 7;
    missingMethod.AddBody(body);

    Builder traitKind;
    traitKind.AddScript(0, {{0, 0x57, 0, 0, {}, 0, 0, {}}});
    traitKind.AddMethod({});

    Builder multinameKind;
    multinameKind.AddRawMultiname(0x42, {});

    const struct {
        Bytes block;
        const char* message;
    } cases[] = {
        {{16, 0, 46}, "Read past end of ABC block at 3."},
        {Block({0xC1, 0x84, 0x3D}), "Integer pool count 1000001 is implausible."},
        {traitKind.Build(), "Unknown trait kind 7."},
        {multinameKind.Build(), "Unknown multiname kind 0x42 at index 1."},
        {optional.Build(), "Method #0 has 3 optional values for 2 parameters."},
        {twoBodies.Build(), "VerifyError #1121: MethodInfo-0()"},
        {missingMethod.Build(), "VerifyError #1027: 7, 5"},
        // A 10-byte block cannot pre-size a million strings.
        {Block({0, 0, 0, 0xC0, 0x84, 0x3D}), "String pool count 1000000 exceeds the 0 bytes left."},
        {Block({0, 0, 0, 2, 0x85, 0x80, 0x80, 0x80, 0x08}), "String of -2147483643 bytes at 13 exceeds the block."},
        {Block({0, 0, 0, 2, 0x7F, 'a'}), "String of 127 bytes at 9 exceeds the block."},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadError(c.block), c.message);
}

TEST(AbcReaderTest, DuplicateBodyIsAVerifyErrorNamingTheMethod) {
    Builder builder;
    const std::uint32_t ns = builder.AddNamespace(0x16, "game");
    const std::uint32_t name = builder.AddQName(ns, "Hero");
    const std::uint32_t run = builder.AddQName(builder.AddNamespace(0x16, ""), "run");
    const std::uint32_t init = builder.AddMethod({});
    const std::uint32_t method = builder.AddMethod({});
    const std::uint32_t cinit = builder.AddMethod({});
    Builder::Class record;
    record.name = name;
    record.instanceInitializer = init;
    record.instanceTraits = {{run, 2, 1, 0, {}, 0, method, {}}};
    record.classInitializer = cinit;
    builder.AddClass(record);
    builder.AddScript(cinit, {});
    Builder::Body body;
    body.method = method;
    builder.AddBody(body);
    builder.AddBody(body);
    try {
        ReadBlock(builder.Build());
        FAIL() << "read";
    } catch (const AbcVerifyException& error) {
        EXPECT_EQ(error._errorId, 1121);
        EXPECT_STREQ(error.what(), "VerifyError #1121: game::Hero/get run()");
        EXPECT_STREQ(error.TypeName(), "AbcVerifyException");
    }
}

TEST(AbcReaderTest, CountOfAMillionPasses) {
    Builder builder;
    for (int i = 0; i < 999999; ++i) builder.AddInt(i & 0x3F);
    const auto file = ReadBlock(builder.Build());
    EXPECT_EQ(file->_integers.size(), 1000000u);
    EXPECT_EQ(file->_integers[999999], (999998 & 0x3F));
}

TEST(AbcReaderTest, FiveByteU30KeepsTheLowFourBitsOfItsLastByte) {
    // Integer pool of two: the entry is 0xFF 0xFF 0xFF 0xFF 0xFF.
    const auto file = ReadBlock(Block({2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(static_cast<std::uint32_t>(file->_integers[1]), 0xFFFFFFFFu);
    const auto next = ReadBlock(Block({2, 0x80, 0x80, 0x80, 0x80, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(static_cast<std::uint32_t>(next->_integers[1]), 0xF0000000u);
}

TEST(AbcReaderTest, EmptyPoolsKeepTheirPlaceholder) {
    for (std::uint8_t count : {0, 1}) {
        const auto file = ReadBlock(Block({count, count, count, count, count, count, count, 0, 0, 0, 0, 0}));
        EXPECT_EQ(file->_strings.size(), 1u);
        EXPECT_EQ(file->_multinames.size(), 1u);
        EXPECT_TRUE(std::isnan(file->_doubles[0]));
        EXPECT_EQ(file->GetString(5), u"");
        EXPECT_EQ(file->GetMultiname(0), nullptr);
        EXPECT_EQ(file->GetMultiname(-3), nullptr);
        EXPECT_EQ(file->GetMultiname(9), nullptr);
        EXPECT_TRUE(file->_namespaces[0].IsPublic());
    }
    Bytes block = Block({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    AbcReader reader;
    auto file = reader.Read(block, u"b");
    EXPECT_EQ(file->DescribeSummary(), u"ABC 46.16 'b': 0 classes, 0 methods, 0 scripts, 1 strings");
}

TEST(AbcReaderTest, QNameNamespaceIndexes) {
    Builder builder;
    builder.AddQName(0, "a");
    builder.AddQName(40, "b");
    const auto file = ReadBlock(builder.Build());
    EXPECT_TRUE(file->GetMultiname(1)->_namespaceIsAny);
    EXPECT_TRUE(file->GetMultiname(1)->_namespace.IsPublic());
    EXPECT_FALSE(file->GetMultiname(2)->_namespaceIsAny);
    EXPECT_TRUE(file->GetMultiname(2)->_namespace.IsPublic());
}

TEST(AbcReaderTest, IntegerConstantIndexes) {
    Builder builder;
    const std::uint32_t seven = builder.AddInt(7);
    builder.AddMethod({{0, 0, 0}, 0, 0, 0x08, {{0, 3}, {seven, 3}, {99, 3}}, {}});
    const auto file = ReadBlock(builder.Build());
    const auto& values = file->_methods[0]->_optionalValues;
    EXPECT_EQ(std::get<std::int32_t>(values[0]._value), 0);
    EXPECT_EQ(std::get<std::int32_t>(values[1]._value), 7);
    EXPECT_EQ(std::get<std::int32_t>(values[2]._value), 0);

    // An index of 2^31 is a malformed block, not an escaping index error.
    Builder far;
    far.AddMethod({{0}, 0, 0, 0x08, {{0x80000000u, 3}}, {}});
    EXPECT_EQ(ReadError(far.Build()), "Constant index 2147483648 is out of range.");
}

TEST(AbcReaderTest, UnknownConstantKindIsReportedAndReadAsUndefined) {
    Builder builder;
    builder.AddMethod({{0}, 0, 0, 0x08, {{1, 0x42}}, {}});
    Core::SwfDiagnostics diagnostics;
    const auto file = ReadBlock(builder.Build(), &diagnostics);
    EXPECT_EQ(file->_methods[0]->_optionalValues[0]._kind, 0);
    EXPECT_EQ(
        diagnostics.IssueCount(Core::SwfDiagnosticCategory::Avm2, "Unknown constant kind 0x42; treated as undefined."),
        1);
}

TEST(AbcReaderTest, TypeNames) {
    Builder builder;
    const std::uint32_t vectorNs = builder.AddNamespace(0x16, "__AS3__.vec");
    const std::uint32_t later = builder.AddTypeName(3, {4});  // base and parameter come later
    const std::uint32_t nested = builder.AddTypeName(3, {later});
    builder.AddQName(vectorNs, "Vector");
    builder.AddQName(builder.AddNamespace(0x16, ""), "int");
    const std::uint32_t runtime = builder.AddRawMultiname(0x0F, {0});
    const std::uint32_t overRuntime = builder.AddTypeName(runtime, {});
    const auto file = ReadBlock(builder.Build());
    EXPECT_EQ(*file->GetMultiname(later)->_localName, u"Vector");
    EXPECT_EQ(file->GetMultiname(later)->ToString(), u"__AS3__.vec::Vector.<...>");
    EXPECT_TRUE(file->GetMultiname(nested)->HasCompileTimeName());
    EXPECT_FALSE(file->GetMultiname(overRuntime)->HasCompileTimeName());

    Builder baseIsTypeName;
    baseIsTypeName.AddTypeName(1, {});
    EXPECT_EQ(ReadError(baseIsTypeName.Build()), "Type name at index 1 has a type name as its base.");
    Builder cycle;
    const std::uint32_t q = cycle.AddQName(0, "V");
    cycle.AddTypeName(q, {3});
    cycle.AddTypeName(q, {2});
    EXPECT_EQ(ReadError(cycle.Build()), "Type name at index 2 is part of a cycle of type names.");
}

TEST(AbcReaderTest, MultinameDisplayTexts) {
    Builder builder;
    const std::uint32_t empty = builder.AddNamespace(0x16, "");
    const std::uint32_t ab = builder.AddNamespace(0x16, "a.b");
    const std::uint32_t privateNs = builder.AddNamespace(0x05, "");
    const std::uint32_t x = builder.AddQName(empty, "x");
    const std::uint32_t abx = builder.AddQName(ab, "x");
    const std::uint32_t attribute = builder.AddQName(empty, "x", true);
    const std::uint32_t hidden = builder.AddQName(privateNs, "x");
    const std::uint32_t set = builder.AddNamespaceSet({ab, builder.AddNamespace(0x16, "c")});
    const std::uint32_t multi = builder.AddMultiname(builder.AddString("x"), set);
    const std::uint32_t late = builder.AddRawMultiname(0x1B, {static_cast<std::uint8_t>(set)});
    const std::uint32_t noName = builder.AddRawMultiname(0x0F, {0});
    const auto file = ReadBlock(builder.Build());
    EXPECT_EQ(file->GetMultiname(x)->ToString(), u"x");
    EXPECT_EQ(file->GetMultiname(abx)->ToString(), u"a.b::x");
    EXPECT_EQ(AbcMultiname::QualifiedName(file->GetMultiname(abx).get()), u"a.b::x");
    EXPECT_EQ(file->GetMultiname(attribute)->ToString(), u"@x");
    EXPECT_EQ(file->GetMultiname(hidden)->ToString(), u"x");
    EXPECT_EQ(file->GetMultiname(multi)->ToString(), u"x");
    EXPECT_EQ(file->GetMultiname(late)->ToString(), u"[runtime name]");
    EXPECT_EQ(file->GetMultiname(noName)->ToString(), u"");
    EXPECT_EQ(AbcMultiname::QualifiedName(nullptr), u"");
    EXPECT_EQ(AbcInstance::DescribeName(nullptr), u"[anonymous instance]");
}

TEST(AbcReaderTest, MethodDisplayNames) {
    Builder builder;
    const std::uint32_t pub = builder.AddNamespace(0x16, "");
    const std::uint32_t pkg = builder.AddNamespace(0x16, "p");
    const std::uint32_t shared = builder.AddMethod({});
    const std::uint32_t scriptTrait = builder.AddMethod({});
    const std::uint32_t orphan = builder.AddMethod({});
    const std::uint32_t init1 = builder.AddMethod({});
    const std::uint32_t cinit = builder.AddMethod({});
    Builder::Class first;
    first.name = builder.AddQName(pkg, "A");
    first.instanceInitializer = shared;
    first.classInitializer = cinit;
    builder.AddClass(first);
    Builder::Class second;
    second.name = builder.AddQName(pkg, "B");
    second.instanceInitializer = init1;
    second.instanceTraits = {{builder.AddQName(pub, "go"), 1, 1, 0, {}, 0, shared, {}}};
    second.classInitializer = cinit;
    builder.AddClass(second);
    builder.AddScript(cinit, {{builder.AddQName(pkg, "helper"), 1, 1, 0, {}, 0, scriptTrait, {}},
                              {builder.AddQName(pkg, "A"), 4, 1, 0, {}, 0, 0, {}}});
    AbcReader reader;
    const auto file = reader.Read(builder.Build(), u"t");
    EXPECT_EQ(reader.DescribeMethod(*file->_methods[shared]), u"p::A()");
    EXPECT_EQ(reader.DescribeMethod(*file->_methods[scriptTrait]), u"p::helper()");
    EXPECT_EQ(reader.DescribeMethod(*file->_methods[orphan]), u"MethodInfo-2()");
    EXPECT_EQ(reader.DescribeMethod(*file->_methods[cinit]), u"p::A$cinit()");
    EXPECT_EQ(file->_scripts[0]->_traits[1]->_classIndex, 0);
    EXPECT_EQ(file->_scripts[0]->_traits[0]->_classIndex, -1);
}

TEST(AbcReaderTest, MethodsWhoseBodiesNameThemAgainGoWithTheFile) {
    Builder builder;
    const std::uint32_t method = builder.AddMethod({});
    Builder::Body body;
    body.method = method;
    body.traits = {{builder.AddQName(0, "self"), 5, 1, 0, {}, 0, method, {}}};
    builder.AddBody(body);
    std::weak_ptr<AbcMethod> watched;
    {
        const auto file = ReadBlock(builder.Build());
        watched = file->_methods[method];
        EXPECT_EQ(file->_methods[method]->_body->_traits[0]->_method, file->_methods[method]);
    }
    EXPECT_TRUE(watched.expired());
}

TEST(AbcReaderTest, VerifyErrorMessage) {
    const AbcVerifyException error(1027, {u"7", u"5"});
    EXPECT_STREQ(error.what(), "VerifyError #1027: 7, 5");
    EXPECT_STREQ(AbcVerifyException(1121, {}).what(), "VerifyError #1121: ");
}

TEST(AbcReaderTest, StringObjectsAreMadeOnceAndNeverForEmptyText) {
    Builder builder;
    const std::uint32_t hello = builder.AddString("hello");
    const std::uint32_t blank = builder.AddString("");
    const auto file = ReadBlock(builder.Build());
    EXPECT_EQ(file->GetStringObject(blank), nullptr);
    EXPECT_EQ(file->GetStringObject(0), nullptr);
    EXPECT_EQ(file->GetStringObject(hello), file->GetStringObject(hello));
    EXPECT_NE(file->GetStringObject(hello), nullptr);
}

Builder::Method Parameters(int count, std::uint32_t type, std::uint32_t returnType = 0) {
    Builder::Method method;
    method.parameterTypes.assign(static_cast<std::size_t>(count), type);
    method.returnType = returnType;
    return method;
}

TEST(AbcReaderTest, Md5ClassesOfTheKnownShapeAreMarked) {
    for (bool withHashBinary : {false, true}) {
        Builder builder;
        const std::uint32_t pub = builder.AddNamespace(0x16, "");
        const std::uint32_t string = builder.AddQName(pub, "String");
        const std::uint32_t hash = builder.AddMethod(Parameters(1, string, string));
        std::vector<Builder::Trait> statics{{builder.AddQName(pub, "hash"), 1, 1, 0, {}, 0, hash, {}}};
        auto add = [&](const char* name, Builder::Method method) {
            statics.push_back({builder.AddQName(pub, name), 1, 1, 0, {}, 0, builder.AddMethod(method), {}});
        };
        add("createBlocks", Parameters(1, string));
        add("transform", Parameters(8, 0));
        for (const char* name : {"ff", "gg", "hh", "ii"}) add(name, Parameters(7, 0));
        if (withHashBinary) add("hashBinary", Parameters(1, 0));
        Builder::Class record;
        record.name = builder.AddQName(builder.AddNamespace(0x16, "com.crypto"), "MD5");
        record.staticTraits = statics;
        builder.AddClass(record);
        const auto file = ReadBlock(builder.Build());
        EXPECT_EQ(file->_methods[hash]->_intrinsic, withHashBinary ? 0 : 2);
    }
}

TEST(AbcReaderTest, HaxeBlocksReadAndEveryTruncatedPrefixFailsCleanly) {
    if (!Testing::HaxeAvailable()) GTEST_SKIP() << "haxe is not installed";
    const auto blocks = Testing::CompileHaxeAbc(Testing::SampleProgram());
    ASSERT_FALSE(blocks.empty());
    const Bytes& block = blocks[0];
    const auto file = ReadBlock(block);
    EXPECT_GT(file->_classes.size(), 0u);
    EXPECT_GT(file->_methodBodies.size(), 0u);
    // The two builtin URIs are recognised when the pool interns them.
    ASSERT_NE(AbcNamespace::BuiltinUri(Avm2BuiltinUri::As3), nullptr);
    ASSERT_NE(AbcNamespace::BuiltinUri(Avm2BuiltinUri::FlashProxy), nullptr);
    EXPECT_EQ(AbcNamespace::BuiltinUri(Avm2BuiltinUri::As3)->size(), 33u);
    EXPECT_EQ(AbcNamespace::BuiltinUri(Avm2BuiltinUri::FlashProxy)->size(), 50u);
    bool sawPoint = false;
    for (const auto& instance : file->_instances)
        sawPoint = sawPoint || AbcInstance::DescribeName(instance.get()) == u"Point";
    EXPECT_TRUE(sawPoint);
    for (std::size_t length = 0; length < block.size(); ++length) {
        const Bytes prefix(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
        try {
            ReadBlock(prefix);
            // Bytes after the last body are ignored, so only a prefix that
            // holds every body can read.
            EXPECT_GE(length, block.size() - 8) << length;
        } catch (const AbcFormatException&) {}
    }
}

}  // namespace
}  // namespace Veltrane::Avm2

namespace Veltrane::Avm2 {
namespace {

// Fills the process-wide URI table, so it runs in a process of its own.
TEST(Avm2UriTableProcess, AFullTableRefusesNewUrisButFindsHeldOnes) {
    if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
    const std::u16string held = u"held.uri";
    const std::u16string* heldPointer = AbcNamespace::InternUri(held.data(), held.size());
    // Large entries, then ever smaller ones, until not even one unit fits.
    std::uint32_t serial = 0;
    for (std::size_t size = 32768; size >= 12;) {
        std::u16string filler(size, u'a');
        const std::string digits = std::to_string(serial++);
        for (std::size_t d = 0; d < digits.size(); ++d) filler[d] = static_cast<char16_t>(digits[d]);
        if (AbcNamespace::TryInternUri(filler.data(), filler.size()) == nullptr) size /= 2;
        ASSERT_LT(serial, 8192u);
    }
    EXPECT_LE(AbcNamespace::UriTableBytes(), AbcNamespace::kUriTableCapacity);
    EXPECT_EQ(AbcNamespace::TryInternUri(u"fresh.package.name", 18), nullptr);
    EXPECT_THROW(AbcNamespace::InternUri(u"fresh.package.name", 18), OutOfMemoryException);
    EXPECT_EQ(AbcNamespace::InternUri(held.data(), held.size()), heldPointer);

    Builder fresh;
    fresh.AddNamespace(0x16, "fresh.package.name");
    EXPECT_EQ(ReadError(fresh.Build()), "Namespace 1 needs a new URI but the URI table is full.");
    Builder known;
    known.AddNamespace(0x16, "held.uri");
    EXPECT_EQ(ReadError(known.Build()), "read");
}

}  // namespace
}  // namespace Veltrane::Avm2
