// Movies inside other files: projectors, executables, game apps and
// application bundle folders.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os/StorageFiles.h"
#include "parsing/SwfParser.h"

namespace Veltrane::Parsing {

namespace EmbeddedSwfDetail {

constexpr std::uint8_t GameAppMagic[16] = {'V', 'e', 'l', 't', 'r', 'a', 'n', 'e',
                                           '.', 'G', 'a', 'm', 'e', '.', 'v', '1'};
constexpr std::uint32_t ProjectorMagic = 0xFA123456u;
// The largest declared length an embedded candidate may have (512 MiB).
constexpr std::uint32_t MaxEmbeddedDeclaredLength = 0x20000000u;
// Storage left unused above this is released after a cut.
constexpr std::size_t ReleaseSlack = 4u * 1024u * 1024u;

std::uint32_t ReadU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

std::uint64_t ReadU64(const std::uint8_t* at) {
    return static_cast<std::uint64_t>(ReadU32(at)) | (static_cast<std::uint64_t>(ReadU32(at + 4)) << 32);
}

bool IsSignatureLetter(std::uint8_t c) { return c == 'C' || c == 'F' || c == 'Z'; }

bool IsExecutable(const std::uint8_t* bytes, std::size_t size) {
    if (size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return true;
    if (size < 4) return false;
    static constexpr std::uint8_t magics[][4] = {
        {0x7F, 'E', 'L', 'F'},    {0xCA, 0xFE, 0xBA, 0xBE}, {0xBE, 0xBA, 0xFE, 0xCA}, {0xFE, 0xED, 0xFA, 0xCE},
        {0xFE, 0xED, 0xFA, 0xCF}, {0xCE, 0xFA, 0xED, 0xFE}, {0xCF, 0xFA, 0xED, 0xFE}};
    for (const auto& magic : magics) {
        if (std::memcmp(bytes, magic, 4) == 0) return true;
    }
    return false;
}

bool FindProjectorTrailer(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, std::size_t& length) {
    if (ReadU32(bytes + size - 8) != ProjectorMagic) return false;
    const std::uint64_t movieLength = ReadU32(bytes + size - 4);
    if (movieLength <= 7 || movieLength > size - 8) return false;
    const std::uint8_t* movie = bytes + (size - 8 - movieLength);
    if (!IsSignatureLetter(movie[0]) || movie[1] != 'W' || movie[2] != 'S' || movie[3] < 1 || movie[3] > 59) {
        return false;
    }
    offset = static_cast<std::size_t>(size - 8 - movieLength);
    length = static_cast<std::size_t>(movieLength);
    return true;
}

bool FindGameAppTrailer(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, std::size_t& length) {
    if (size < 40 || std::memcmp(bytes + size - 16, GameAppMagic, 16) != 0) return false;
    // 64-bit lengths from the file: compare before any subtraction.
    const std::uint64_t gameLength = ReadU64(bytes + size - 32);
    const std::uint64_t manifestLength = ReadU32(bytes + size - 24);
    if (gameLength <= 7 || manifestLength > size - 32) return false;
    const std::uint64_t gameEnd = size - 32 - manifestLength;
    if (gameEnd < gameLength) return false;
    const std::uint64_t start = gameEnd - gameLength;
    if (!HasSwfSignature(bytes + start, static_cast<std::size_t>(gameLength))) return false;
    offset = static_cast<std::size_t>(start);
    length = static_cast<std::size_t>(gameLength);
    return true;
}

// The end of a SWF whose signature letter is at s, or 0 when the bytes there
// do not look like one.
std::size_t EmbeddedCandidateEnd(const std::uint8_t* bytes, std::size_t size, std::size_t s, std::uint32_t& declared) {
    if (size - s < 21) return 0;
    const std::uint8_t version = bytes[s + 3];
    declared = ReadU32(bytes + s + 4);
    if (version < 1 || version > 60 || declared < 21 || declared > MaxEmbeddedDeclaredLength) return 0;
    const std::size_t remaining = size - s;
    switch (bytes[s]) {
    case 'C': {
        const unsigned cmf = bytes[s + 8];
        const unsigned flg = bytes[s + 9];
        if (version < 6 || cmf >= 0x80 || (cmf & 0x0F) != 8 || (cmf * 256 + flg) % 31 != 0) return 0;
        return size;
    }
    case 'Z': {
        const std::uint64_t packed = ReadU32(bytes + s + 8);
        if (packed == 0 || bytes[s + 12] > 224 || remaining < packed + 17) return 0;
        return static_cast<std::size_t>(s + 17 + packed);
    }
    case 'F':
        if (remaining < declared || bytes[s + 8] < 16) return 0;
        if (bytes[s + declared - 2] != 0 || bytes[s + declared - 1] != 0) return 0;
        return s + declared;
    default: return 0;
    }
}

bool ScanExecutable(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, std::size_t& length) {
    bool found = false;
    std::uint32_t bestDeclared = 0;
    // A "W" at position w needs the "S" and the version byte after it.
    std::size_t w = 1;
    while (w + 2 < size) {
        const void* hit = std::memchr(bytes + w, 'W', size - 2 - w);
        if (hit == nullptr) break;
        w = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
        if (bytes[w + 1] == 'S') {
            const std::size_t s = w - 1;
            std::uint32_t declared = 0;
            const std::size_t end = EmbeddedCandidateEnd(bytes, size, s, declared);
            if (end != 0 && (!found || declared > bestDeclared)) {
                found = true;
                bestDeclared = declared;
                offset = s;
                length = end - s;
            }
        }
        ++w;
    }
    return found;
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

std::string TrimTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

}  // namespace EmbeddedSwfDetail

bool HasSwfSignature(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < 8) return false;
    return EmbeddedSwfDetail::IsSignatureLetter(bytes[0]) && bytes[1] == 'W' && bytes[2] == 'S' && bytes[3] >= 1 &&
           bytes[3] <= 59;
}

bool FindEmbeddedSwf(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, std::size_t& length) {
    using namespace EmbeddedSwfDetail;
    if (bytes == nullptr || size < 16) return false;
    if (HasSwfSignature(bytes, size)) return false;
    if (FindProjectorTrailer(bytes, size, offset, length)) return true;
    if (FindGameAppTrailer(bytes, size, offset, length)) return true;
    if (!IsExecutable(bytes, size)) return false;
    return ScanExecutable(bytes, size, offset, length);
}

bool SwfParser::ExtractEmbeddedSwf(std::vector<std::uint8_t>& bytes) {
    std::size_t offset = 0;
    std::size_t length = 0;
    if (!FindEmbeddedSwf(bytes.data(), bytes.size(), offset, length)) return false;
    const std::size_t dropped = bytes.size() - length;
    if (offset != 0) std::memmove(bytes.data(), bytes.data() + offset, length);
    bytes.resize(length);
    if (dropped > EmbeddedSwfDetail::ReleaseSlack) {
        try {
            std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
            bytes.swap(exact);
        } catch (const std::bad_alloc&) {
            // Keep the larger storage.
        }
    }
    return true;
}

std::string SwfParser::ResolveAppBundleMovie(const std::string& path) {
    using namespace EmbeddedSwfDetail;
    if (path.empty() || !Storage::DirectoryExists(path)) return path;
    const std::string folder = TrimTrailingSeparators(path);

    const Storage::FileEntry* chosen = nullptr;
    bool chosenIsMovie = false;
    const std::vector<Storage::FileEntry> resources = Storage::ListFiles(folder + "/Contents/Resources", false);
    for (const Storage::FileEntry& file : resources) {
        if (file.path.size() <= 3 || !EndsWithNoCase(file.path, ".swf")) continue;
        const bool isMovie = EndsWithNoCase(file.path, "/movie.swf") || EndsWithNoCase(file.path, "\\movie.swf");
        // "movie.swf" outranks every size; of one rank the first stays.
        if (chosen == nullptr || (isMovie && !chosenIsMovie) ||
            (!isMovie && !chosenIsMovie && file.size > chosen->size)) {
            chosen = &file;
            chosenIsMovie = isMovie;
        }
    }
    if (chosen != nullptr) return chosen->path;

    const std::vector<Storage::FileEntry> programs = Storage::ListFiles(folder + "/Contents/MacOS", false);
    for (const Storage::FileEntry& file : programs) {
        if (chosen == nullptr || file.size > chosen->size) chosen = &file;
    }
    return chosen != nullptr ? chosen->path : path;
}

bool IsProjectorPath(const std::string& path) {
    using namespace EmbeddedSwfDetail;
    const std::string trimmed = TrimTrailingSeparators(path);
    if (trimmed.size() <= 3) return false;
    return EndsWithNoCase(trimmed, ".exe") || EndsWithNoCase(trimmed, ".scr") || EndsWithNoCase(trimmed, ".app");
}

}  // namespace Veltrane::Parsing
