// Self-update of an installed program folder (<folder>/bin/veltrane and what
// lies beside it). The update service is a setting (VELTRANE_UPDATE_URL, an
// https address of a JSON manifest); with none set nothing is contacted.
//
// The manifest: {"version": "1.9.0", "url": "https://.../veltrane.tar.gz",
// "sha256": "<64 hex digits>", "signature": "<base64 Ed25519 signature of the
// package>"}; "signature" is optional, but a manifest that carries one is
// accepted only when the configured public key (VELTRANE_UPDATE_PUBLIC_KEY,
// a PEM file) verifies it. No byte of a package is unpacked or run before its
// SHA-256 (and signature) matched.
//
// Install: the verified package (a gzip'd tar holding bin/veltrane) is
// unpacked into <folder>.new, then <folder> becomes <folder>.old and
// <folder>.new becomes <folder>; a failed second rename puts the old folder
// back. The caller relaunches <folder>/bin/veltrane after its normal shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Veltrane::Platform {

struct UpdateManifest {
    std::string version;
    std::string url;
    std::string sha256;     // lower-case hex
    std::string signature;  // base64, empty for none
};

// False with the error text when the text is no usable manifest (https only).
bool ParseUpdateManifest(const std::string& text, UpdateManifest& manifest, std::string& error);

// Lower-case hex SHA-256 of the bytes.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

// Whether the package is the one the manifest names: its hash, and its
// signature when the manifest has one (then publicKeyPemPath must verify it).
bool VerifyUpdatePackage(const std::vector<uint8_t>& package, const UpdateManifest& manifest,
                         const std::string& publicKeyPemPath, std::string& error);

// Verifies, unpacks beside the folder and swaps. True when the new version
// stands at the folder's path; otherwise the error text says why and the
// installed folder is as it was.
bool InstallUpdate(const std::string& installFolder, const std::vector<uint8_t>& package,
                   const UpdateManifest& manifest, const std::string& publicKeyPemPath, std::string& error);

// Removes <folder>.old and <folder>.new when they hold our program, and a
// stale <folder>.download: what an earlier update left.
void RemoveUpdateLeftovers(const std::string& installFolder);

// The installed folder of a program at <folder>/bin/<name>; empty otherwise.
std::string InstalledFolderOf(const std::string& executablePath);

using UpdateFetched =
    std::function<void(bool ok, const UpdateManifest& manifest, std::vector<uint8_t> package, std::string error)>;

// Fetches the manifest, and when its version differs from currentVersion the
// package; verifies it and hands it on (on the transfer's worker thread).
// Without an https manifest address nothing is contacted and the callback
// says so at once. A manifest naming the current version ends with ok and an
// empty package.
void FetchUpdate(const std::string& manifestUrl, const std::string& currentVersion, const std::string& publicKeyPemPath,
                 UpdateFetched done);

// The settings: VELTRANE_UPDATE_URL and VELTRANE_UPDATE_PUBLIC_KEY, empty when unset.
std::string UpdateManifestUrl();
std::string UpdatePublicKeyPath();

}  // namespace Veltrane::Platform
