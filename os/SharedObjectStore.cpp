// Keys to files, loading with legacy migration, saving and clearing.
#include "os/SharedObjectStore.h"

#include "base/Char.h"
#include "base/Exception.h"
#include "base/StringHelpers.h"
#include "base/SwfCaseMapping.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "os/SaveStorage.h"
#include "os/StorageFiles.h"
#include "os/StoragePaths.h"
#include "os/StorageRoots.h"

namespace Veltrane::Script {

namespace SharedObjectStoreDetail {

void Warn(const DiagnosticsPtr& diagnostics, const std::string& message) {
    if (diagnostics) diagnostics->Warn(Core::SwfDiagnosticCategory::Network, message);
}

bool EndsWithSol(const std::string& name) {
    const std::u16string units = TextEncoding::Utf8ToUtf16(name);
    const std::u16string lower = Types::SwfCaseMapping::ChangeCase(units.data(), units.size(), false);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, u".sol") == 0;
}

}  // namespace SharedObjectStoreDetail

std::optional<std::string> SharedObjectStore::GetSharedObjectsRoot() {
    const std::optional<std::string> data = Storage::TryGetPersistentDataPath();
    if (!data) return std::nullopt;
    return Storage::CombinePath(Storage::CombinePath(*data, "Veltrane"), "SharedObjects");
}

std::optional<std::string> SharedObjectStore::GetSolPath(const std::string& saveDirectory, const std::u16string& key,
                                                         const DiagnosticsPtr& diagnostics) {
    const std::string keyText = TextEncoding::Utf16ToUtf8(key);
    const std::u16string trimmed = StringTrimWhiteSpace(key);
    if (trimmed.empty()) return std::nullopt;
    std::string base = saveDirectory;
    if (StringTrimWhiteSpace(TextEncoding::Utf8ToUtf16(saveDirectory)).empty()) {
        const std::optional<std::string> root = GetSharedObjectsRoot();
        if (!root) return std::nullopt;
        base = *root;
    }
    std::u16string slashed = trimmed;
    for (char16_t& unit : slashed) {
        if (unit == u'\\') unit = u'/';
    }
    std::vector<std::u16string> pieces;
    for (std::u16string& piece : StringSplit(slashed.data(), slashed.size(), u'/')) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (pieces.empty()) return std::nullopt;
    std::string path = base;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::u16string piece = StringTrimWhiteSpace(pieces[i]);
        if (piece == u"." || piece == u"..") {
            SharedObjectStoreDetail::Warn(diagnostics,
                                          "SharedObject name '" + keyText + "' contains an invalid path segment.");
            return std::nullopt;
        }
        std::string safe = Storage::MakeSafeFileName(TextEncoding::Utf16ToUtf8(piece), "SharedObject");
        if (i + 1 == pieces.size() && !SharedObjectStoreDetail::EndsWithSol(safe)) safe += ".sol";
        path = Storage::CombinePath(path, safe);
    }
    try {
        std::string rootPath = base;
        while (!rootPath.empty() && (rootPath.back() == '/' || rootPath.back() == '\\')) rootPath.pop_back();
        rootPath = Storage::GetFullPath(rootPath);
        while (rootPath.size() > 1 && rootPath.back() == '/') rootPath.pop_back();
        const std::string full = Storage::GetFullPath(path);
        const std::string prefix = rootPath == "/" ? rootPath : rootPath + "/";
        if (full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0) return full;
        SharedObjectStoreDetail::Warn(diagnostics,
                                      "SharedObject name '" + keyText + "' escaped its game save directory.");
        return std::nullopt;
    } catch (const std::exception& error) {
        SharedObjectStoreDetail::Warn(
            diagnostics, "SharedObject name '" + keyText + "' could not be mapped to a file: " + error.what());
        return std::nullopt;
    }
}

std::optional<std::string> SharedObjectStore::GetLegacyPath(const std::u16string& legacyKey) {
    std::u16string mapped = legacyKey;
    for (char16_t& unit : mapped) {
        if (!Char::IsLetterOrDigit(unit) && unit != u'-' && unit != u'.') unit = u'_';
    }
    mapped = StringReplaceAll(mapped.data(), mapped.size(), u"..", 2, u"_", 1);
    const std::optional<std::string> root = GetSharedObjectsRoot();
    if (mapped.empty() || !root) return std::nullopt;
    return Storage::CombinePath(*root, TextEncoding::Utf16ToUtf8(mapped) + ".vnlso");
}

void SharedObjectStore::RestoreTempFile(const std::optional<std::string>& path) {
    if (!path || Storage::FileExists(*path) || !Storage::FileExists(*path + ".tmp")) return;
    std::string error;
    if (Storage::TryMove(*path + ".tmp", *path, error)) SaveStorage::SyncFileSystem();
}

PersistedValuePtr SharedObjectStore::ReadSolFileOrFresh(const std::string& path, const std::u16string& key,
                                                        const DiagnosticsPtr& diagnostics) {
    PersistedValuePtr value;
    if (!ReadSolFile(path, key, diagnostics, value) || !value) return PersistedValue::NewObject();
    return value;
}

PersistedValuePtr SharedObjectStore::Load(const std::string& saveDirectory, const std::u16string& key,
                                          const std::u16string& legacyKey, const DiagnosticsPtr& diagnostics) {
    WaitForPendingSaves();
    const std::optional<std::string> sol = GetSolPath(saveDirectory, key, diagnostics);
    RestoreTempFile(sol);
    if (sol && Storage::FileExists(*sol)) return ReadSolFileOrFresh(*sol, key, diagnostics);
    const std::optional<std::string> legacy = GetLegacyPath(legacyKey);
    if (legacy && Storage::FileExists(*legacy)) {
        PersistedValuePtr value = ReadSolFileOrFresh(*legacy, key, diagnostics);
        Save(saveDirectory, key, value, diagnostics, false);
        return value;
    }
    return PersistedValue::NewObject();
}

bool SharedObjectStore::Save(const std::string& saveDirectory, const std::u16string& key,
                             const PersistedValuePtr& value, const DiagnosticsPtr& diagnostics, bool onlyIfChanged) {
    return WriteToFile(GetSolPath(saveDirectory, key, diagnostics), key, value, diagnostics, onlyIfChanged);
}

void SharedObjectStore::DeleteFile(const std::optional<std::string>& path, const std::u16string& key,
                                   const DiagnosticsPtr& diagnostics) {
    if (!path) return;
    ForgetSavedHash(*path);
    if (!Storage::FileExists(*path)) return;
    std::string error;
    if (Storage::TryDeleteFile(*path, error)) {
        SaveStorage::SyncFileSystem();
    } else {
        SharedObjectStoreDetail::Warn(
            diagnostics, "SharedObject '" + TextEncoding::Utf16ToUtf8(key) + "' could not be cleared: " + error);
    }
}

void SharedObjectStore::Clear(const std::string& saveDirectory, const std::u16string& key,
                              const std::u16string& legacyKey, const DiagnosticsPtr& diagnostics) {
    WaitForPendingSaves();
    DeleteFile(GetSolPath(saveDirectory, key, diagnostics), key, diagnostics);
    DeleteFile(GetLegacyPath(legacyKey), key, diagnostics);
}

PersistedValuePtr SharedObjectStore::ReadFile(const std::string& path) {
    PersistedValuePtr value;
    if (!ReadSolFile(path, std::u16string(), nullptr, value)) return nullptr;
    return value;
}

}  // namespace Veltrane::Script
