// A small zip writer for tests: well-formed archives, and archives whose
// headers lie (sizes, offsets, counts) to exercise the readers' checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::ZipTestWriter {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    std::string name;
    Bytes data;                // the entry's content (or its payload as is, when raw)
    std::uint16_t method = 8;  // 0 stored, 8 deflated, anything else written as stored bytes
    bool raw = false;          // data is the stored payload, not compressed here
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> uncompressedSize;   // declared size in the central header
    std::optional<std::uint32_t> compressedSize;     // declared compressed size
    std::optional<std::uint32_t> localHeaderOffset;  // where the central header points
};

struct Options {
    std::string comment;
    std::optional<std::uint16_t> entryCount;
    std::optional<std::uint32_t> directoryOffset;
};

Bytes Build(const std::vector<Entry>& entries, const Options& options = {});

// Shorthands.
Entry Stored(const std::string& name, const std::string& text);
Entry Deflated(const std::string& name, const std::string& text);
Bytes ToBytes(const std::string& text);
// A deflated entry of |megabytes| MiB of zeros (about 1 KB each once packed)
// that declares |declaredSize| bytes: a zip bomb.
Entry DeflatedZeros(const std::string& name, int megabytes, std::uint32_t declaredSize);

// A descriptor whose main file is the given path.
std::string Descriptor(const std::string& content, const std::string& extra = "");

}  // namespace Veltrane::ZipTestWriter
