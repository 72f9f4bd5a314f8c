// Where the local SharedObjects of both script machines live on disk.
//
// A key ("host/local/path/name", '/' or '\' between folder segments) maps to
// one ".sol" file below the game's save directory; keys that would leave
// that directory (".." or "." segments, paths that normalise outside) get no
// file. Saving encodes on the calling thread and hands the file image to one
// background writer, which commits it through "<file>.tmp" and a rename, so
// a write cut short leaves the previous save whole. Load and Clear wait for
// that writer first.
//
// The file: a signed 32-bit little-endian format version (1), then the root
// value as a kind byte and its payload. The reader trusts nothing: every
// read is bounds-checked, nesting stops at depth 32, member and element
// counts are capped, and any failure gives a fresh empty object.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/PersistedValue.h"

namespace Veltrane::Core {
class SwfDiagnostics;
}

namespace Veltrane::Script {

using DiagnosticsPtr = std::shared_ptr<Core::SwfDiagnostics>;

class SharedObjectStore {
public:
    // Largest encoded object a save accepts.
    static constexpr std::int64_t PerObjectQuota = 1048576;
    // The stored files of one folder are kept at or below this by evicting
    // the oldest before a write.
    static constexpr std::int64_t StorageLimit = 10485760;
    // Reading caps: members of one object, elements of one array, bytes of
    // one byte value, nesting depth (the root is 0).
    static constexpr std::int32_t MaxObjectMembers = 65536;
    static constexpr std::int32_t MaxArrayElements = 1000000;
    static constexpr std::uint32_t MaxBytesLength = 1048576;
    static constexpr std::int32_t MaxDepth = 32;

    // --- Store ---
    // The stored tree of the key (the legacy file is migrated when no save
    // exists), or a fresh empty object; never null.
    static PersistedValuePtr Load(const std::string& saveDirectory, const std::u16string& key,
                                  const std::u16string& legacyKey, const DiagnosticsPtr& diagnostics);
    // True when the write was queued, or skipped because onlyIfChanged is set
    // and the same image was already queued for that file in this process.
    static bool Save(const std::string& saveDirectory, const std::u16string& key, const PersistedValuePtr& value,
                     const DiagnosticsPtr& diagnostics, bool onlyIfChanged);
    static void Clear(const std::string& saveDirectory, const std::u16string& key, const std::u16string& legacyKey,
                      const DiagnosticsPtr& diagnostics);
    // The tree of one file, or null when it cannot be read.
    static PersistedValuePtr ReadFile(const std::string& path);

    static std::optional<std::string> GetSolPath(const std::string& saveDirectory, const std::u16string& key,
                                                 const DiagnosticsPtr& diagnostics);
    static std::optional<std::string> GetSharedObjectsRoot();
    static std::optional<std::string> GetLegacyPath(const std::u16string& legacyKey);
    static void DeleteFile(const std::optional<std::string>& path, const std::u16string& key,
                           const DiagnosticsPtr& diagnostics);
    // A save cut off between deleting the old file and renaming the new one
    // left only "<path>.tmp": put it in place.
    static void RestoreTempFile(const std::optional<std::string>& path);
    static PersistedValuePtr ReadSolFileOrFresh(const std::string& path, const std::u16string& key,
                                                const DiagnosticsPtr& diagnostics);

    // --- File format ---
    static void WriteInt32(std::vector<std::uint8_t>& out, std::int32_t value);
    static void WriteString(std::vector<std::uint8_t>& out, const std::u16string& text);
    static void WriteValue(std::vector<std::uint8_t>& out, const PersistedValuePtr& value, std::int32_t depth);
    // The whole file image of a root value.
    static std::vector<std::uint8_t> EncodeFile(const PersistedValuePtr& root);
    // 0 for null and for an empty object; else the image's length. Throws
    // OverflowException at 2^31 bytes.
    static std::int32_t GetEncodedSize(const PersistedValuePtr& root);
    // Decodes a whole file image; throws the program's exceptions
    // (EndOfStreamException, FormatException, IOException) on bad bytes and
    // sets `version` from the first four. The root comes back only for version 1.
    static PersistedValuePtr DecodeImage(const std::uint8_t* data, std::size_t size, std::int32_t& version);
    // Reads one file; false with a fresh empty object in `out` (and a
    // warning) when it is missing, unreadable or of another version.
    static bool ReadSolFile(const std::string& path, const std::u16string& name, const DiagnosticsPtr& diagnostics,
                            PersistedValuePtr& out);
    // "<type name>: <message>".
    static std::string DescribeException(const std::exception& error);

    // --- Save queue ---
    static bool WriteToFile(const std::optional<std::string>& path, const std::u16string& key,
                            const PersistedValuePtr& value, const DiagnosticsPtr& diagnostics, bool onlyIfChanged);
    // Blocks until everything queued is committed.
    static void WaitForPendingSaves();
    static void ForgetSavedHash(const std::string& path);
    // The writer's commit of one image (exposed for tests): temp file,
    // storage limit, rename.
    static bool CommitFile(const std::string& path, const std::vector<std::uint8_t>& image, std::int64_t size);
    static void EnforceStorageLimit(const std::string& folder, const std::string& path, std::int64_t size);
    static std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes);
};

}  // namespace Veltrane::Script
