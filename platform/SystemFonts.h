// The machine's font files for the font layers, and read-only mappings of them.
//
// On Linux the lists come from fontconfig: the installed files, and for each
// well-known family alias (arial, times, courier, ...) the face fontconfig
// substitutes for it. Without fontconfig, or without fonts, the lists are
// empty. No operation keeps state between calls; none throws for a missing
// or unreadable file or folder (only an exhausted allocation propagates).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane::Platform {

struct SystemFontFace {
    // A lower-case alias ("arial", "sans-serif", ...) or "@fallback" and a number.
    std::string family;
    // Absolute path, as fontconfig gives it.
    std::string path;
    // Face number inside a collection file: an index, not a byte offset.
    std::int32_t faceIndex = 0;
    std::int32_t weight = 400;  // 400 regular, 700 bold
    bool italic = false;
};

// A read-only mapping; handed out only in a shared pointer whose deleter unmaps it.
struct MappedFile {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;  // always above 0
};

// Canonical paths of every font file (.ttf, .otf, .ttc, .otc), each once.
std::vector<std::string> ListSystemFontFiles();

// The well-known family aliases with the faces that stand for them, then the
// fallback chain "@fallback0", "@fallback1", ... (gap-free numbers).
std::vector<SystemFontFace> ListSystemFontFaces();

// Fonts shipped beside the program ("Resources/Fonts"), then the default sans
// and serif faces.
std::vector<std::string> ListAppFontFiles();

// Empty when the file is missing, empty or cannot be mapped.
std::shared_ptr<MappedFile> MapFontFile(const std::string& path);

// Whether the path's extension (from its last dot, ASCII case ignored) is
// ".ttf", ".otf", ".ttc" or ".otc". A name that is all extension fails.
bool IsFontFileName(const std::string& path);

// Font files under a folder, at most 8 levels deep, sorted by lower-cased file
// name, in canonical form, each once. Missing or unreadable folders give nothing.
std::vector<std::string> ScanFontFolder(const std::string& folder);

}  // namespace Veltrane::Platform
