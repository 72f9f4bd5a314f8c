// Self-update: manifests, checksum and signature checks before any byte is
// unpacked, the swap by rename, and fetching over HTTPS from a configured
// service only (the HTTPS case runs in its own process with the libcurl
// stand-in that trusts the tests' certificate authority).
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/HttpTransfer.h"
#include "platform/SelfUpdate.h"
#include "tests/platform/TlsTestKit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Veltrane::Platform::UpdateManifest;
namespace Update = Veltrane::Platform;

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return Bytes(text.begin(), text.end());
}

std::string Base64(const Bytes& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

// An Ed25519 key pair: the public half as a PEM file, and signing.
class SigningKey {
public:
    explicit SigningKey(const std::string& publicPath) : path(publicPath) {
        key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        FILE* file = std::fopen(path.c_str(), "w");
        PEM_write_PUBKEY(file, key_);
        std::fclose(file);
    }
    ~SigningKey() { EVP_PKEY_free(key_); }
    std::string Sign(const Bytes& message) const {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        size_t length = 64;
        Bytes signature(length);
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, signature.data(), &length, message.data(), message.size());
        EVP_MD_CTX_free(context);
        signature.resize(length);
        return Base64(signature);
    }
    std::string path;

private:
    EVP_PKEY* key_ = nullptr;
};

class SelfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-update-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        installed = root + "/Veltrane";
        fs::create_directories(installed + "/bin");
        std::ofstream(installed + "/bin/veltrane") << "old";
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }

    // A gzip'd tar of a folder holding the given files.
    Bytes Package(const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string staging = root + "/staging";
        fs::remove_all(staging);
        for (const auto& [name, text] : files) {
            fs::create_directories(fs::path(staging + "/" + name).parent_path());
            std::ofstream(staging + "/" + name) << text;
        }
        fs::create_directories(staging);
        const std::string archive = root + "/package.tar.gz";
        const std::string command = "tar -czf '" + archive + "' -C '" + staging + "' .";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadBytes(archive);
    }

    UpdateManifest ManifestFor(const Bytes& package) {
        UpdateManifest manifest;
        manifest.version = "9.9.9";
        manifest.url = "https://updates.invalid/p.tar.gz";
        manifest.sha256 = Update::Sha256Hex(package);
        return manifest;
    }

    std::string root;
    std::string installed;
};

TEST_F(SelfUpdateTest, ManifestsTable) {
    const std::string hash(64, 'a');
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"{\"version\":\"1.9.0\",\"url\":\"https://h/p.tar.gz\",\"sha256\":\"" + hash + "\"}", true},
        {"{\"version\":\"1.9.0\",\"url\":\"HTTPS://h/p\",\"sha256\":\"" + std::string(64, 'F') + "\"}", true},
        {"{\"version\":\"1.9.0\",\"url\":\"http://h/p.tar.gz\",\"sha256\":\"" + hash + "\"}", false},
        {"{\"version\":\"1.9.0\",\"url\":\"https://h/p\",\"sha256\":\"" + hash.substr(1) + "\"}", false},
        {"{\"version\":\"1.9.0\",\"url\":\"https://h/p\",\"sha256\":\"" + std::string(64, 'g') + "\"}", false},
        {"{\"url\":\"https://h/p\",\"sha256\":\"" + hash + "\"}", false},
        {"[1,2]", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        UpdateManifest manifest;
        std::string error;
        EXPECT_EQ(Update::ParseUpdateManifest(c.text, manifest, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(manifest.sha256.find_first_of("ABCDEF"), std::string::npos);
        } else {
            EXPECT_EQ(error, "The update service sent no usable description.");
        }
    }
}

TEST_F(SelfUpdateTest, ChecksumAndSignature) {
    const Bytes package = {'p', 'k', 'g'};
    SigningKey key(root + "/key.pem");
    SigningKey other(root + "/other.pem");
    UpdateManifest manifest = ManifestFor(package);
    std::string error;
    EXPECT_TRUE(Update::VerifyUpdatePackage(package, manifest, "", error)) << error;
    EXPECT_FALSE(Update::VerifyUpdatePackage({'p', 'k', 'G'}, manifest, "", error));
    EXPECT_EQ(error, "The download does not match the update's checksum.");

    manifest.signature = key.Sign(package);
    EXPECT_TRUE(Update::VerifyUpdatePackage(package, manifest, key.path, error)) << error;
    // A signature nobody can check, or one of another key, is refused.
    EXPECT_FALSE(Update::VerifyUpdatePackage(package, manifest, "", error));
    EXPECT_EQ(error, "The update's signature could not be verified.");
    EXPECT_FALSE(Update::VerifyUpdatePackage(package, manifest, other.path, error));
    manifest.signature = "not base64!";
    EXPECT_FALSE(Update::VerifyUpdatePackage(package, manifest, key.path, error));
}

