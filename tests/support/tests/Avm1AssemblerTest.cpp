#include "tests/support/Avm1Assembler.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Veltrane::Testing {
namespace {

TEST(Avm1AssemblerTest, RecordsHaveTheirByteLayout) {
    struct Case {
        const char* what;
        std::function<void(Avm1Assembler&)> write;
        Bytes expected;
    };
    const Case cases[] = {
        {"plain action", [](Avm1Assembler& a) { a.Op(Avm1Op::Add2); }, {0x47}},
        {"goto frame", [](Avm1Assembler& a) { a.GotoFrame(0x0102); }, {0x81, 2, 0, 0x02, 0x01}},
        {"string and integer push",
         [](Avm1Assembler& a) {
             a.Push({std::string("a"), Avm1Int{-2}});
         },
         {0x96, 8, 0, 0, 'a', 0, 7, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"double push, high half first",
         [](Avm1Assembler& a) { a.Push({1.0}); },
         {0x96, 9, 0, 6, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0}},
        {"null, undefined, register, boolean, constants",
         [](Avm1Assembler& a) {
             a.Push({Avm1Null{}, Avm1Undefined{}, Avm1Register{3}, true, Avm1Constant{5}, Avm1Constant{300}});
         },
         {0x96, 11, 0, 2, 3, 4, 3, 5, 1, 8, 5, 9, 0x2C, 0x01}},
        {"constant pool",
         [](Avm1Assembler& a) {
             a.ConstantPool({"x", "yz"});
         },
         {0x88, 7, 0, 2, 0, 'x', 0, 'y', 'z', 0}},
        {"goto frame 2 with scene bias", [](Avm1Assembler& a) { a.GotoFrame2(true, 4); }, {0x9F, 3, 0, 3, 4, 0}},
        {"get url", [](Avm1Assembler& a) { a.GetUrl("u", "t"); }, {0x83, 4, 0, 'u', 0, 't', 0}},
    };
    for (const auto& c : cases) {
        Avm1Assembler a;
        c.write(a);
        EXPECT_EQ(a.Build(), c.expected) << c.what;
    }
}

TEST(Avm1AssemblerTest, JumpsResolveForwardAndBackwardFromTheEndOfTheirRecord) {
    Avm1Assembler a;
    auto top = a.NewLabel();
    auto out = a.NewLabel();
    a.Bind(top);
    a.Op(Avm1Op::Pop);  // 1 byte
    a.If(out);          // 5 bytes, ends at 6
    a.Jump(top);        // 5 bytes, ends at 11
    a.Bind(out);
    Bytes b = a.Build();
    ASSERT_EQ(b.size(), 11u);
    EXPECT_EQ(b[1], 0x9D);
    EXPECT_EQ(b[4] | (b[5] << 8), 5);  // 6 -> 11
    EXPECT_EQ(b[6], 0x99);
    EXPECT_EQ(static_cast<int16_t>(b[9] | (b[10] << 8)), -11);  // 11 -> 0
}

TEST(Avm1AssemblerTest, FunctionAndBlockBodiesCarryTheirLengths) {
    Avm1Assembler a;
    a.DefineFunction2("f", 3, kPreloadThis | kSuppressArguments, {{1, "x"}},
                      [](Avm1Assembler& body) { body.Push({Avm1Register{1}}).Op(Avm1Op::Return); });
    Bytes b = a.Build();
    // 0x8E, length, "f\0", 1 param, 3 registers, flags 0x0009, (1, "x\0"), body size 6
    const Bytes header = {0x8E, 12, 0, 'f', 0, 1, 0, 3, 0x09, 0x00, 1, 'x', 0, 6, 0};
    ASSERT_EQ(b.size(), header.size() + 6);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + header.size()), header);

    Avm1Assembler t;
    t.Try([](Avm1Assembler& x) { x.Op(Avm1Op::Throw); }, uint8_t{2},
          [](Avm1Assembler& x) { x.Op(Avm1Op::Pop).Op(Avm1Op::Pop); }, nullptr);
    const Bytes tryBytes = {0x8F, 8, 0, 0x05, 1, 0, 2, 0, 0, 0, 2, 0x2A, 0x17, 0x17};
    EXPECT_EQ(t.Build(), tryBytes);

    Avm1Assembler w;
    w.With([](Avm1Assembler& x) { x.Op(Avm1Op::Stop); });
    EXPECT_EQ(w.BuildWithEnd(), (Bytes{0x94, 2, 0, 1, 0, 0x07, 0x00}));
}

TEST(Avm1AssemblerTest, BadLabelsAndOversizeBodiesThrow) {
    Avm1Assembler a;
    auto never = a.NewLabel();
    a.Jump(never);
    EXPECT_THROW(a.Build(), std::runtime_error);

    Avm1Assembler far;
    auto end = far.NewLabel();
    far.Jump(end);
    for (int i = 0; i < 40000; ++i) far.Op(Avm1Op::Pop);
    far.Bind(end);
    EXPECT_THROW(far.Build(), std::runtime_error);

    Avm1Assembler big;
    EXPECT_THROW(big.With([](Avm1Assembler& x) {
        for (int i = 0; i < 70000; ++i) x.Op(Avm1Op::Pop);
    }),
                 std::runtime_error);
}

TEST(Avm1AssemblerTest, NamesComeFromTheOneList) {
    EXPECT_STREQ(Avm1OpName(0x96), "Push");
    EXPECT_STREQ(Avm1OpName(0x8E), "DefineFunction2");
    EXPECT_STREQ(Avm1OpName(0x01), "");
}

}  // namespace
}  // namespace Veltrane::Testing
