// AIR package (zip) reading of arbitrary bytes, all in memory: the central
// directory, the descriptor prefix, every entry's extraction and inspection.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "parsing/air/AirPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Parsing;
    if (size > (1 << 20)) return 0;
    const std::span<const std::uint8_t> package(data, size);
    std::vector<AirPackageEntry> entries;
    const bool read = AirPackage::ReadCentralDirectory(package, entries);
    if (entries.size() > size / 46 + 1) __builtin_trap();
    std::string prefix;
    const bool found = AirPackage::FindDescriptorPrefix(entries, prefix);
    if (found && !prefix.empty() && prefix != "assets/") __builtin_trap();
    if (AirPackage::HasDescriptor(package) != (read && found)) __builtin_trap();
    std::size_t produced = 0;
    for (const AirPackageEntry& entry : entries) {
        std::vector<std::uint8_t> out;
        const bool ok = AirPackage::ExtractEntry(package, entry, out);
        if (ok && out.size() != entry.UncompressedSize) __builtin_trap();
        // Never more than declared (a declared 0 may show the one byte that proved it wrong).
        if (out.size() > (entry.UncompressedSize > 0 ? entry.UncompressedSize : 1)) __builtin_trap();
        produced += out.size();
        if (produced > (64u << 20)) break;
    }
    AirDescriptor descriptor;
    std::string error;
    std::vector<std::uint8_t> icon;
    const bool inspected = AirPackage::Inspect(package, descriptor, &icon, error);
    if (inspected != error.empty()) __builtin_trap();
    if (inspected && !AirPackage::EndsWithIgnoreCase(descriptor.Content, ".swf")) __builtin_trap();
    if (icon.size() > AirPackage::MaxIconSize) __builtin_trap();
    return 0;
}