TEST_F(SelfUpdateTest, InstallSwapsTheFolders) {
    const Bytes package = Package({{"bin/veltrane", "new"}, {"bin/libveltrane_jit.so", "jit"}});
    fs::create_directories(installed + ".new/stale");
    std::string error;
    ASSERT_TRUE(Update::InstallUpdate(installed, package, ManifestFor(package), "", error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadText(installed + "/bin/veltrane"), "new");
    EXPECT_EQ(ReadText(installed + "/bin/libveltrane_jit.so"), "jit");
    EXPECT_EQ(ReadText(installed + ".old/bin/veltrane"), "old");
    EXPECT_FALSE(fs::exists(installed + ".new"));
    EXPECT_FALSE(fs::exists(installed + ".download"));

    Update::RemoveUpdateLeftovers(installed);
    EXPECT_FALSE(fs::exists(installed + ".old"));
    EXPECT_TRUE(fs::exists(installed + "/bin/veltrane"));
}

TEST_F(SelfUpdateTest, UnverifiedOrUnusablePackagesChangeNothing) {
    const Bytes package = Package({{"bin/veltrane", "new"}});
    UpdateManifest wrong = ManifestFor(package);
    wrong.sha256[0] = wrong.sha256[0] == '0' ? '1' : '0';
    std::string error;
    EXPECT_FALSE(Update::InstallUpdate(installed, package, wrong, "", error));
    EXPECT_EQ(error, "The download does not match the update's checksum.");
    // Nothing was written, let alone unpacked.
    EXPECT_FALSE(fs::exists(installed + ".download"));
    EXPECT_FALSE(fs::exists(installed + ".new"));

    const Bytes empty = Package({{"readme.txt", "no program"}});
    EXPECT_FALSE(Update::InstallUpdate(installed, empty, ManifestFor(empty), "", error));
    EXPECT_EQ(error, "The download has no Veltrane program in it.");

    const Bytes garbage(1000, 'x');
    EXPECT_FALSE(Update::InstallUpdate(installed, garbage, ManifestFor(garbage), "", error));
    EXPECT_EQ(error, "The update could not be installed.");

    for (const char* leftover : {".new", ".old", ".download"}) EXPECT_FALSE(fs::exists(installed + leftover));
    EXPECT_EQ(ReadText(installed + "/bin/veltrane"), "old");
}

TEST_F(SelfUpdateTest, InstalledFolderOfAProgram) {
    EXPECT_EQ(Update::InstalledFolderOf("/opt/Veltrane/bin/veltrane"), "/opt/Veltrane");
    EXPECT_EQ(Update::InstalledFolderOf("/usr/local/veltrane"), "");
}

struct Fetched {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false, ok = false;
    Bytes package;
    std::string error;
    UpdateManifest manifest;
    Update::UpdateFetched Callback() {
        return [this](bool good, const UpdateManifest& m, Bytes bytes, std::string text) {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            ok = good;
            manifest = m;
            package = std::move(bytes);
            error = std::move(text);
            changed.notify_all();
        };
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return done; });
    }
};

TEST_F(SelfUpdateTest, NoServiceContactsNothing) {
    for (const char* url : {"", "http://127.0.0.1:1/m.json"}) {
        Fetched fetched;
        Update::FetchUpdate(url, "1.8.0", "", fetched.Callback());
        EXPECT_TRUE(fetched.done);
        EXPECT_FALSE(fetched.ok);
        EXPECT_EQ(fetched.error, "No update service is set up.");
    }
}

class SelfUpdateProcess : public SelfUpdateTest {
protected:
    void SetUp() override {
        if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
        const char* shim = std::getenv("VELTRANE_TEST_CURL_SHIM");
        if (shim == nullptr || *shim == '\0') GTEST_SKIP() << "VELTRANE_TEST_CURL_SHIM is not set";
        SelfUpdateTest::SetUp();
        Veltrane::Platform::SetHttpLibraryNames({shim});
    }
};

TEST_F(SelfUpdateProcess, FetchesVerifiesAndInstalls) {
    Veltrane::PlatformTests::TlsTestCertificates certificates;
    setenv("VELTRANE_TEST_CURL_CA_FILE", certificates.CaFile().c_str(), 1);
    const Bytes package = Package({{"bin/veltrane", "fetched"}});
    SigningKey key(root + "/key.pem");
    // Both servers serve files from the working folder.
    const fs::path before = fs::current_path();
    const std::string served = root + "/served";
    fs::create_directories(served);
    fs::current_path(served);
    std::ofstream(served + "/p.tar.gz", std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    using Veltrane::PlatformTests::OpenSslServer;
    OpenSslServer packageServer(certificates.CertFile("good"), certificates.KeyFile("good"), {"-WWW"});
    std::ofstream(served + "/m.json") << "{\"version\":\"1.9.0\",\"url\":\"https://localhost:" << packageServer.Port()
                                      << "/p.tar.gz\",\"sha256\":\"" << Update::Sha256Hex(package)
                                      << "\",\"signature\":\"" << key.Sign(package) << "\"}";
    OpenSslServer manifestServer(certificates.CertFile("good"), certificates.KeyFile("good"), {"-WWW"});
    fs::current_path(before);

    Fetched fetched;
    Update::FetchUpdate("https://localhost:" + std::to_string(manifestServer.Port()) + "/m.json", "1.8.0", key.path,
                        fetched.Callback());
    ASSERT_TRUE(fetched.Wait());
    ASSERT_TRUE(fetched.ok) << fetched.error;
    EXPECT_EQ(fetched.manifest.version, "1.9.0");
    EXPECT_EQ(fetched.package, package);
    std::string error;
    ASSERT_TRUE(Update::InstallUpdate(installed, fetched.package, fetched.manifest, key.path, error)) << error;
    EXPECT_EQ(ReadText(installed + "/bin/veltrane"), "fetched");
}

}  // namespace
