#include "gfx/ProgramBinaryCache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include <unistd.h>

#include "base/Sha256.h"
#include "gfx/GLConstants.h"

#ifndef GL_PROGRAM_BINARY_RETRIEVABLE_HINT
#define GL_PROGRAM_BINARY_RETRIEVABLE_HINT 0x8257
#endif
#ifndef GL_PROGRAM_BINARY_LENGTH
#define GL_PROGRAM_BINARY_LENGTH 0x8741
#endif
#ifndef GL_NUM_PROGRAM_BINARY_FORMATS
#define GL_NUM_PROGRAM_BINARY_FORMATS 0x87FE
#endif

namespace Veltrane::Gfx::ProgramBinaryCache {

namespace {

using GetProgramBinaryFn = void (*)(GLuint, GLsizei, GLsizei*, GLenum*, void*);
using ProgramBinaryFn = void (*)(GLuint, GLenum, const void*, GLsizei);
using ProgramParameteriFn = void (*)(GLuint, GLenum, GLint);

constexpr char kMagic[4] = {'V', 'P', 'B', 'C'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 32;
// Drivers' binaries are tens of kilobytes; a larger file is not one of ours.
constexpr std::size_t kLargestBinary = 16u << 20;

struct State {
    GetProgramBinaryFn getProgramBinary = nullptr;
    ProgramBinaryFn programBinary = nullptr;
    ProgramParameteriFn programParameteri = nullptr;
    std::string folder;
    bool formatsKnown = false;
    bool hasFormats = false;
    std::string driver;
    Stats stats;
};

// Per process: the one GL context's entry points and its cache folder.
State& S() {
    static State state;
    return state;
}

std::uint64_t Checksum(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return value;
}

std::uint64_t Get64(const std::uint8_t* p) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}

const std::string& DriverText() {
    State& s = S();
    if (s.driver.empty()) {
        for (const GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
            const GLubyte* text = glGetString(name);
            s.driver += text ? reinterpret_cast<const char*>(text) : "";
            s.driver += '\n';
        }
    }
    return s.driver;
}

// The errors a refused or failed call left behind (bounded: a lost context reports without end).
void ClearErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
}

void MakeFolders(const std::string& folder) {
    std::string path;
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            if (!path.empty()) ::mkdir(path.c_str(), 0700);
        }
        if (i < folder.size()) path += folder[i];
    }
}

}  // namespace

void LoadEntryPoints(GLProcAddressFunction procAddress) {
    State& s = S();
    s.getProgramBinary = nullptr;
    s.programBinary = nullptr;
    s.programParameteri = nullptr;
    s.formatsKnown = false;
    s.driver.clear();
    if (procAddress == nullptr) return;
    s.getProgramBinary = reinterpret_cast<GetProgramBinaryFn>(procAddress("glGetProgramBinary"));
    s.programBinary = reinterpret_cast<ProgramBinaryFn>(procAddress("glProgramBinary"));
    s.programParameteri = reinterpret_cast<ProgramParameteriFn>(procAddress("glProgramParameteri"));
}

void SetFolder(const std::string& folder) { S().folder = folder; }

const std::string& Folder() { return S().folder; }

bool Enabled() {
    State& s = S();
    if (s.folder.empty() || !s.getProgramBinary || !s.programBinary || !s.programParameteri) return false;
    if (!s.formatsKnown) {
        GLint formats = 0;
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        s.hasFormats = formats > 0;
        s.formatsKnown = true;
    }
    return s.hasFormats;
}

std::uint64_t Key(const std::string& vertexSource, const std::string& fragmentSource) {
    std::string all = "veltrane-program-1\n";
    all += DriverText();
    all += std::to_string(vertexSource.size()) + "\n" + vertexSource;
    all += std::to_string(fragmentSource.size()) + "\n" + fragmentSource;
    std::uint8_t digest[Sha256::kDigestSize];
    Sha256::Compute(digest, all.data(), all.size());
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = (key << 8) | digest[i];
    return key;
}

std::string PathFor(std::uint64_t key) {
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx.bin", static_cast<unsigned long long>(key));
    const std::string& folder = S().folder;
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<std::uint8_t> EncodeFile(std::uint64_t key, std::uint32_t format, const std::vector<std::uint8_t>& binary) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    Put32(out, kVersion);
    Put64(out, key);
    Put32(out, format);
    Put32(out, static_cast<std::uint32_t>(binary.size()));
    Put64(out, Checksum(binary.data(), binary.size()));
    out.insert(out.end(), binary.begin(), binary.end());
    return out;
}

bool DecodeFile(const std::vector<std::uint8_t>& bytes, std::uint64_t key, std::uint32_t& format,
                std::vector<std::uint8_t>& binary) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
    const std::uint8_t* p = bytes.data();
    if (Get32(p + 4) != kVersion || Get64(p + 8) != key) return false;
    const std::uint32_t length = Get32(p + 20);
    if (length == 0 || length > kLargestBinary || bytes.size() - kHeaderSize != length) return false;
    if (Checksum(p + kHeaderSize, length) != Get64(p + 24)) return false;
    format = Get32(p + 16);
    binary.assign(p + kHeaderSize, p + kHeaderSize + length);
    return true;
}

std::uint32_t Load(std::uint64_t key) {
    if (!Enabled()) return 0;
    State& s = S();
    const std::string path = PathFor(key);
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return 0;
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < static_cast<std::streamoff>(kHeaderSize) ||
            size > static_cast<std::streamoff>(kHeaderSize + kLargestBinary)) {
            ++s.stats.refused;
            return 0;
        }
        in.seekg(0, std::ios::beg);
        bytes.resize(static_cast<std::size_t>(size));
        if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
            ++s.stats.refused;
            return 0;
        }
    }
    std::uint32_t format = 0;
    std::vector<std::uint8_t> binary;
    if (!DecodeFile(bytes, key, format, binary)) {
        ++s.stats.refused;
        ::unlink(path.c_str());
        return 0;
    }
    const GLuint program = glCreateProgram();
    s.programBinary(program, format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        // A driver that changed refuses the binary: the program is built from source and stored anew.
        glDeleteProgram(program);
        ClearErrors();
        ++s.stats.refused;
        ::unlink(path.c_str());
        return 0;
    }
    ++s.stats.loaded;
    return program;
}

void PrepareForStore(std::uint32_t program) {
    if (!Enabled()) return;
    S().programParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

void Store(std::uint64_t key, std::uint32_t program) {
    if (!Enabled() || program == 0) return;
    State& s = S();
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<std::size_t>(length) > kLargestBinary) return;
    std::vector<std::uint8_t> binary(static_cast<std::size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    s.getProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0 || written > length) {
        ClearErrors();
        return;
    }
    binary.resize(static_cast<std::size_t>(written));
    const std::vector<std::uint8_t> bytes = EncodeFile(key, format, binary);
    MakeFolders(s.folder);
    const std::string path = PathFor(key);
    const std::string partial = path + "." + std::to_string(::getpid()) + ".tmp";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!whole || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
        ::unlink(partial.c_str());
        return;
    }
    ++s.stats.stored;
}

Stats GetStats() { return S().stats; }

}  // namespace Veltrane::Gfx::ProgramBinaryCache
