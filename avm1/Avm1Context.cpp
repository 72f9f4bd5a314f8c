#include "avm1/Avm1Context.h"

#include "avm1/Avm1Function.h"
#include "avm1/Avm1Value.h"
#include "base/GcHeap.h"

namespace Veltrane::Avm1 {

Avm1Context* Avm1Context::Create(int32_t rootSwfVersion) {
    Avm1Context* context = GcNew<Avm1Context>();
    context->rootSwfVersion = rootSwfVersion;
    return context;
}

Avm1Context::~Avm1Context() = default;

void Avm1Context::Trace(GcTracer&) {}

void Avm1Context::HaltOnProtoLoop() {
    const std::string message = "A property lookup looped through a __proto__ chain that leads back to itself.";
    if (interpreter != nullptr) {
        interpreter->Halt(message);
    } else {
        lastHaltMessage = message + " AVM1 was halted.";
    }
}

void Avm1GuardedCalls::Halt(const std::string& message) {
    halts.push_back(message + " AVM1 was halted.");
    context->lastHaltMessage = halts.back();
}

bool Avm1GuardedCalls::InvokeGuarded(Avm1Function* function, int32_t memberId, const Avm1Value& thisValue,
                                     const std::vector<Avm1Value>& arguments, Avm1Value& result) {
    const int32_t limit = context->CurrentSwfVersion() < 7 ? 1 : 65;
    int32_t& count = running[memberId];
    if (count >= limit) {
        result = Avm1Value();
        return false;
    }
    ++count;
    struct Restore {
        std::unordered_map<int32_t, int32_t>& table;
        int32_t id;
        ~Restore() {
            auto found = table.find(id);
            if (found != table.end() && --found->second <= 0) table.erase(found);
        }
    } restore{running, memberId};
    result = function->InvokeAsScriptFrame(context, thisValue, arguments);
    return true;
}

}  // namespace Veltrane::Avm1
