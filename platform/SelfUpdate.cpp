#include "platform/SelfUpdate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "base/JsonValue.h"
#include "platform/HttpTransfer.h"
#include "platform/Log.h"

extern char** environ;

namespace Veltrane::Platform {

namespace SelfUpdateDetail {

namespace fs = std::filesystem;

// Bounds on what the network may make us hold.
constexpr size_t kMaxManifestBytes = 65536;
constexpr size_t kMaxPackageBytes = size_t{512} << 20;
// Time for the whole package download; the manifest gets much less.
constexpr int32_t kManifestTimeoutMs = 20000;
constexpr int32_t kPackageTimeoutMs = 600000;

constexpr const char* kCannotInstall = "The update could not be installed.";
constexpr const char* kCannotChange = "Veltrane cannot change its folder. Install the new version by hand.";

bool IsHttps(const std::string& url) {
    if (url.size() < 9) return false;
    std::string scheme = url.substr(0, 8);
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "https://";
}

const JsonValue* Member(const JsonValue& object, const char* key) {
    for (const auto& member : object.Members()) {
        if (member.Key() == key) return &member.Value();
    }
    return nullptr;
}

std::string StringMember(const JsonValue& object, const char* key) {
    const JsonValue* value = Member(object, key);
    return value && value->GetKind() == JsonValue::Kind::String ? std::string(value->Text()) : std::string();
}

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) return false;
    out.assign(text.size() / 4 * 3, 0);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return false;
    size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<size_t>(length) - padding);
    return true;
}

