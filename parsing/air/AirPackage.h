// AIR applications: package (zip) reading, unpacking into a folder of their
// own, path rules and native-extension lookup. Failures are false or empty
// results, with an English text for the user where there is one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/air/AirDescriptor.h"

namespace Veltrane::Parsing {

// One central-directory header of a package, in archive order.
struct AirPackageEntry {
    std::string Name;  // backslashes turned into "/"
    std::uint32_t Flags = 0;
    std::uint32_t Method = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::uint32_t LocalHeaderOffset = 0;
};

class AirPackage {
public:
    using Bytes = std::span<const std::uint8_t>;

    // Archive reading (in memory).
    static bool ReadCentralDirectory(Bytes package, std::vector<AirPackageEntry>& entries);
    static bool FindDescriptorPrefix(const std::vector<AirPackageEntry>& entries, std::string& prefix);
    static bool HasDescriptor(Bytes package);
    static bool ExtractEntry(Bytes package, const AirPackageEntry& entry, std::vector<std::uint8_t>& out);
    static bool Inspect(Bytes package, AirDescriptor& descriptor, std::vector<std::uint8_t>* icon, std::string& error);
    static bool EndsWithIgnoreCase(std::string_view text, std::string_view lowerSuffix);

    // Path rules.
    static bool IsSafeRelativePath(std::string_view path);
    static std::string DecodePercentEscapes(std::string_view text);
    static std::string JoinPath(const std::string& folder, std::string_view relative);
    // Backslashes become "/", trailing "/" go while longer than one byte.
    static std::string NormalizePath(std::string_view path);
    // The part before the last "/"; empty when there is none or it is the first byte.
    static std::string ParentPath(std::string_view path);
    // The folder a package unpacks into, named from its file name.
    static std::string PackageFolderName(std::string_view normalizedPath);

    // Unpacking.
    static std::string Unpack(const std::string& path, std::string& error);
    static bool UnpackTo(Bytes package, const std::string& destination, AirDescriptor& descriptor, std::string& error);
    static std::string FindAppRootForSwf(const std::string& swfPath);
    static bool IsPackagePath(const std::string& path);

    // Native extensions and private folders.
    static std::vector<std::string> FindNativeExtensionLibraries(const std::string& appFolder);
    static std::string ResolveAppPath(const std::string& root, const std::string& name);

    static constexpr std::uint64_t MaxPackageSize = 2147483647;
    static constexpr std::uint32_t MaxDescriptorSize = 1048576;
    static constexpr std::uint32_t MaxIconSize = 4194304;
    // What unpacking may write in all: 4 GiB at most, and no more than a
    // fixed allowance plus a multiple of the package's own size.
    static constexpr std::uint64_t MaxUnpackedTotal = 4294967296ull;
    static constexpr std::uint64_t UnpackedAllowance = 256ull << 20;
    static constexpr std::uint64_t UnpackedPerPackageByte = 64;

    static constexpr const char* NotAirGameMessage = "That file is not an Adobe AIR game.";
    static constexpr const char* CannotUnpackMessage = "That AIR game could not be unpacked.";
    static constexpr const char* WebPagesMessage = "That AIR app is made of web pages, not a Flash movie.";
    static constexpr const char* CannotWriteMessage = "The AIR game's files could not be written.";
};

}  // namespace Veltrane::Parsing
