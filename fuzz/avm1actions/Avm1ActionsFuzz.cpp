// Runs arbitrary action bytes through the interpreter: the first byte picks
// the SWF version and how the rest splits into a DoInitAction block and a
// DoAction block. The blocks run on a small display list (a root with three
// frames, the second holding the init block as frame actions, a clip "a"
// with a label and a clip "b" inside it), so paths, timeline actions, frame
// calls and clip actions meet real clips; the frame block runs for three
// frames, with an action budget so endless loops end. Halts and reported
// script errors are expected; a crash, a hang or a sanitizer report is a
// finding.
#include <cstdint>
#include <memory>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "tags/SwfTimeline.h"

namespace {

using namespace Veltrane;

std::shared_ptr<Tags::SwfTimeline> Timeline(int frames, const char16_t* label,
                                            const std::shared_ptr<std::vector<uint8_t>>& actions) {
    auto timeline = std::make_shared<Tags::SwfTimeline>();
    for (int i = 0; i < frames; ++i) timeline->Frames.push_back(std::make_shared<Tags::SwfFrame>());
    timeline->DeclaredFrameCount = frames;
    if (label != nullptr) timeline->AddFrameLabel(label, 1);
    if (actions) timeline->Frames[1]->Actions.push_back(actions);
    return timeline;
}

Display::MovieClip* Clip(int frames, const char16_t* name, const char16_t* label,
                         const std::shared_ptr<std::vector<uint8_t>>& actions = nullptr) {
    auto* clip = GcNew<Display::MovieClip>(nullptr, Timeline(frames, label, actions));
    if (name != nullptr) clip->SetNameString(name);
    return clip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Avm1;
    if (size < 2) return 0;
    const int32_t version = 4 + data[0] % 7;
    const uint8_t* code = data + 2;
    const size_t length = size - 2;
    const size_t split = data[1] % (length + 1);
    auto initBytes = std::make_shared<std::vector<uint8_t>>(code, code + split);
    auto init = std::shared_ptr<const std::vector<uint8_t>>(initBytes);
    auto frame = std::make_shared<const std::vector<uint8_t>>(code + split, code + length);
    {
        Display::MovieClip* root = Clip(3, nullptr, u"end", initBytes);
        GcHeap::Instance().Pin(root);
        Display::MovieClip* a = Clip(3, u"a", u"intro");
        root->PlaceChildAtDepth(a, 1);
        a->PlaceChildAtDepth(Clip(1, u"b", nullptr), 1);
        Avm1Context* context = Avm1Context::Create(version, root);
        GcHeap::Instance().Pin(context);
        context->warn = [](const char*, const std::string&) {};
        {
            Avm1Interpreter interpreter(context);
            interpreter.traceOutput = [](const std::u16string&) {};
            interpreter.actionBudget = 200000;
            interpreter.ExecuteBlock(init, version, nullptr, root);
            for (int i = 0; i < 3; ++i) interpreter.ExecuteBlock(frame, version, nullptr, root);
        }
        GcHeap::Instance().Unpin(context);
        GcHeap::Instance().Unpin(root);
    }
    GcHeap::Instance().CollectNow(false);
    return 0;
}
