// A small ActionScript 1/2 byte-code assembler for test fixtures: action records with
// labels, constant pools, push values, functions, try blocks and with blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Veltrane::Testing {

using Bytes = std::vector<uint8_t>;

// Action codes: one list gives the enum and the names.
#define VELTRANE_AVM1_ACTIONS(X) \
    X(End, 0x00)                 \
    X(NextFrame, 0x04)           \
    X(PreviousFrame, 0x05)       \
    X(Play, 0x06)                \
    X(Stop, 0x07)                \
    X(ToggleQuality, 0x08)       \
    X(StopSounds, 0x09)          \
    X(Add, 0x0A)                 \
    X(Subtract, 0x0B)            \
    X(Multiply, 0x0C)            \
    X(Divide, 0x0D)              \
    X(Equals, 0x0E)              \
    X(Less, 0x0F)                \
    X(And, 0x10)                 \
    X(Or, 0x11)                  \
    X(Not, 0x12)                 \
    X(StringEquals, 0x13)        \
    X(StringLength, 0x14)        \
    X(StringExtract, 0x15)       \
    X(Pop, 0x17)                 \
    X(ToInteger, 0x18)           \
    X(GetVariable, 0x1C)         \
    X(SetVariable, 0x1D)         \
    X(SetTarget2, 0x20)          \
    X(StringAdd, 0x21)           \
    X(GetProperty, 0x22)         \
    X(SetProperty, 0x23)         \
    X(CloneSprite, 0x24)         \
    X(RemoveSprite, 0x25)        \
    X(Trace, 0x26)               \
    X(StartDrag, 0x27)           \
    X(EndDrag, 0x28)             \
    X(StringLess, 0x29)          \
    X(Throw, 0x2A)               \
    X(CastOp, 0x2B)              \
    X(ImplementsOp, 0x2C)        \
    X(FsCommand2, 0x2D)          \
    X(RandomNumber, 0x30)        \
    X(MbStringLength, 0x31)      \
    X(CharToAscii, 0x32)         \
    X(AsciiToChar, 0x33)         \
    X(GetTime, 0x34)             \
    X(MbStringExtract, 0x35)     \
    X(MbCharToAscii, 0x36)       \
    X(MbAsciiToChar, 0x37)       \
    X(Delete, 0x3A)              \
    X(Delete2, 0x3B)             \
    X(DefineLocal, 0x3C)         \
    X(CallFunction, 0x3D)        \
    X(Return, 0x3E)              \
    X(Modulo, 0x3F)              \
    X(NewObject, 0x40)           \
    X(DefineLocal2, 0x41)        \
    X(InitArray, 0x42)           \
    X(InitObject, 0x43)          \
    X(TypeOf, 0x44)              \
    X(TargetPath, 0x45)          \
    X(Enumerate, 0x46)           \
    X(Add2, 0x47)                \
    X(Less2, 0x48)               \
    X(Equals2, 0x49)             \
    X(ToNumber, 0x4A)            \
    X(ToString, 0x4B)            \
    X(PushDuplicate, 0x4C)       \
    X(StackSwap, 0x4D)           \
    X(GetMember, 0x4E)           \
    X(SetMember, 0x4F)           \
    X(Increment, 0x50)           \
    X(Decrement, 0x51)           \
    X(CallMethod, 0x52)          \
    X(NewMethod, 0x53)           \
    X(InstanceOf, 0x54)          \
    X(Enumerate2, 0x55)          \
    X(BitAnd, 0x60)              \
    X(BitOr, 0x61)               \
    X(BitXor, 0x62)              \
    X(BitLShift, 0x63)           \
    X(BitRShift, 0x64)           \
    X(BitURShift, 0x65)          \
    X(StrictEquals, 0x66)        \
    X(Greater, 0x67)             \
    X(StringGreater, 0x68)       \
    X(Extends, 0x69)             \
    X(GotoFrame, 0x81)           \
    X(GetUrl, 0x83)              \
    X(StoreRegister, 0x87)       \
    X(ConstantPool, 0x88)        \
    X(WaitForFrame, 0x8A)        \
    X(SetTarget, 0x8B)           \
    X(GotoLabel, 0x8C)           \
    X(WaitForFrame2, 0x8D)       \
    X(DefineFunction2, 0x8E)     \
    X(Try, 0x8F)                 \
    X(With, 0x94)                \
    X(Push, 0x96)                \
    X(Jump, 0x99)                \
    X(GetUrl2, 0x9A)             \
    X(DefineFunction, 0x9B)      \
    X(If, 0x9D)                  \
    X(Call, 0x9E)                \
    X(GotoFrame2, 0x9F)