bool VerifySignature(const std::vector<uint8_t>& package, const std::vector<uint8_t>& signature,
                     const std::string& keyPath) {
    FILE* file = std::fopen(keyPath.c_str(), "r");
    if (!file) return false;
    EVP_PKEY* key = PEM_read_PUBKEY(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 signs the message itself, without a separate digest.
    const bool ok = context && EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519 &&
                    EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(context, signature.data(), signature.size(), package.data(), package.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

// Runs a program by absolute path and waits; true on exit status 0.
bool RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& arg : copy) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        Log::Warning("Update: %s could not start", args[0].c_str());
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    Log::Warning("Update: %s failed (status %d)", args[0].c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return false;
}

// One HTTPS GET into memory, bounded, on the transfer's worker.
void Get(const std::string& url, size_t limit, int32_t timeoutMs,
         std::function<void(bool ok, std::vector<uint8_t> body, std::string error)> done) {
    struct State {
        int32_t status = 0;
        bool tooLarge = false;
        std::vector<uint8_t> body;
    };
    auto state = std::make_shared<State>();
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    HttpCallbacks callbacks;
    callbacks.onHead = [state, limit](const HttpResponseHead& head) {
        state->status = head.status;
        if (head.contentLength > static_cast<int64_t>(limit)) state->tooLarge = true;
        return !state->tooLarge;
    };
    callbacks.onData = [state, limit](const uint8_t* data, size_t count) {
        if (state->body.size() + count > limit) {
            state->tooLarge = true;
            return false;
        }
        state->body.insert(state->body.end(), data, data + count);
        return true;
    };
    callbacks.onDone = [state, done](HttpOutcome outcome, const std::string& text) {
        if (state->tooLarge) return done(false, {}, "The update is larger than allowed.");
        if (outcome != HttpOutcome::Completed) {
            return done(false, {}, text.empty() ? std::string("No connection.") : text);
        }
        if (state->status < 200 || state->status > 299) {
            return done(false, {}, "The update service answered " + std::to_string(state->status) + ".");
        }
        done(true, std::move(state->body), "");
    };
    StartHttpTransfer(std::move(request), std::move(callbacks));
}

}  // namespace SelfUpdateDetail

std::string UpdateManifestUrl() {
    const char* value = std::getenv("VELTRANE_UPDATE_URL");
    return value ? value : "";
}

std::string UpdatePublicKeyPath() {
    const char* value = std::getenv("VELTRANE_UPDATE_PUBLIC_KEY");
    return value ? value : "";
}

bool ParseUpdateManifest(const std::string& text, UpdateManifest& manifest, std::string& error) {
    using namespace SelfUpdateDetail;
    error = "The update service sent no usable description.";
    if (text.size() > kMaxManifestBytes) return false;
    JsonValue root;
    try {
        root = JsonValue::Parse(text);
    } catch (const std::exception&) {
        return false;
    }
    if (root.GetKind() != JsonValue::Kind::Object) return false;
    UpdateManifest parsed;
    parsed.version = StringMember(root, "version");
    parsed.url = StringMember(root, "url");
    parsed.sha256 = StringMember(root, "sha256");
    parsed.signature = StringMember(root, "signature");
    for (char& c : parsed.sha256) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    if (parsed.version.empty() || !IsHttps(parsed.url) || parsed.sha256.size() != 64 ||
        parsed.sha256.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    manifest = std::move(parsed);
    error.clear();
    return true;
}

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

bool VerifyUpdatePackage(const std::vector<uint8_t>& package, const UpdateManifest& manifest,
                         const std::string& publicKeyPemPath, std::string& error) {
    if (manifest.sha256.empty() || Sha256Hex(package) != manifest.sha256) {
        error = "The download does not match the update's checksum.";
        return false;
    }
    if (!manifest.signature.empty()) {
        std::vector<uint8_t> signature;
        if (publicKeyPemPath.empty() || !SelfUpdateDetail::DecodeBase64(manifest.signature, signature) ||
            !SelfUpdateDetail::VerifySignature(package, signature, publicKeyPemPath)) {
            error = "The update's signature could not be verified.";
            return false;
        }
    }
    error.clear();
    return true;
}

std::string InstalledFolderOf(const std::string& executablePath) {
    const std::filesystem::path program(executablePath);
    if (program.parent_path().filename() != "bin") return {};
    return program.parent_path().parent_path().string();
}

void RemoveUpdateLeftovers(const std::string& installFolder) {
    namespace fs = std::filesystem;
    if (installFolder.empty()) return;
    std::error_code ignored;
    // Only what an update of ours made: a folder holding our program, or our download.
    for (const char* suffix : {".old", ".new"}) {
        const std::string folder = installFolder + suffix;
        if (fs::is_regular_file(fs::path(folder) / "bin" / "veltrane", ignored)) fs::remove_all(folder, ignored);
    }
    if (fs::is_regular_file(installFolder + ".download", ignored)) fs::remove(installFolder + ".download", ignored);
}

bool InstallUpdate(const std::string& installFolder, const std::vector<uint8_t>& package,
                   const UpdateManifest& manifest, const std::string& publicKeyPemPath, std::string& error) {
    namespace fs = std::filesystem;
    using namespace SelfUpdateDetail;
    error = kCannotInstall;
    if (installFolder.empty() || !fs::is_directory(installFolder)) return false;
    if (!VerifyUpdatePackage(package, manifest, publicKeyPemPath, error)) return false;

    const std::string download = installFolder + ".download";
    const std::string fresh = installFolder + ".new";
    const std::string old = installFolder + ".old";
    std::error_code code;
    for (const std::string& leftover : {download, fresh, old}) fs::remove_all(leftover, code);
    auto fail = [&](const std::string& text) {
        std::error_code ignored;
        fs::remove(download, ignored);
        fs::remove_all(fresh, ignored);
        error = text;
        return false;
    };
    {
        std::ofstream file(download, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
        file.close();
        if (!file) return fail(kCannotChange);
    }
    // The written file is what gets unpacked: check it again, so bytes changed
    // on disk in between are never unpacked.
    {
        std::ifstream file(download, std::ios::binary);
        std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (Sha256Hex(written) != manifest.sha256) return fail(kCannotInstall);
    }
    if (!fs::create_directory(fresh, code)) return fail(kCannotChange);
    if (!RunTool({"/usr/bin/tar", "-xzf", download, "-C", fresh, "--no-same-owner"})) return fail(kCannotInstall);
    fs::remove(download, code);
    if (!fs::is_regular_file(fs::path(fresh) / "bin" / "veltrane")) {
        return fail("The download has no Veltrane program in it.");
    }
    fs::rename(installFolder, old, code);
    if (code) {
        Log::Error("Update: %s could not be moved: %s", installFolder.c_str(), code.message().c_str());
        return fail(kCannotChange);
    }
    fs::rename(fresh, installFolder, code);
    if (code) {
        Log::Error("Update: the new version could not take its place: %s", code.message().c_str());
        std::error_code ignored;
        fs::rename(old, installFolder, ignored);
        return fail(kCannotChange);
    }
    Log::Info("[Veltrane update] Put the new version in place: %s", installFolder.c_str());
    error.clear();
    return true;
}

void FetchUpdate(const std::string& manifestUrl, const std::string& currentVersion, const std::string& publicKeyPemPath,
                 UpdateFetched done) {
    using namespace SelfUpdateDetail;
    if (!IsHttps(manifestUrl)) {
        done(false, UpdateManifest{}, {}, "No update service is set up.");
        return;
    }
    Get(manifestUrl, kMaxManifestBytes, kManifestTimeoutMs,
        [currentVersion, publicKeyPemPath, done](bool ok, std::vector<uint8_t> body, std::string error) {
            UpdateManifest manifest;
            if (!ok) return done(false, manifest, {}, error);
            if (!ParseUpdateManifest(std::string(body.begin(), body.end()), manifest, error)) {
                return done(false, manifest, {}, error);
            }
            if (manifest.version == currentVersion) return done(true, manifest, {}, "");
            try {
                Get(manifest.url, kMaxPackageBytes, kPackageTimeoutMs,
                    [manifest, publicKeyPemPath, done](bool fetched, std::vector<uint8_t> package, std::string text) {
                        if (!fetched) return done(false, manifest, {}, text);
                        if (!VerifyUpdatePackage(package, manifest, publicKeyPemPath, text)) {
                            return done(false, manifest, {}, text);
                        }
                        done(true, manifest, std::move(package), "");
                    });
            } catch (const std::exception& failure) {
                done(false, manifest, {}, failure.what());
            }
        });
}

}  // namespace Veltrane::Platform
