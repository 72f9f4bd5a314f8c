// The machine's font families: which face of which file to use for a list of
// family names and a bold/italic wish. Built once per process (on a background
// thread started by the shell, or by the first lookup) from the platform's
// font files and well-known faces, then published and never changed.
//
// Lock order: a caller holding the host outlines mutex may take the registry
// mutex; the registry never takes another font lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Veltrane::Platform {
struct SystemFontFace;
}

namespace Veltrane::Rendering {

// One face of one family.
struct SwfHostFontEntry {
    std::int32_t style = 0;  // 0 regular, 1 bold, 2 italic, 3 bold italic
    float ascent = 0.0f;     // usWinAscent / unitsPerEm
    float descent = 0.0f;    // usWinDescent / unitsPerEm, positive
    std::string path;
    std::uint64_t faceOffset = 0;  // byte offset of the face's table directory
};

// Case-insensitive name hashing shared by the registry and the outline caches.
struct SwfFontNameHash {
    std::size_t operator()(std::u16string_view name) const noexcept;
};
struct SwfFontNameEqual {
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
};
std::uint64_t IgnoreCaseHash(std::u16string_view name) noexcept;
bool IgnoreCaseEqual(std::u16string_view a, std::u16string_view b) noexcept;

// Family name to faces, families kept in the order they were created.
class SwfHostFontFamilyTable {
public:
    // Appends a copy of the entry, creating the family first when absent.
    void Add(const std::u16string& family, const SwfHostFontEntry& entry);
    const std::vector<SwfHostFontEntry>* Find(std::u16string_view family) const;
    const std::vector<std::pair<std::u16string, std::vector<SwfHostFontEntry>>>& Families() const { return families; }
    bool Empty() const { return families.empty(); }

private:
    std::vector<std::pair<std::u16string, std::vector<SwfHostFontEntry>>> families;
    std::unordered_map<std::u16string, std::size_t, SwfFontNameHash, SwfFontNameEqual> index;
};

class SwfHostFontRegistry {
public:
    static void StartBackgroundScan();
    static std::shared_ptr<const SwfHostFontFamilyTable> GetFamilies();

    static bool FindFace(const std::vector<std::u16string>& candidates, bool bold, bool italic, SwfHostFontEntry& out);
    static bool FindFaceMetrics(const std::vector<std::u16string>& candidates, bool bold, bool italic, float& ascent,
                                float& descent);
    // faceOffset is a byte offset for SwfOpenTypeFont::Load, never a face index.
    static bool FindFaceFile(const std::vector<std::u16string>& candidates, bool bold, bool italic, std::string& path,
                             std::uint64_t& faceOffset);
    static bool IsRegisteredFontFile(const std::string& path);
    static std::vector<std::u16string> ListFamilyNames();
    static std::optional<std::u16string> GetGenericFamily(std::u16string_view genericName);
    static std::optional<std::u16string> GetDefaultFamily();
    static bool IsRestrictedToRegisteredFonts();

    // The build and the choice on given inputs (the process-wide forms above
    // feed them the platform's lists).
    static std::shared_ptr<SwfHostFontFamilyTable> BuildFamilyTable(
        const std::vector<std::string>& files, const std::vector<Platform::SystemFontFace>& knownFaces);
    static bool FindFaceIn(const SwfHostFontFamilyTable& table, const std::vector<std::u16string>& candidates,
                           bool bold, bool italic, SwfHostFontEntry& out);
};

// File scanning: just enough of each font file to enter its faces.
namespace HostFontScan {

bool HasFontExtension(std::string_view path);
// Adds every usable face of the file; IOException / EndOfStreamException pass to the caller.
void AddFontFile(const std::string& path, SwfHostFontFamilyTable& table);
// Adds one face of a known-face record under the record's family name with the given style.
void AddKnownFace(const Platform::SystemFontFace& record, std::int32_t style, SwfHostFontFamilyTable& table);

}  // namespace HostFontScan

}  // namespace Veltrane::Rendering