enum class Avm1Op : uint8_t {
#define VELTRANE_AVM1_ENUM(name, code) name = code,
    VELTRANE_AVM1_ACTIONS(VELTRANE_AVM1_ENUM)
#undef VELTRANE_AVM1_ENUM
};

// The action's name, or "" for a code the list does not hold.
const char* Avm1OpName(uint8_t code);

// Values of a Push record, by their type byte.
struct Avm1Null {};
struct Avm1Undefined {};
struct Avm1Register {
    uint8_t index;
};
struct Avm1Constant {  // index into the constant pool: 8-bit form below 256, 16-bit above
    uint16_t index;
    bool wide = false;
};
struct Avm1Float {
    float value;
};
struct Avm1Int {
    int32_t value;
};
using Avm1PushValue =
    std::variant<std::string, Avm1Float, Avm1Null, Avm1Undefined, Avm1Register, bool, double, Avm1Int, Avm1Constant>;

// DefineFunction2 flags.
enum Avm1FunctionFlags : uint16_t {
    kPreloadThis = 0x0001,
    kSuppressThis = 0x0002,
    kPreloadArguments = 0x0004,
    kSuppressArguments = 0x0008,
    kPreloadSuper = 0x0010,
    kSuppressSuper = 0x0020,
    kPreloadRoot = 0x0040,
    kPreloadParent = 0x0080,
    kPreloadGlobal = 0x0100,
};

// Writes action records into one flat stream. Labels may be bound before or after the
// jumps that name them, also across the bodies of functions and blocks; Build resolves
// them and throws std::runtime_error for an unbound label or an offset out of range.
class Avm1Assembler {
public:
    using Label = int32_t;
    using Body = std::function<void(Avm1Assembler&)>;

    Label NewLabel();
    Avm1Assembler& Bind(Label label);

    // An action without payload (codes below 0x80), or any code with the payload given.
    Avm1Assembler& Op(Avm1Op op);
    Avm1Assembler& Raw(uint8_t code, const Bytes& payload);
    // Bytes written as they are: truncated or malformed records for robustness tests.
    Avm1Assembler& RawBytes(const Bytes& bytes);

    Avm1Assembler& Push(std::initializer_list<Avm1PushValue> values);
    Avm1Assembler& Push(const std::vector<Avm1PushValue>& values);
    Avm1Assembler& ConstantPool(const std::vector<std::string>& strings);
    Avm1Assembler& Jump(Label target);
    Avm1Assembler& If(Label target);
    Avm1Assembler& GotoFrame(uint16_t frame);
    Avm1Assembler& GetUrl(const std::string& url, const std::string& target);
    Avm1Assembler& GetUrl2(uint8_t flags);
    Avm1Assembler& StoreRegister(uint8_t index);
    Avm1Assembler& SetTarget(const std::string& target);
    Avm1Assembler& GotoLabel(const std::string& label);
    Avm1Assembler& WaitForFrame(uint16_t frame, uint8_t skipCount);
    Avm1Assembler& WaitForFrame2(uint8_t skipCount);
    Avm1Assembler& GotoFrame2(bool play, std::optional<uint16_t> sceneBias = std::nullopt);

    // Functions and blocks: the body is written by the callback into this same stream, and
    // its length goes into the record.
    Avm1Assembler& DefineFunction(const std::string& name, const std::vector<std::string>& params, const Body& body);
    Avm1Assembler& DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                                   const std::vector<std::pair<uint8_t, std::string>>& params, const Body& body);
    Avm1Assembler& With(const Body& body);
    // Catch into a named variable (a string) or a register (a number); no catch body when
    // catchBody is empty, no finally block when finallyBody is empty.
    Avm1Assembler& Try(const Body& tryBody, const std::variant<std::string, uint8_t>& catchTarget,
                       const Body& catchBody, const Body& finallyBody);

    // Common sequences.
    Avm1Assembler& Trace(const Avm1PushValue& value);  // push, Trace
    Avm1Assembler& SetVariable(const std::string& name, const Avm1PushValue& value);

    // The offset the next record starts at.
    size_t Position() const { return bytes_.size(); }
    // The records with labels resolved, without the closing End action (DoAction adds it).
    Bytes Build() const;
    // Build() followed by End.
    Bytes BuildWithEnd() const;

private:
    struct Fixup {
        size_t at;      // where the signed 16-bit offset goes
        size_t origin;  // the offset is relative to the end of its record
        Label label;
    };
    size_t BeginRecord(uint8_t code);
    void EndRecord(size_t start);
    void PatchU16(size_t at, size_t value, const char* what);
    void Str(const std::string& text);
    void U16(uint16_t value);
    size_t BodyLength(const Body& body);

    Bytes bytes_;
    std::vector<int64_t> labels_;  // -1 until bound
    std::vector<Fixup> fixups_;
};

}  // namespace Veltrane::Testing
