// The shell's open path: signature and length checks, the load into a new
// runtime, a few ticks of the frame loop and a conformance-style single step.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "core/shell/SWFPlayer.h"

namespace {

void QuietLog(Veltrane::LogLevel, const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Veltrane::Log::SetSink(QuietLog);
    Veltrane::Core::SWFPlayer player({"veltrane"}, [](const char*) { return std::optional<std::string>(); });
    player.Initialize();
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (player.OpenBytes(bytes, "file:///fuzz.swf", "fuzz.swf")) {
        player.Update(0.05);
        player.Update(0.05);
        player.Presentation();
    }
    return 0;
}
