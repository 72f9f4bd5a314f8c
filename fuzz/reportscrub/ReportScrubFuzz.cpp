// Crash report scrubbing (log lines may carry any text a movie traces) and the
// update manifest reader (bytes from the network).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/CrashReporter.h"
#include "platform/SelfUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool named = [] {
        Veltrane::CrashReporter::detail::SetScrubNames({"kestrel", "host-1", "a.b"});
        return true;
    }();
    (void)named;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string scrubbed = Veltrane::CrashReporter::Scrub(text);
    // Scrubbing twice changes nothing more than placeholders can hold.
    (void)Veltrane::CrashReporter::Scrub(scrubbed);
    (void)Veltrane::CrashReporter::JsonQuote(text);
    Veltrane::Platform::UpdateManifest manifest;
    std::string error;
    (void)Veltrane::Platform::ParseUpdateManifest(text, manifest, error);
    return 0;
}
