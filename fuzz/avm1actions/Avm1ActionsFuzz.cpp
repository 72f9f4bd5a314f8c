// Runs arbitrary action bytes through the interpreter: the first byte picks
// the SWF version and how the rest splits into a DoInitAction block and a
// DoAction block; the frame block runs for three frames, with an action
// budget so endless loops end. Halts and reported script errors are
// expected; a crash, a hang or a sanitizer report is a finding.
#include <cstdint>
#include <memory>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "base/GcHeap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane;
    using namespace Veltrane::Avm1;
    if (size < 2) return 0;
    const int32_t version = 4 + data[0] % 7;
    const uint8_t* code = data + 2;
    const size_t length = size - 2;
    const size_t split = data[1] % (length + 1);
    auto init = std::make_shared<const std::vector<uint8_t>>(code, code + split);
    auto frame = std::make_shared<const std::vector<uint8_t>>(code + split, code + length);
    {
        Avm1Context* context = Avm1Context::Create(version);
        GcHeap::Instance().Pin(context);
        context->warn = [](const char*, const std::string&) {};
        {
            Avm1Interpreter interpreter(context);
            interpreter.traceOutput = [](const std::u16string&) {};
            interpreter.actionBudget = 200000;
            interpreter.ExecuteBlock(init, version);
            for (int i = 0; i < 3; ++i) interpreter.ExecuteBlock(frame, version);
        }
        GcHeap::Instance().Unpin(context);
    }
    GcHeap::Instance().CollectNow(false);
    return 0;
}
