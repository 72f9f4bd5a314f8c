// The per-movie ActionScript 1/2 context: versions, the interpreter seam and
// per-context state the object model reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/GcObject.h"

namespace Veltrane::Avm1 {

class Avm1Function;
class Avm1Object;
class Avm1RuntimeHost;
struct Avm1Value;

// What the object model needs of the interpreter: halting and the call guard
// that bounds recursion through getters, setters and watchers.
class Avm1InterpreterHooks {
public:
    virtual ~Avm1InterpreterHooks() = default;
    // Stops the running script; the message gets " AVM1 was halted." appended.
    virtual void Halt(const std::string& message) = 0;
    // Calls the function unless the per-member-id count is at its limit; true
    // when it ran (result set).
    virtual bool InvokeGuarded(Avm1Function* function, int32_t memberId, const Avm1Value& thisValue,
                               const std::vector<Avm1Value>& arguments, Avm1Value& result) = 0;
};

class Avm1Context final : public GcObject {
public:
    static Avm1Context* Create(int32_t rootSwfVersion);
    ~Avm1Context() override;
    void Trace(GcTracer& tracer) override;

    // The SWF version of the code now running: the interpreter's frame sets
    // cachedSwfVersion; without one the root movie's.
    int32_t CurrentSwfVersion() const noexcept { return cachedSwfVersion > 0 ? cachedSwfVersion : rootSwfVersion; }

    int32_t rootSwfVersion = 7;
    int32_t cachedSwfVersion = 0;
    // The player version emulated; rules with thresholds read it.
    int32_t playerVersion = 32;

    Avm1InterpreterHooks* interpreter = nullptr;
    // Sees stores to objects with notifyStores set.
    std::function<void(Avm1Object*, const std::u16string&, const Avm1Value&)> storeObserver;
    // The movie runtime, once it installs itself; null in unit tests.
    Avm1RuntimeHost* host = nullptr;

    // Halts through the interpreter when there is one, else records it.
    void HaltOnProtoLoop();
    std::string lastHaltMessage;

    // Made by GcNew only.
    Avm1Context() = default;

};

// The interpreter's call guard for contexts without an interpreter yet: one
// running call per member id below SWF 7, 65 from SWF 7.
class Avm1GuardedCalls final : public Avm1InterpreterHooks {
public:
    explicit Avm1GuardedCalls(Avm1Context* context) : context(context) {}
    void Halt(const std::string& message) override;
    bool InvokeGuarded(Avm1Function* function, int32_t memberId, const Avm1Value& thisValue,
                       const std::vector<Avm1Value>& arguments, Avm1Value& result) override;

    std::vector<std::string> halts;

private:
    Avm1Context* context;
    std::unordered_map<int32_t, int32_t> running;
};

}  // namespace Veltrane::Avm1
