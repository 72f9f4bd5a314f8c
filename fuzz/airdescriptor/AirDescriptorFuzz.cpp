// The application-descriptor reader on arbitrary text: whatever it accepts
// as the main file or icon must be safe to join under a folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parsing/air/AirDescriptor.h"
#include "parsing/air/AirPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Parsing;
    if (size > (1 << 20)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    AirDescriptor descriptor;
    const bool ok = AirDescriptor::Parse(text, descriptor);
    if (ok != !descriptor.Content.empty()) __builtin_trap();
    if (ok && !AirPackage::IsSafeRelativePath(descriptor.Content)) __builtin_trap();
    if (!descriptor.Icon.empty() && !AirPackage::IsSafeRelativePath(descriptor.Icon)) __builtin_trap();
    if (descriptor.Content.find("..") != std::string::npos &&
        (descriptor.Content == ".." || descriptor.Content.starts_with("../") || descriptor.Content.ends_with("/..") ||
         descriptor.Content.find("/../") != std::string::npos))
        __builtin_trap();
    // Every field comes from the text: none can be longer than it.
    if (descriptor.Id.size() > size || descriptor.Name.size() > size || descriptor.Icon.size() > size * 4)
        __builtin_trap();
    const std::string decoded = AirPackage::DecodePercentEscapes(text);
    if (decoded.size() > size) __builtin_trap();
    AirPackage::IsSafeRelativePath(text);
    return 0;
}
