// Linked programs kept on disk between runs (GL_ARB_get_program_binary), so
// a later start loads a program instead of compiling and linking its GLSL.
// One file a program, named after a key of its sources, the driver and this
// build; a file whose header, size, key or checksum does not match, or that
// the driver refuses, is ignored and the program is built from source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/GLEntryPoints.h"

namespace Veltrane::Gfx::ProgramBinaryCache {

// Loads the optional entry points (none: the cache stays off). Called with the context's loader.
void LoadEntryPoints(GLProcAddressFunction procAddress);
// The folder of the cache files (the application gives the XDG cache folder); empty turns the cache off.
void SetFolder(const std::string& folder);
const std::string& Folder();
// The cache is on: a folder, the entry points and at least one binary format.
bool Enabled();

// The key of a program: its two sources, the attribute names bound and the driver's strings.
std::uint64_t Key(const std::string& vertexSource, const std::string& fragmentSource);

// A linked program made from the cached file of |key|, or 0 when there is none usable.
std::uint32_t Load(std::uint64_t key);
// Asks the driver to keep the program's binary retrievable; before linking.
void PrepareForStore(std::uint32_t program);
// Writes the linked program's binary under |key| (through a temporary file and a rename).
void Store(std::uint64_t key, std::uint32_t program);

// The file format, for the tests: the bytes of a cache file and its reading.
std::vector<std::uint8_t> EncodeFile(std::uint64_t key, std::uint32_t format, const std::vector<std::uint8_t>& binary);
// False for anything that is not a whole file of |key|.
bool DecodeFile(const std::vector<std::uint8_t>& bytes, std::uint64_t key, std::uint32_t& format,
                std::vector<std::uint8_t>& binary);
std::string PathFor(std::uint64_t key);

// Counters of this process: programs loaded from files and files refused.
struct Stats {
    std::int32_t loaded = 0;
    std::int32_t refused = 0;
    std::int32_t stored = 0;
};
Stats GetStats();

}  // namespace Veltrane::Gfx::ProgramBinaryCache
