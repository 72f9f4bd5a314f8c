// An action buffer decoded once per position: each record knows its code,
// payload span and successor, Push records carry their values ready made
// (strings interned and pinned for the life of the decoded code), and
// ConstantPool records their pool. Records never move once made, so a run
// may keep a reference to one while nested runs decode further records.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1MemberCache.h"
#include "avm1/Avm1Value.h"

namespace Veltrane::Avm1 {

using Avm1Code = std::shared_ptr<const std::vector<uint8_t>>;
// A decoded constant pool; its strings stay pinned while anything holds it
// (frames, functions and the interpreter's current pool outlive the code).
struct Avm1ConstantPool {
    Avm1ConstantPool() = default;
    Avm1ConstantPool(const Avm1ConstantPool&) = delete;
    Avm1ConstantPool& operator=(const Avm1ConstantPool&) = delete;
    ~Avm1ConstantPool();
    std::vector<Avm1Value> values;
    // Why the payload made no pool (the warning); empty for a good one.
    std::string fault;
};
using Avm1PoolValues = std::shared_ptr<const Avm1ConstantPool>;

namespace Avm1DecodedDetail {

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// Length of a zero-terminated string inside [p, p + available); -1 without terminator.
inline int32_t TerminatedLength(const uint8_t* p, int32_t available) {
    const void* zero = available > 0 ? std::memchr(p, 0, static_cast<std::size_t>(available)) : nullptr;
    return zero == nullptr ? -1 : static_cast<int32_t>(static_cast<const uint8_t*>(zero) - p);
}

}  // namespace Avm1DecodedDetail

enum class Avm1PushKind : uint8_t { Literal = 0, Register = 1, Constant = 2 };

struct Avm1PushItem {
    Avm1PushKind kind = Avm1PushKind::Literal;
    uint16_t index = 0;
    Avm1Value value;
};

// Why a record cannot run as written.
enum class Avm1RecordFault : uint8_t {
    None = 0,
    PastEnd,          // the record's length runs past the buffer
    PushTruncated,    // a Push value is cut off (faultDetail names its type)
    PushUnknownType,  // a Push value has an unknown type byte (faultDetail)
};

// The common actions the run loop's fast loop handles itself; Slow for
// every other code.
enum class Avm1FastHandler : uint8_t {
    Slow = 0,
    Push,
    Add2,
    Less2,
    IncrementOrDecrement,
    If,
    Jump,
    StoreRegister,
    Pop,
    Not,
    Arithmetic,
    GetMember,
    SetMember,
    Return,
    // End (code 0), and a record whose length runs past the buffer.
    End,
    CallFunction,
    // Push records of common shapes, chosen at decode time: one register
    // (`operand` holds its index), one register then Increment/Decrement,
    // and two numbers or registers then the arithmetic or compare after it.
    // Each runs both records as one step when both are numbers and falls
    // back to the plain Push otherwise.
    PushRegister,
    PushRegisterStep,
    PushPairAdd,
    PushPairSubtract,
    PushPairMultiply,
    PushPairLess,
    // Not then If: the branch taken on false.
    NotIf,
    // StoreRegister then Pop.
    StoreRegisterPop,
    // A push whose last two values are a register and a string (literal or
    // constant), then GetMember: a plain object's own member read through
    // the GetMember record's cache is pushed in place of both.
    PushGetMember,
    // A push whose last two values are a literal count and a name, then
    // CallFunction: the call takes both from the record, not the stack.
    PushCallFunction,
    CallMethod,
    PastEnd,
};

constexpr Avm1FastHandler Avm1FastHandlerOf(uint8_t op) {
    switch (op) {
    case 0x96: return Avm1FastHandler::Push;
    case 0x47: return Avm1FastHandler::Add2;
    case 0x48: return Avm1FastHandler::Less2;
    case 0x50:
    case 0x51: return Avm1FastHandler::IncrementOrDecrement;
    case 0x9D: return Avm1FastHandler::If;
    case 0x99: return Avm1FastHandler::Jump;
    case 0x87: return Avm1FastHandler::StoreRegister;
    case 0x17: return Avm1FastHandler::Pop;
    case 0x12: return Avm1FastHandler::Not;
    case 0x0A:
    case 0x0B:
    case 0x0C: return Avm1FastHandler::Arithmetic;
    case 0x4E: return Avm1FastHandler::GetMember;
    case 0x4F: return Avm1FastHandler::SetMember;
    case 0x3E: return Avm1FastHandler::Return;
    case 0x00: return Avm1FastHandler::End;
    case 0x3D: return Avm1FastHandler::CallFunction;
    case 0x52: return Avm1FastHandler::CallMethod;
    default: return Avm1FastHandler::Slow;
    }
}

struct Avm1DecodedAction {
    uint8_t op = 0;
    Avm1RecordFault fault = Avm1RecordFault::None;
    uint8_t faultDetail = 0;
    // The fast loop's handler of `op`.
    Avm1FastHandler fastHandler = Avm1FastHandler::Slow;
    uint16_t length = 0;
    int32_t position = 0;
    int32_t payload = 0;
    int32_t next = 0;
    // Push: items [pushBegin, pushEnd) of the decoded code.
    int32_t pushBegin = 0;
    int32_t pushEnd = 0;
    // Jump/If: the signed offset; ConstantPool: the pool's index.
    int32_t operand = 0;
    // Member reads and stores, method calls and variable sites: the record's
    // inline cache (made on first use) and, for variables, the scope index
    // and scope count the cached lookup was found with.
    Avm1Object::MemberCache* cache = nullptr;
    // The record at `next`, linked by the run loop once it went there.
    Avm1DecodedAction* nextAction = nullptr;
    // Jump/If: the record at the branch target, linked the same way.
    Avm1DecodedAction* branchAction = nullptr;
    int32_t siteScope = -1;
    int32_t siteDepth = 0;
    int32_t siteMisses = 0;
};

class Avm1DecodedCode;

// Every decoded code alive, so that the interpreter traces their caches.
struct Avm1DecodedRegistry {
    std::vector<Avm1DecodedCode*> live;
};

class Avm1DecodedCode {
public:
    Avm1DecodedCode(Avm1Code code, int32_t swfVersion, std::shared_ptr<Avm1DecodedRegistry> registry = nullptr);
    ~Avm1DecodedCode();
    Avm1DecodedCode(const Avm1DecodedCode&) = delete;
    Avm1DecodedCode& operator=(const Avm1DecodedCode&) = delete;

