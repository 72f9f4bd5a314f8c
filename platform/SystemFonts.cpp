#include "platform/SystemFonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

namespace Veltrane::Platform {

namespace {

namespace fs = std::filesystem;

// Ordered file list that drops repeats of a canonical path.
struct FontFileList {
    std::vector<std::string> paths;
    std::unordered_set<std::string> met;

    void Add(const std::string& path) {
        if (!IsFontFileName(path)) return;
        std::error_code error;
        std::string canonical = fs::weakly_canonical(path, error).string();
        if (error || canonical.empty()) canonical = path;
        if (!met.insert(canonical).second) return;
        if (fs::is_regular_file(canonical, error)) paths.push_back(std::move(canonical));
    }
};

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// fontconfig's default configuration, loaded once per process; null when it
// cannot be loaded (the lists are then empty).
FcConfig* FontConfig() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = FcInit() == FcTrue; });
    return ready ? FcConfigGetCurrent() : nullptr;
}

struct MatchedFace {
    std::string path;
    std::int32_t faceIndex = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// The face fontconfig substitutes for a pattern such as "arial:bold", or none.
bool MatchFace(const char* pattern, MatchedFace& out) {
    FcConfig* config = FontConfig();
    if (!config) return false;
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!query) return false;
    FcConfigSubstitute(config, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, query, &result);
    FcPatternDestroy(query);
    if (!match) return false;
    FcChar8* file = nullptr;
    int index = 0;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (found) {
        out.path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        // The high bits number named instances of variable fonts; the face is the low part.
        out.faceIndex = index & 0xFFFF;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &out.weight) != FcResultMatch) out.weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(match, FC_SLANT, 0, &out.slant) != FcResultMatch) out.slant = FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct KnownFamilyRow {
    std::vector<const char*> aliases;
    bool hasItalic;
};

}  // namespace

bool IsFontFileName(const std::string& path) {
    std::string extension = LowerAscii(fs::path(path).extension().string());
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc" || extension == ".otc";
}

std::vector<std::string> ScanFontFolder(const std::string& folder) {
    FontFileList list;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return {};
    std::vector<std::string> found;
    // Depth 0 is the folder's own entries; 8 levels below it is the deepest read.
    constexpr int MaxFolderDepth = 8;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    fs::recursive_directory_iterator endIt;
    while (!error && it != endIt) {
        if (it.depth() > MaxFolderDepth) {
            it.disable_recursion_pending();
        } else {
            std::error_code statusError;
            if (it->is_regular_file(statusError) && !statusError && IsFontFileName(it->path().string()))
                found.push_back(it->path().string());
            if (it.depth() == MaxFolderDepth) it.disable_recursion_pending();
        }
        it.increment(error);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(fs::path(a).filename().string()) < LowerAscii(fs::path(b).filename().string());
    });
    for (const std::string& path : found) list.Add(path);
    return std::move(list.paths);
}

std::vector<std::string> ListSystemFontFiles() {
    FontFileList list;
    FcConfig* config = FontConfig();
    if (!config) return {};
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
    std::vector<std::string> files;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
                files.emplace_back(reinterpret_cast<const char*>(file));
        }
        FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    // fontconfig lists one entry per face; sorting by file name keeps the
    // order stable from one machine state to the next.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        std::string la = LowerAscii(fs::path(a).filename().string());
        std::string lb = LowerAscii(fs::path(b).filename().string());
        return la != lb ? la < lb : a < b;
    });
    for (const std::string& file : files) list.Add(file);
    return std::move(list.paths);
}

std::vector<SystemFontFace> ListSystemFontFaces() {
    static const KnownFamilyRow rows[] = {
        {{"arial", "helvetica", "sans-serif"}, true},
        {{"times new roman", "times", "serif"}, true},
        {{"courier new", "courier", "monospace"}, true},
        {{"verdana"}, true},
        {{"georgia"}, true},
        {{"trebuchet ms"}, true},
        {{"tahoma"}, false},
    };
    struct Style {
        const char* suffix;
        int weight;
        bool italic;
    };
    static const Style styles[] = {
        {"", 400, false}, {":bold", 700, false}, {":italic", 400, true}, {":bold:italic", 700, true}};

    std::vector<SystemFontFace> faces;
    for (const KnownFamilyRow& row : rows) {
        for (const char* alias : row.aliases) {
            for (const Style& style : styles) {
                if (style.italic && !row.hasItalic) continue;
                MatchedFace match;
                std::string pattern = std::string(alias) + style.suffix;
                if (!MatchFace(pattern.c_str(), match) || !IsRegularFile(match.path)) continue;
                // fontconfig answers with the nearest face; a regular face
                // standing in for a bold wish is left to the registry's own
                // style fallback instead of being listed as bold.
                bool bold = match.weight >= FC_WEIGHT_DEMIBOLD;
                bool italic = match.slant != FC_SLANT_ROMAN;
                if (bold != (style.weight >= 700) || italic != style.italic) continue;
                faces.push_back({alias, match.path, match.faceIndex, style.weight, style.italic});
            }
        }
    }
    // Fallback chain: the default sans face first, then faces covering the
    // scripts the default face lacks.
    static const char* const fallbackPatterns[] = {
        "sans-serif", ":lang=zh-cn", ":lang=ja", ":lang=ko", ":lang=ar", ":lang=he", ":lang=th", ":lang=hi", "symbol",
    };
    std::unordered_set<std::string> fallbackFiles;
    int fallbackNumber = 0;
    for (const char* pattern : fallbackPatterns) {
        MatchedFace match;
        if (!MatchFace(pattern, match) || !IsRegularFile(match.path)) continue;
        if (!fallbackFiles.insert(match.path + "#" + std::to_string(match.faceIndex)).second) continue;
        faces.push_back({"@fallback" + std::to_string(fallbackNumber++), match.path, match.faceIndex, 400, false});
    }
    return faces;
}

std::vector<std::string> ListAppFontFiles() {
    FontFileList list;
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error && !executable.empty()) {
        fs::path folder = executable.parent_path();
        fs::path resources = fs::is_directory(folder.parent_path() / "Resources" / "Fonts", error)
                                 ? folder.parent_path() / "Resources"
                                 : folder / "Resources";
        for (const std::string& path : ScanFontFolder((resources / "Fonts").string())) list.Add(path);
    }
    for (const char* pattern : {"sans-serif", "serif"}) {
        MatchedFace match;
        if (MatchFace(pattern, match)) list.Add(match.path);
    }
    return std::move(list.paths);
}

std::shared_ptr<MappedFile> MapFontFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::size_t length = static_cast<std::size_t>(info.st_size);
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED) return nullptr;
    MappedFile* record = nullptr;
    try {
        record = new MappedFile{static_cast<const std::uint8_t*>(address), length};
    } catch (...) {
        ::munmap(address, length);
        throw;
    }
    // Should the control block fail to allocate, the deleter runs on the record.
    return std::shared_ptr<MappedFile>(record, [length](MappedFile* file) {
        ::munmap(const_cast<std::uint8_t*>(file->data), length);
        delete file;
    });
}

}  // namespace Veltrane::Platform
