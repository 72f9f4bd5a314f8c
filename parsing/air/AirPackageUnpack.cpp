#include <algorithm>
#include <cctype>

#include "base/Log.h"
#include "os/StorageFiles.h"
#include "os/StorageRoots.h"
#include "parsing/air/AirPackage.h"

namespace Veltrane::Parsing {

namespace AirPackageUnpackDetail {

constexpr const char* MarkerName = ".veltrane-package";
constexpr const char* DescriptorFile = "META-INF/AIR/application.xml";
constexpr std::uint64_t MaxMarkerSize = 64;

bool IsFolderNameTrimByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string LoweredPath(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The byte range [start, end) an entry's local header and data take up; none
// when the local header cannot be read (extraction refuses such entries).
struct EntrySpan {
    std::uint64_t start;
    std::uint64_t end;
};

bool LocalSpan(AirPackage::Bytes package, const AirPackageEntry& entry, EntrySpan& span) {
    const std::uint64_t size = package.size();
    const std::uint64_t header = entry.LocalHeaderOffset;
    if (header > size || size - header < 30) return false;
    const std::uint64_t nameLength = package[header + 26] | (package[header + 27] << 8);
    const std::uint64_t extraLength = package[header + 28] | (package[header + 29] << 8);
    span.start = header;
    span.end = header + 30 + nameLength + extraLength + entry.CompressedSize;
    return true;
}

// True when two of the entries share bytes of the archive: a crafted package
// could otherwise expand one compressed stream many times over.
bool SpansOverlap(std::vector<EntrySpan>& spans) {
    std::sort(spans.begin(), spans.end(), [](const EntrySpan& a, const EntrySpan& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].start < spans[i - 1].end) return true;
    return false;
}

}  // namespace AirPackageUnpackDetail

bool AirPackage::IsPackagePath(const std::string& path) {
    const std::string normalized = NormalizePath(path);
    return EndsWithIgnoreCase(normalized, ".air") || EndsWithIgnoreCase(normalized, ".airi") ||
           EndsWithIgnoreCase(normalized, ".apk");
}

std::string AirPackage::PackageFolderName(std::string_view normalizedPath) {
    using AirPackageUnpackDetail::IsFolderNameTrimByte;
    const std::size_t slash = normalizedPath.rfind('/');
    std::string_view file = slash == std::string_view::npos ? normalizedPath : normalizedPath.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    std::string name(file);
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
    }
    std::size_t start = 0;
    std::size_t end = name.size();
    while (start < end && IsFolderNameTrimByte(name[start])) ++start;
    while (end > start && IsFolderNameTrimByte(name[end - 1])) --end;
    while (end > start && (name[end - 1] == '.' || name[end - 1] == ' ')) --end;
    name = name.substr(start, end - start);
    if (name.empty()) name = "AIR game";
    return name;
}

std::string AirPackage::Unpack(const std::string& path, std::string& error) {
    using namespace AirPackageUnpackDetail;
    error.clear();
    const std::string normalized = NormalizePath(path);

    if (EndsWithIgnoreCase(normalized, ".app") && Storage::DirectoryExists(normalized)) {
        const std::string appFolder = normalized + "/Contents/Resources";
        AirDescriptor descriptor;
        if (!AirDescriptor::ReadFromFolder(appFolder, descriptor)) return {};
        if (EndsWithIgnoreCase(descriptor.Content, ".swf")) return JoinPath(appFolder, descriptor.Content);
        error = WebPagesMessage;
        return {};
    }

    if (IsPackagePath(normalized)) {
        const std::optional<std::uint64_t> size = Storage::TryGetFileSize(normalized);
        const std::int64_t time = Storage::TryGetLastWriteTime(normalized).value_or(0);
        const std::optional<std::string> dataPath = Storage::TryGetPersistentDataPath();
        if (!size || !dataPath || dataPath->empty()) {
            error = CannotUnpackMessage;
            return {};
        }
        const std::string packageFolder =
            NormalizePath(*dataPath) + "/Veltrane/AIR Apps/" + PackageFolderName(normalized);
        const std::string stamp = std::to_string(static_cast<std::int64_t>(*size)) + " " + std::to_string(time);
        const std::string marker = JoinPath(packageFolder, MarkerName);

        std::vector<std::uint8_t> bytes;
        AirDescriptor descriptor;
        if (Storage::TryReadAllBytes(marker, bytes, MaxMarkerSize) &&
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == stamp &&
            AirDescriptor::ReadFromFolder(packageFolder, descriptor)) {
            const std::string main = JoinPath(packageFolder, descriptor.Content);
            if (Storage::FileExists(main)) return main;
        }

        if (*size > MaxPackageSize || !Storage::TryReadAllBytes(normalized, bytes, MaxPackageSize)) {
            error = CannotUnpackMessage;
            return {};
        }
        if (!HasDescriptor(bytes)) {
            error = NotAirGameMessage;
            return {};
        }
        std::string ignored;
        if (Storage::DirectoryExists(packageFolder)) Storage::TryDeleteDirectory(packageFolder, ignored);
        if (!UnpackTo(bytes, packageFolder, descriptor, error)) {
            Storage::TryDeleteDirectory(packageFolder, ignored);
            return {};
        }
        Storage::TryWriteAllBytes(marker, reinterpret_cast<const std::uint8_t*>(stamp.data()),
                                  static_cast<std::int64_t>(stamp.size()), ignored);
        return JoinPath(packageFolder, descriptor.Content);
    }

    if (EndsWithIgnoreCase(normalized, ".swf")) return {};
    const std::string parent = ParentPath(normalized);
    AirDescriptor descriptor;
    if (!AirDescriptor::ReadFromFolder(parent, descriptor)) return {};
    if (EndsWithIgnoreCase(descriptor.Content, ".swf")) return JoinPath(parent, descriptor.Content);
    error = WebPagesMessage;
    return {};
}

bool AirPackage::UnpackTo(Bytes package, const std::string& destination, AirDescriptor& descriptor,
                          std::string& error) {
    using namespace AirPackageUnpackDetail;
    if (!Inspect(package, descriptor, nullptr, error)) return false;
    std::vector<AirPackageEntry> entries;
    std::string prefix;
    if (!ReadCentralDirectory(package, entries) || !FindDescriptorPrefix(entries, prefix)) {
        error = CannotUnpackMessage;
        return false;
    }
    const std::string folder = NormalizePath(destination);

    auto relativeName = [&prefix](const AirPackageEntry& entry) -> std::string_view {
        if (!entry.Name.starts_with(prefix)) return {};
        const std::string_view relative = std::string_view(entry.Name).substr(prefix.size());
        if (relative.empty() || relative.back() == '/') return {};
        if (prefix.empty() && relative == "mimetype") return {};
        return relative;
    };

    // Entries that share archive bytes are refused before anything is written.
    std::vector<EntrySpan> spans;
    for (const AirPackageEntry& entry : entries) {
        EntrySpan span{};
        if (!relativeName(entry).empty() && LocalSpan(package, entry, span)) spans.push_back(span);
    }
    if (SpansOverlap(spans)) {
        error = CannotUnpackMessage;
        return false;
    }

    const std::uint64_t budget =
        std::min<std::uint64_t>(MaxUnpackedTotal, UnpackedAllowance + UnpackedPerPackageByte * package.size());
    std::uint64_t total = 0;
    std::vector<std::uint8_t> bytes;
    for (const AirPackageEntry& entry : entries) {
        const std::string_view relative = relativeName(entry);
        if (relative.empty()) continue;
        total += entry.UncompressedSize;
        if (!IsSafeRelativePath(relative) || (entry.Flags & 1) != 0 || total > budget ||
            !ExtractEntry(package, entry, bytes)) {
            error = CannotUnpackMessage;
            return false;
        }
        const std::string file = JoinPath(folder, relative);
        const std::string parent = file.substr(0, std::min(file.size(), file.rfind('/')));
        std::string storageError;
        const bool written =
            (parent.empty() || parent == file || Storage::TryCreateDirectory(parent, storageError)) &&
            Storage::TryWriteAllBytes(file, bytes.data(), static_cast<std::int64_t>(bytes.size()), storageError);
        if (!written) {
            Log::Write(LogLevel::Warning, "[Veltrane AIR] Could not write " + file + ": " + storageError);
            error = CannotWriteMessage;
            return false;
        }
    }

    if (!AirDescriptor::ReadFromFolder(folder, descriptor) ||
        !Storage::FileExists(JoinPath(folder, descriptor.Content))) {
        error = CannotUnpackMessage;
        return false;
    }
    Log::Write(LogLevel::Info,
               "[Veltrane AIR] Unpacked " + descriptor.Name + " (" + descriptor.Id + ") into " + folder);
    return true;
}

std::string AirPackage::FindAppRootForSwf(const std::string& swfPath) {
    using namespace AirPackageUnpackDetail;
    const std::string normalized = NormalizePath(swfPath);
    const std::string target = LoweredPath(normalized);
    std::string folder = ParentPath(normalized);
    for (int tries = 0; tries < 4 && !folder.empty(); ++tries) {
        AirDescriptor descriptor;
        if (Storage::FileExists(JoinPath(folder, DescriptorFile)) &&
            AirDescriptor::ReadFromFolder(folder, descriptor) &&
            LoweredPath(JoinPath(folder, descriptor.Content)) == target)
            return folder;
        folder = ParentPath(folder);
    }
    return {};
}

}  // namespace Veltrane::Parsing
