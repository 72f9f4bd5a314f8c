// Host files, resources, folders and the atomic whole-file write.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/LinuxHost.h"

namespace {

namespace fs = std::filesystem;
using Veltrane::Platform::LinuxHost;

class HostFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-host-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        host.resourcesPath = root + "/Resources";
        fs::create_directories(host.resourcesPath + "/Veltrane/Lang");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    std::string root;
    LinuxHost host;
};

TEST_F(HostFilesTest, ReadFileOfEmptyFileFolderAndMissingPath) {
    Put(root + "/empty", "");
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_TRUE(host.ReadFile(root + "/empty", bytes));
    EXPECT_TRUE(bytes.empty());
    bytes = {7};
    EXPECT_FALSE(host.ReadFile(root, bytes));
    EXPECT_FALSE(host.ReadFile(root + "/missing", bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{7});
}

TEST_F(HostFilesTest, WriteFileCreatesFoldersAndEmptyFiles) {
    const std::string path = root + "/a/b/c.bin";
    const uint8_t data[] = {1, 2, 3, 4};
    ASSERT_TRUE(host.WriteFile(path, data, sizeof data));
    std::vector<uint8_t> back;
    ASSERT_TRUE(host.ReadFile(path, back));
    EXPECT_EQ(back, std::vector<uint8_t>(data, data + 4));
    ASSERT_TRUE(host.WriteFile(path, nullptr, 0));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(HostFilesTest, WriteOverAFolderFailsAndLeavesNoTemporaryFile) {
    fs::create_directories(root + "/folder/child");
    const uint8_t data[] = {9};
    EXPECT_FALSE(host.WriteFile(root + "/folder", data, 1));
    EXPECT_TRUE(fs::is_directory(root + "/folder/child"));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(HostFilesTest, WriteNeverFollowsAPlantedLink) {
    // Whatever name a writer picks for its temporary file, an existing link of
    // that name is not written through.
    Put(root + "/victim", "keep");
    const std::string target = root + "/save.dat";
    for (const char* suffix : {".tmp", ".tmp.0"}) fs::create_symlink(root + "/victim", target + suffix);
    const std::string text = "new";
    ASSERT_TRUE(host.WriteFile(target, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(Get(root + "/victim"), "keep");
    EXPECT_EQ(Get(target), "new");
}

TEST_F(HostFilesTest, WriteInterruptedBeforeTheRenameLeavesTheOldFileWhole) {
    const std::string path = root + "/prefs.json";
    const std::string old(100000, 'o');
    Put(path, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer dies between the synced temporary file and the rename.
        Veltrane::Platform::AtomicFile::detail::beforeRename = [](const std::string&) { _exit(7); };
        const std::string fresh(200000, 'n');
        LinuxHost writer;
        writer.WriteFile(path, reinterpret_cast<const uint8_t*>(fresh.data()), fresh.size());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(Get(path), old);
    // At most the dead writer's temporary file remains, complete.
    const std::vector<std::string> leftovers = Leftovers();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(fs::file_size(root + "/" + leftovers[0]), 200000u);
}

TEST_F(HostFilesTest, ConcurrentWritersEachLeaveAWholeFile) {
    const std::string path = root + "/shared.sav";
    const std::string a(300000, 'a'), b(200000, 'b');
    std::atomic<bool> torn{false};
    auto writer = [&](const std::string& text) {
        LinuxHost own;
        for (int i = 0; i < 40; ++i) {
            if (!own.WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size())) torn = true;
            const std::string now = Get(path);
            if (now != a && now != b) torn = true;
        }
    };
    std::thread first(writer, a), second(writer, b);
    first.join();
    second.join();
    EXPECT_FALSE(torn.load());
    const std::string last = Get(path);
    EXPECT_TRUE(last == a || last == b);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(HostFilesTest, ResourcesStayInsideTheResourcesFolder) {
    Put(root + "/secret", "secret");
    Put(host.resourcesPath + "/Veltrane/Lang/en.txt", "hello");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(host.ReadResource("Veltrane/Lang/en.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
    for (const std::string& name : {root + "/secret", std::string("../secret"), std::string("Veltrane/../../secret"),
                                    std::string("Veltrane/Lang/../../../secret"), std::string("..")}) {
        EXPECT_FALSE(host.ReadResource(name, bytes)) << name;
    }
    EXPECT_TRUE(host.ListResources("../").empty());
    // Names that merely contain dots are fine.
    Put(host.resourcesPath + "/Veltrane/..x", "dots");
    EXPECT_TRUE(host.ReadResource("Veltrane/..x", bytes));
    // Without a packaged game the movie name is an ordinary resource.
    EXPECT_FALSE(host.ReadResource("Standalone/Movie", bytes));
}

TEST_F(HostFilesTest, ListResourcesGivesResourceRelativePaths) {
    Put(host.resourcesPath + "/Veltrane/Lang/en.txt", "12345");
    fs::create_directories(host.resourcesPath + "/Veltrane/Lang/sub");
    for (const std::string& folder : {std::string("Veltrane/Lang/"), std::string("Veltrane/Lang")}) {
        auto entries = host.ListResources(folder);
        ASSERT_EQ(entries.size(), 2u);
        for (const auto& entry : entries) {
            EXPECT_EQ(entry.path, "Veltrane/Lang/" + entry.name);
            if (entry.name == "en.txt") {
                EXPECT_FALSE(entry.isDirectory);
                EXPECT_EQ(entry.size, 5u);
                EXPECT_GT(entry.modifiedMs, 0);
            } else {
                EXPECT_TRUE(entry.isDirectory);
                EXPECT_EQ(entry.size, 0u);
            }
        }
    }
    auto top = host.ListResources("");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].path, "Veltrane");
}

TEST_F(HostFilesTest, FolderOperations) {
    EXPECT_TRUE(host.CreateDirectory(root + "/x/y"));
    EXPECT_TRUE(host.CreateDirectory(root + "/x/y"));
    EXPECT_TRUE(host.FileExists(root + "/x"));
    Put(root + "/x/y/f", "f");
    EXPECT_FALSE(host.DeleteFile(root + "/x/y"));
    EXPECT_TRUE(host.FileExists(root + "/x/y/f"));
    EXPECT_TRUE(host.DeleteFile(root + "/x/y/f"));
    EXPECT_TRUE(host.DeleteFile(root + "/x/y"));
    EXPECT_FALSE(host.DeleteFile(root + "/x/y"));
    EXPECT_FALSE(host.FileExists(root + "/x/y"));
    EXPECT_TRUE(host.ListDirectory(root + "/missing").empty());
    Put(root + "/plain", "p");
    EXPECT_TRUE(host.ListDirectory(root + "/plain").empty());
}

TEST_F(HostFilesTest, DocumentsAndUserDataFollowTheSaveFolder) {
    host.documentsPath = "/home/u/Documents";
    EXPECT_EQ(host.GetDocumentsPath(), "/home/u/Documents");
    host.gameSaveFolder = "/home/u/.local/share/Veltrane/Exported Games/g";
    EXPECT_EQ(host.GetDocumentsPath(), host.gameSaveFolder);
    EXPECT_EQ(host.GetUserDataPath(), host.gameSaveFolder);
    EXPECT_EQ(host.GetDataPath(), "");
}

struct DocumentsCase {
    const char* fileText;
    const char* expected;
};

class DocumentsPathTest : public HostFilesTest, public ::testing::WithParamInterface<DocumentsCase> {};

TEST_P(DocumentsPathTest, ReadsUserDirs) {
    const std::string home = root + "/home";
    fs::create_directories(home + "/.config");
    Put(home + "/.config/user-dirs.dirs", GetParam().fileText);
    std::string expected = GetParam().expected;
    if (expected.rfind("HOME", 0) == 0) expected = home + expected.substr(4);
    EXPECT_EQ(Veltrane::Platform::LinuxHostDetail::FindDocumentsPath(home, ""), expected);
}

INSTANTIATE_TEST_SUITE_P(
    UserDirs, DocumentsPathTest,
    ::testing::Values(DocumentsCase{"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "HOME/Docs"},
                      DocumentsCase{"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "HOME/Documents"},
                      DocumentsCase{"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "HOME/Documents"},
                      DocumentsCase{"XDG_DOCUMENTS_DIR=\"Docs\"\n", "HOME/Documents"},
                      DocumentsCase{"XDG_DOCUMENTS_DIR=\"/data/a\"\nXDG_DOCUMENTS_DIR=\"/data/b\"\n", "/data/b"},
                      DocumentsCase{"XDG_DOCUMENTS_DIR=\"/data/a\"\nXDG_DOCUMENTS_DIR=\"\"\n", "HOME/Documents"},
                      DocumentsCase{"# XDG_DOCUMENTS_DIR=\"/x\"\nXDG_MUSIC_DIR=\"/m\"\n", "HOME/Documents"},
                      DocumentsCase{"XDG_DOCUMENTS_DIR=/no/quotes\n", "HOME/Documents"}));

TEST(DocumentsPath, WithoutHome) { EXPECT_EQ(Veltrane::Platform::LinuxHostDetail::FindDocumentsPath("", ""), "/tmp"); }

}  // namespace
