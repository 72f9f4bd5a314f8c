#include "rendering/fonts/SwfHostFontRegistry.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/Char.h"
#include "base/LoadTiming.h"
#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"
#include "platform/Log.h"
#include "platform/SystemFonts.h"

namespace Veltrane::Rendering {

namespace {

// The FNV offset basis with one decimal digit dropped, as the registry has
// always hashed; kept so that bucket order stays as it was.
constexpr std::uint64_t RegistryHashSeed = 0x14650fb0739d0383ull;
constexpr std::uint64_t RegistryHashPrime = 0x100000001b3ull;

char16_t RegistryUpper(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 32);
    if (unit > 127) return Types::SwfCaseMapping::ToUpper(unit);
    return unit;
}

struct RegistryState {
    std::recursive_mutex mutex;
    std::shared_ptr<const SwfHostFontFamilyTable> published;
    std::vector<std::string> registeredFiles;
};

RegistryState& Registry() {
    static RegistryState* state = new RegistryState();
    return *state;
}

std::u16string TrimWhiteSpace(std::u16string_view name) {
    std::size_t first = 0, last = name.size();
    while (first < last && Char::IsWhiteSpace(name[first])) ++first;
    while (last > first && Char::IsWhiteSpace(name[last - 1])) --last;
    return std::u16string(name.substr(first, last - first));
}

bool IsPureAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::uint64_t IgnoreCaseHash(std::u16string_view name) noexcept {
    std::uint64_t hash = RegistryHashSeed;
    for (char16_t unit : name) hash = (hash ^ RegistryUpper(unit)) * RegistryHashPrime;
    return hash;
}

bool IgnoreCaseEqual(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (RegistryUpper(a[i]) != RegistryUpper(b[i])) return false;
    }
    return true;
}

std::size_t SwfFontNameHash::operator()(std::u16string_view name) const noexcept {
    return static_cast<std::size_t>(IgnoreCaseHash(name));
}

bool SwfFontNameEqual::operator()(std::u16string_view a, std::u16string_view b) const noexcept {
    return IgnoreCaseEqual(a, b);
}

void SwfHostFontFamilyTable::Add(const std::u16string& family, const SwfHostFontEntry& entry) {
    auto it = index.find(family);
    if (it == index.end()) {
        index.emplace(family, families.size());
        families.emplace_back(family, std::vector<SwfHostFontEntry>{entry});
        return;
    }
    families[it->second].second.push_back(entry);
}

const std::vector<SwfHostFontEntry>* SwfHostFontFamilyTable::Find(std::u16string_view family) const {
    auto it = index.find(std::u16string(family));
    return it == index.end() ? nullptr : &families[it->second].second;
}

std::shared_ptr<SwfHostFontFamilyTable> SwfHostFontRegistry::BuildFamilyTable(
    const std::vector<std::string>& files, const std::vector<Platform::SystemFontFace>& knownFaces) {
    auto table = std::make_shared<SwfHostFontFamilyTable>();
    for (const std::string& file : files) {
        try {
            HostFontScan::AddFontFile(file, *table);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            // A file that cannot be read is left out; its families are simply not found.
        }
    }
    // Known faces grouped by family (byte-exact names) in order of first mention.
    std::vector<std::string> familyOrder;
    for (const auto& face : knownFaces) {
        bool seen = false;
        for (const auto& name : familyOrder) seen = seen || name == face.family;
        if (!seen) familyOrder.push_back(face.family);
    }
    for (const std::string& family : familyOrder) {
        for (bool italic : {false, true}) {
            const Platform::SystemFontFace* regular = nullptr;
            const Platform::SystemFontFace* bold = nullptr;
            for (const auto& face : knownFaces) {
                if (face.family != family || face.italic != italic) continue;
                if (!regular || std::abs(face.weight - 400) < std::abs(regular->weight - 400)) regular = &face;
                if (face.weight >= 600 && (!bold || std::abs(face.weight - 700) < std::abs(bold->weight - 700)))
                    bold = &face;
            }
            try {
                if (regular && regular != bold) HostFontScan::AddKnownFace(*regular, italic ? 2 : 0, *table);
                if (bold) HostFontScan::AddKnownFace(*bold, italic ? 3 : 1, *table);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                if (italic) break;
            }
        }
    }
    return table;
}

