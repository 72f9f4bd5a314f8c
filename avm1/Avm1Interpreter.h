// Runs ActionScript 1/2 byte code for one context: action blocks and the
// bodies of script functions. Every read of the byte code is bounds-checked;
// the operand stack, call depth and native stack are capped, and a run can be
// given a budget of actions.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Value.h"

namespace Veltrane::Avm1 {

class Avm1Function;
class Avm1Object;

using Avm1Code = std::shared_ptr<const std::vector<uint8_t>>;

// A script exception (Throw) travelling through frames.
struct Avm1ThrownException {
    Avm1Value value;
};

// The operand stack: slots grow by doubling and are never given back during a
// run; slots above the count are kept undefined so the collector sees no stale
// references.
class Avm1OperandStack {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Avm1Value* begin() const { return items_.data(); }
    const Avm1Value* end() const { return items_.data() + count_; }
    Avm1Value& back() { return items_[count_ - 1]; }
    void push_back(const Avm1Value& value) {
        if (count_ == items_.size()) items_.resize(items_.empty() ? 64 : items_.size() * 2);
        items_[count_++] = value;
    }
    void pop_back() { items_[--count_] = Avm1Value(); }
    // Only ever shrinks.
    void resize(std::size_t count) {
        while (count_ > count) items_[--count_] = Avm1Value();
    }

private:
    std::vector<Avm1Value> items_;
    std::size_t count_ = 0;
};

class Avm1Interpreter final : public Avm1InterpreterHooks {
public:
    explicit Avm1Interpreter(Avm1Context* context);
    ~Avm1Interpreter() override;
    Avm1Interpreter(const Avm1Interpreter&) = delete;
    Avm1Interpreter& operator=(const Avm1Interpreter&) = delete;

    // Runs a whole block (frame actions, init actions, events). False when the
    // run stopped on an error or the interpreter is halted.
    bool ExecuteBlock(const Avm1Code& code, int32_t swfVersion, Avm1Object* thisObject = nullptr);

    void Halt(const std::string& message) override;
    bool InvokeGuarded(Avm1Function* function, int32_t memberId, const Avm1Value& thisValue,
                       const std::vector<Avm1Value>& arguments, Avm1Value& result) override;
    bool IsHalted() const { return halted; }
    const std::string& HaltMessage() const { return haltMessage; }

    // The action's name for messages; "" for a code without one.
    static const char* ActionName(uint8_t code);

    // Far below memory: 2^24 slots of 24 bytes.
    static constexpr int32_t MaxStackSlots = 1 << 24;
    // Nested Try/With bodies and frame calls run one native level deeper each.
    static constexpr int32_t MaxBlockNesting = 4096;

    // Actions left before every run stops (negative: no budget). For fuzzing
    // and tools; the script time-out applies besides.
    int64_t actionBudget = -1;
    // trace() output; the log when empty.
    std::function<void(const std::u16string&)> traceOutput;
    // Diagnostics as they were reported, newest last (kept for tests, capped).
    std::vector<std::string> reports;

    // The operand stack (bottom first).
    const Avm1OperandStack& Stack() const { return stack; }
    Avm1Object* Globals();

private:
    struct Frame;
    enum class Flow : uint8_t { Next, Stop, Return, Throw };

    Flow Run(Frame& frame, int32_t start, int32_t end);
    Flow RunNested(Frame& frame, int32_t start, int32_t end);
    Avm1Value CallFunction(Avm1Function* function, const Avm1Value& thisValue, const std::vector<Avm1Value>& args);
    Avm1Value CallScript(const std::shared_ptr<struct Avm1ScriptBody>& body, const Avm1Value& thisValue,
                         const std::vector<Avm1Value>& args);
    void SendUrlRequest(const std::u16string& url, const std::u16string& target, int32_t method, bool loadTarget,
                        bool loadVariables, bool fromGetUrl2);
    Flow ConstructAndPush(Avm1Function* function, const std::vector<Avm1Value>& args);
    Avm1Function* DefineFunction(Frame& frame, const uint8_t* payload, int32_t length, int32_t bodyStart,
                                 int32_t bodyLength, bool isFunction2);

    bool Push(const Avm1Value& value);
    Avm1Value Pop();
    Avm1Value& Top();
    std::vector<Avm1Value> PopArguments(double count);
    Avm1Value GetVariable(Frame& frame, const std::u16string& name);
    void SetVariable(Frame& frame, const std::u16string& name, const Avm1Value& value);
    void Report(const std::string& message);
    bool CheckTimeout();
    std::u16string DecodeText(const uint8_t* bytes, int32_t length, int32_t swfVersion);

    Avm1Context* context;
    Avm1InterpreterHooks* previousHooks;
    Avm1OperandStack stack;
    std::vector<Frame*> frames;
    Avm1Value globalRegisters[4];
    Avm1Object* ownGlobals = nullptr;
    Avm1ThrownException pendingThrow;
    uint32_t rootId = 0;
    int32_t callDepth = 0;
    int32_t nesting = 0;
    int32_t actionsSinceTimeoutCheck = 0;
    std::chrono::steady_clock::time_point runStart;
    bool halted = false;
    std::string haltMessage;
};

}  // namespace Veltrane::Avm1