    // The record at a position inside the buffer (decoded on first use).
    // The record at each position, null where none is decoded yet; the table
    // keeps its place for the life of the decoded code.
    Avm1DecodedAction* const* Index() const { return index_.data(); }
    [[gnu::always_inline]] Avm1DecodedAction& At(int32_t position) {
        Avm1DecodedAction* action = index_[static_cast<std::size_t>(position)];
        return action != nullptr ? *action : Decode(position);
    }
    // The record's inline cache, made on first use.
    Avm1Object::MemberCache* CacheFor(Avm1DecodedAction& action);
    void TraceCaches(GcTracer& tracer);
    const Avm1PushItem& PushItem(int32_t index) const { return pushes_[static_cast<std::size_t>(index)]; }
    const Avm1PushItem* PushItems() const { return pushes_.data(); }
    const Avm1PoolValues& Pool(int32_t index) const { return pools_[static_cast<std::size_t>(index)]; }
    int32_t Size() const { return static_cast<int32_t>(code_->size()); }
    const uint8_t* Bytes() const { return code_->data(); }
    const Avm1Code& Code() const { return code_; }
    int32_t SwfVersion() const { return swfVersion_; }
    int32_t RecordCount() const { return static_cast<int32_t>(actions_.size()); }

    // Text of code bytes by the version's rules (Latin-1 below SWF 6, UTF-8 from 6).
    std::u16string DecodeText(const uint8_t* bytes, int32_t length) const;
    // A string value interned in this decoded code (pinned while it lives).
    Avm1Value Intern(std::u16string text);

    static const char* PushTypeName(uint8_t type);

private:
    Avm1DecodedAction& Decode(int32_t position);
    void Decode(Avm1DecodedAction& action);
    void DecodePush(Avm1DecodedAction& action);
    void DecodePool(Avm1DecodedAction& action);
    // The fused or specialised handler of a record, from the code after it.
    void ChooseFastHandler(Avm1DecodedAction& action);
    Avm1FastHandler FusedHandler(const Avm1DecodedAction& action) const;

    Avm1Code code_;
    int32_t swfVersion_;
    std::shared_ptr<Avm1DecodedRegistry> registry_;
    std::vector<Avm1DecodedAction*> index_;  // the record at each position, null when not decoded
    std::deque<Avm1DecodedAction> actions_;
    std::vector<Avm1PushItem> pushes_;
    std::vector<Avm1PoolValues> pools_;
    std::vector<GcObject*> pinned_;
    std::vector<std::unique_ptr<Avm1Object::MemberCache>> caches_;
};

}  // namespace Veltrane::Avm1
