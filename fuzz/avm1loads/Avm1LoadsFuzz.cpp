// Arbitrary bytes as the answer to a script's load: placed into a clip of a
// fixed ActionScript 1/2 movie (as a movie or an image), played for three
// frames with an action budget and unloaded again; the same bytes as the
// text of a loadVariables answer. Load failures and script errors are
// expected; a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1MovieLoadQueue.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"

namespace {

using namespace Veltrane;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// FWS 8, 550 x 400, 24 fps, one empty frame.
std::vector<std::uint8_t> MainMovie() {
    std::vector<std::uint8_t> body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00};
    Put16(body, 24 << 8);
    Put16(body, 1);
    Put16(body, 1 << 6);  // ShowFrame
    Put16(body, 0);       // End
    std::vector<std::uint8_t> file = {'F', 'W', 'S', 8};
    const auto length = static_cast<std::uint32_t>(body.size() + 8);
    Put16(file, length & 0xFFFF);
    Put16(file, length >> 16);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Core::SwfRuntime* runtime = [] {
        Avm1::Avm1ScriptMachineHost::Install();
        auto sink = std::make_shared<Core::SwfDiagnostics>();
        sink->SetLevel(0);
        Core::SwfRuntime* made = Core::SwfRuntime::Create(sink);
        GcHeap::Instance().Pin(made);
        made->movieUrl = u"file:///fuzz/main.swf";
        made->fixedStepMode = true;
        return made;
    }();
    static const std::vector<std::uint8_t> main = MainMovie();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(data, data + size);
    try {
        runtime->Load(main, Core::SwfQuality::Low, false, false);
        auto* host = dynamic_cast<Avm1::Avm1ScriptMachineHost*>(runtime->scriptMachines.get());
        Display::MovieClip* holder = runtime->CreateEmptyMovieClip(runtime->rootClip, u"holder", 1);
        if (host != nullptr && host->Context() != nullptr && holder != nullptr) {
            Avm1::Avm1Context* context = host->Context();
            if (host->Interpreter() != nullptr) host->Interpreter()->actionBudget = 200000;
            context->loadMovieIntoClip(holder, bytes, u"fuzz.bin");
            for (int i = 0; i < 3; ++i) runtime->Update(1.0f / 24.0f);
            context->unloadClipMovie(holder);
            Avm1::Avm1MovieLoadQueue::DecodeVariables(context->WrapDisplayObject(holder),
                                                      context->DecodeLoadedText(bytes), context);
        }
    } catch (const Exception&) {}
    runtime->Unload();
    GcHeap::Instance().CollectNow(false);
    return 0;
}