std::shared_ptr<const SwfHostFontFamilyTable> SwfHostFontRegistry::GetFamilies() {
    RegistryState& state = Registry();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (state.published) return state.published;
    std::int64_t mark = Core::LoadTimingNow();
    std::vector<std::string> files = Platform::ListSystemFontFiles();
    std::vector<Platform::SystemFontFace> known = Platform::ListSystemFontFaces();
    auto table = BuildFamilyTable(files, known);
    if (table->Empty())
        Log::Warning(
            "No host fonts were found (fontconfig lists none that can be read); device text uses the "
            "built-in face.");
    state.published = table;
    Core::LogLoadTiming(mark, "host font families");
    return state.published;
}

void SwfHostFontRegistry::StartBackgroundScan() {
    try {
        std::thread([] {
            try {
                (void)GetFamilies();
            } catch (...) {
                // The next lookup builds the table.
            }
        }).detach();
    } catch (...) {}
}

bool SwfHostFontRegistry::FindFaceIn(const SwfHostFontFamilyTable& table, const std::vector<std::u16string>& candidates,
                                     bool bold, bool italic, SwfHostFontEntry& out) {
    out = SwfHostFontEntry{};
    std::int32_t wanted = (bold ? 1 : 0) + (italic ? 2 : 0);
    for (const std::u16string& candidate : candidates) {
        std::u16string name = TrimWhiteSpace(candidate);
        if (name.empty()) continue;
        const std::vector<SwfHostFontEntry>* faces = table.Find(name);
        if (!faces) continue;
        const SwfHostFontEntry* best = nullptr;
        std::int32_t bestScore = 0;
        for (const SwfHostFontEntry& entry : *faces) {
            std::int32_t score = entry.style == wanted ? 0 : (entry.style == 0 ? 1 : entry.style + 2);
            if (!best || score < bestScore) {
                best = &entry;
                bestScore = score;
            }
        }
        out = *best;
        return true;
    }
    return false;
}

bool SwfHostFontRegistry::FindFace(const std::vector<std::u16string>& candidates, bool bold, bool italic,
                                   SwfHostFontEntry& out) {
    out = SwfHostFontEntry{};
    auto table = GetFamilies();
    return FindFaceIn(*table, candidates, bold, italic, out);
}

bool SwfHostFontRegistry::FindFaceMetrics(const std::vector<std::u16string>& candidates, bool bold, bool italic,
                                          float& ascent, float& descent) {
    SwfHostFontEntry entry;
    bool found = FindFace(candidates, bold, italic, entry);
    ascent = entry.ascent;
    descent = entry.descent;
    return found;
}

bool SwfHostFontRegistry::FindFaceFile(const std::vector<std::u16string>& candidates, bool bold, bool italic,
                                       std::string& path, std::uint64_t& faceOffset) {
    SwfHostFontEntry entry;
    bool found = FindFace(candidates, bold, italic, entry);
    path = entry.path;
    faceOffset = entry.faceOffset;
    return found && !path.empty();
}

bool SwfHostFontRegistry::IsRegisteredFontFile(const std::string& path) {
    if (path.empty()) return false;
    RegistryState& state = Registry();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    for (const std::string& file : state.registeredFiles) {
        if (file.size() == path.size() && IsPureAscii(file) && IsPureAscii(path)) {
            bool same = true;
            for (std::size_t i = 0; i < file.size() && same; ++i)
                same = RegistryUpper(static_cast<char16_t>(file[i])) == RegistryUpper(static_cast<char16_t>(path[i]));
            if (same) return true;
        } else if (IgnoreCaseEqual(TextEncoding::Utf8ToUtf16(file), TextEncoding::Utf8ToUtf16(path))) {
            return true;
        }
    }
    return false;
}

std::vector<std::u16string> SwfHostFontRegistry::ListFamilyNames() {
    auto table = BuildFamilyTable(Platform::ListSystemFontFiles(), {});
    std::vector<std::u16string> names;
    for (const auto& [name, faces] : table->Families()) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::optional<std::u16string> SwfHostFontRegistry::GetGenericFamily(std::u16string_view) {
    std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
    return std::nullopt;
}

std::optional<std::u16string> SwfHostFontRegistry::GetDefaultFamily() {
    std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
    return std::nullopt;
}

bool SwfHostFontRegistry::IsRestrictedToRegisteredFonts() {
    std::lock_guard<std::recursive_mutex> lock(Registry().mutex);
    return false;
}

}  // namespace Veltrane::Rendering
