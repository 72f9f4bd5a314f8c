#include <algorithm>

#include "parsing/ZlibInflate.h"
#include "parsing/air/AirPackage.h"

namespace Veltrane::Parsing {

namespace AirPackageArchiveDetail {

constexpr std::uint32_t EndSignature = 0x06054B50;
constexpr std::uint32_t CentralSignature = 0x02014B50;
constexpr std::uint32_t LocalSignature = 0x04034B50;
constexpr std::uint64_t EndRecordSize = 22;
constexpr std::uint64_t CentralHeaderSize = 46;
constexpr std::uint64_t LocalHeaderSize = 30;
constexpr std::uint64_t MaxCommentSearch = 65557;  // end record plus the longest comment
constexpr std::uint64_t MaxArchiveSize = 2147483648ull;
constexpr std::string_view DescriptorPath = "META-INF/AIR/application.xml";

// Fields that would lie past the end read as 0.
std::uint32_t ReadU16(AirPackage::Bytes bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return 0;
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t ReadU32(AirPackage::Bytes bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return 0;
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace AirPackageArchiveDetail

bool AirPackage::ReadCentralDirectory(Bytes package, std::vector<AirPackageEntry>& entries) {
    using namespace AirPackageArchiveDetail;
    entries.clear();
    const std::uint64_t size = package.size();
    if (size < EndRecordSize || size >= MaxArchiveSize) return false;

    std::uint64_t end = size - EndRecordSize;
    if (ReadU32(package, end) != EndSignature) {
        bool found = false;
        const std::uint64_t lowest = size > MaxCommentSearch ? size - MaxCommentSearch : 0;
        for (std::uint64_t at = end; at-- > lowest;) {
            if (ReadU32(package, at) == EndSignature) {
                end = at;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }

    const std::uint32_t count = ReadU16(package, end + 10);
    const std::uint64_t directory = ReadU32(package, end + 16);
    if (count == 0xFFFF || directory >= size) return false;

    entries.reserve(count);
    std::uint64_t at = directory;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at > size || size - at < CentralHeaderSize) return false;
        if (ReadU32(package, at) != CentralSignature) return false;
        const std::uint32_t nameLength = ReadU16(package, at + 28);
        const std::uint32_t extraLength = ReadU16(package, at + 30);
        const std::uint32_t commentLength = ReadU16(package, at + 32);
        if (size - at - CentralHeaderSize < nameLength) return false;
        AirPackageEntry entry;
        entry.Flags = ReadU16(package, at + 8);
        entry.Method = ReadU16(package, at + 10);
        entry.CompressedSize = ReadU32(package, at + 20);
        entry.UncompressedSize = ReadU32(package, at + 24);
        entry.LocalHeaderOffset = ReadU32(package, at + 42);
        const auto* name = reinterpret_cast<const char*>(package.data() + at + CentralHeaderSize);
        entry.Name.assign(name, nameLength);
        std::replace(entry.Name.begin(), entry.Name.end(), '\\', '/');
        entries.push_back(std::move(entry));
        at += CentralHeaderSize + nameLength + extraLength + commentLength;
    }
    return true;
}

bool AirPackage::FindDescriptorPrefix(const std::vector<AirPackageEntry>& entries, std::string& prefix) {
    using AirPackageArchiveDetail::DescriptorPath;
    for (const AirPackageEntry& entry : entries) {
        if (entry.Name == DescriptorPath) {
            prefix.clear();
            return true;
        }
    }
    for (const AirPackageEntry& entry : entries) {
        if (entry.Name.size() == 7 + DescriptorPath.size() && entry.Name.starts_with("assets/") &&
            entry.Name.ends_with(DescriptorPath)) {
            prefix = "assets/";
            return true;
        }
    }
    return false;
}

bool AirPackage::HasDescriptor(Bytes package) {
    std::vector<AirPackageEntry> entries;
    std::string prefix;
    return ReadCentralDirectory(package, entries) && FindDescriptorPrefix(entries, prefix);
}

bool AirPackage::ExtractEntry(Bytes package, const AirPackageEntry& entry, std::vector<std::uint8_t>& out) {
    using namespace AirPackageArchiveDetail;
    out.clear();
    const std::uint64_t size = package.size();
    // Archives of 2 GiB and more are never read, so offsets below fit 32 bits.
    if (size >= MaxArchiveSize) return false;
    const std::uint64_t header = entry.LocalHeaderOffset;
    if (header > size || size - header < LocalHeaderSize) return false;
    if (ReadU32(package, header) != LocalSignature) return false;
    const std::uint64_t dataStart =
        header + LocalHeaderSize + ReadU16(package, header + 26) + ReadU16(package, header + 28);
    if (dataStart > size || size - dataStart < entry.CompressedSize) return false;

    if (entry.Method == 8) {
        if (entry.UncompressedSize >= MaxArchiveSize) return false;
        const auto expected = static_cast<std::int32_t>(entry.UncompressedSize);
        // An entry declared empty gets a limit of one byte, so that a stream
        // producing anything is caught at once instead of inflated whole.
        const std::int32_t limit = expected > 0 ? expected : 1;
        InflateResult result = InflateResult::Corrupt;
        out = ZlibInflate::Inflate(package.data(), static_cast<std::int32_t>(dataStart),
                                   static_cast<std::int32_t>(entry.CompressedSize), expected, limit, result);
        if (result != InflateResult::Ok && result != InflateResult::Limit) return false;
        return out.size() == entry.UncompressedSize;
    }
    if (entry.Method == 0) {
        if (entry.CompressedSize != entry.UncompressedSize) return false;
        out.assign(package.begin() + static_cast<std::ptrdiff_t>(dataStart),
                   package.begin() + static_cast<std::ptrdiff_t>(dataStart + entry.CompressedSize));
        return true;
    }
    return false;
}

bool AirPackage::Inspect(Bytes package, AirDescriptor& descriptor, std::vector<std::uint8_t>* icon,
                         std::string& error) {
    using AirPackageArchiveDetail::DescriptorPath;
    error.clear();
    if (icon != nullptr) icon->clear();
    std::vector<AirPackageEntry> entries;
    std::string prefix;
    if (!ReadCentralDirectory(package, entries) || !FindDescriptorPrefix(entries, prefix)) {
        error = NotAirGameMessage;
        return false;
    }
    const std::string descriptorName = prefix + std::string(DescriptorPath);
    const AirPackageEntry* descriptorEntry = nullptr;
    for (const AirPackageEntry& entry : entries)
        if (entry.Name == descriptorName) descriptorEntry = &entry;
    std::vector<std::uint8_t> bytes;
    if (descriptorEntry == nullptr || descriptorEntry->UncompressedSize > MaxDescriptorSize ||
        !ExtractEntry(package, *descriptorEntry, bytes)) {
        error = CannotUnpackMessage;
        return false;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!AirDescriptor::Parse(text, descriptor)) {
        error = CannotUnpackMessage;
        return false;
    }
    if (!EndsWithIgnoreCase(descriptor.Content, ".swf")) {
        error = WebPagesMessage;
        return false;
    }
    if (icon != nullptr && !descriptor.Icon.empty()) {
        const std::string iconName = prefix + descriptor.Icon;
        for (const AirPackageEntry& entry : entries) {
            if (entry.Name != iconName || entry.UncompressedSize > MaxIconSize) continue;
            if (!ExtractEntry(package, entry, *icon)) icon->clear();
        }
    }
    return true;
}

}  // namespace Veltrane::Parsing
