#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/AppServices.h"
#include "os/StorageFiles.h"
#include "os/StorageRoots.h"

namespace Storage = Veltrane::Storage;
namespace fs = std::filesystem;

class StorageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("veltrane-storage-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string P(const std::string& relative) const { return (root_ / relative).string(); }
    void Write(const std::string& relative, const std::string& bytes) const {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }
    fs::path root_;
};

TEST_F(StorageFilesTest, ExistenceChecks) {
    Write("f", "x");
    fs::create_directories(root_ / "d");
    fs::create_symlink(root_ / "f", root_ / "link");
    EXPECT_TRUE(Storage::FileExists(P("f")));
    EXPECT_TRUE(Storage::FileExists(P("link")));
    EXPECT_FALSE(Storage::FileExists(P("d")));
    EXPECT_FALSE(Storage::DirectoryExists(P("f")));
    EXPECT_TRUE(Storage::DirectoryExists(P("d")));
    EXPECT_FALSE(Storage::FileExists(""));
    EXPECT_FALSE(Storage::DirectoryExists(""));
    EXPECT_FALSE(Storage::FileExists(P("missing")));
    EXPECT_EQ(Storage::TryGetFileSize(P("f")), 1u);
    EXPECT_FALSE(Storage::TryGetFileSize(P("d")).has_value());
    EXPECT_FALSE(Storage::TryGetFileSize(P("missing")).has_value());
}

TEST_F(StorageFilesTest, LastWriteTimeIsUnixMilliseconds) {
    Write("f", "x");
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::optional<std::int64_t> time = Storage::TryGetLastWriteTime(P("f"));
    ASSERT_TRUE(time.has_value());
    EXPECT_LT(std::llabs(*time - now), 60000);
    EXPECT_FALSE(Storage::TryGetLastWriteTime(P("missing")).has_value());
}

TEST_F(StorageFilesTest, ReadAllBytesHonoursTheLimit) {
    Write("empty", "");
    Write("ten", "0123456789");
    std::vector<std::uint8_t> out{1, 2};
    EXPECT_TRUE(Storage::TryReadAllBytes(P("empty"), out, 5));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Storage::TryReadAllBytes(P("ten"), out, 10));
    EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");
    EXPECT_FALSE(Storage::TryReadAllBytes(P("ten"), out, 9));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Storage::TryReadAllBytes(P("ten"), out, Storage::NoSizeLimit));
    EXPECT_FALSE(Storage::TryReadAllBytes(P("missing"), out, Storage::NoSizeLimit));
    EXPECT_FALSE(Storage::TryReadAllBytes(root_.string(), out, Storage::NoSizeLimit));
    EXPECT_TRUE(out.empty());
}

TEST_F(StorageFilesTest, WriteAllBytes) {
    std::string error = "old";
    const std::string text = "short";
    Write("f", "a much longer old content");
    EXPECT_TRUE(Storage::TryWriteAllBytes(P("f"), reinterpret_cast<const std::uint8_t*>(text.data()), 5, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(fs::file_size(root_ / "f"), 5u);
    const std::string missing = P("no/such/folder/f");
    EXPECT_FALSE(Storage::TryWriteAllBytes(missing, reinterpret_cast<const std::uint8_t*>(text.data()), 5, error));
    EXPECT_EQ(error, "Access to the path '" + missing + "' is denied.");
}

TEST_F(StorageFilesTest, FoldersAndListings) {
    std::string error = "old";
    EXPECT_TRUE(Storage::TryCreateDirectory(P("a/b/c"), error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Storage::TryCreateDirectory(P("a/b/c"), error));
    Write("file", "x");
    EXPECT_FALSE(Storage::TryCreateDirectory(P("file"), error));
    EXPECT_FALSE(error.empty());

    Write("a/one", "1");
    Write("a/b/two", "22");
    std::vector<std::string> names = Storage::GetFileNames(P("a"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "one"}));
    EXPECT_TRUE(Storage::GetFileNames(P("missing")).empty());

    std::vector<Storage::FileEntry> flat = Storage::ListFiles(P("a") + "/", false);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].path, P("a/one"));
    EXPECT_EQ(flat[0].size, 1u);
    EXPECT_GT(flat[0].lastWriteTime, 0);
    std::vector<Storage::FileEntry> deep = Storage::ListFiles(P("a"), true);
    EXPECT_EQ(deep.size(), 2u);
    EXPECT_TRUE(Storage::ListFiles(P("file"), true).empty());
    EXPECT_TRUE(Storage::ListFiles(P("missing"), true).empty());

    EXPECT_TRUE(Storage::TryDeleteDirectory(P("a"), error));
    EXPECT_FALSE(fs::exists(root_ / "a"));
    EXPECT_TRUE(Storage::TryDeleteDirectory(P("a"), error));
}

TEST(StorageRoots, PersistentDataPath) {
    const std::string saved = Veltrane::AppServices::PersistentDataPath;
    Veltrane::AppServices::PersistentDataPath.clear();
    EXPECT_FALSE(Storage::TryGetPersistentDataPath().has_value());
    Veltrane::AppServices::PersistentDataPath = "/data";
    EXPECT_EQ(Storage::TryGetPersistentDataPath(), "/data");
    Veltrane::AppServices::PersistentDataPath = saved;
}

TEST_F(StorageFilesTest, LastWriteTimeIsStableAcrossReads) {
    Write("f", "x");
    const std::optional<std::int64_t> first = Storage::TryGetLastWriteTime(P("f"));
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(Storage::TryGetLastWriteTime(P("f")), first);
    const std::vector<Storage::FileEntry> listed = Storage::ListFiles(root_.string(), false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].lastWriteTime, *first);
}
