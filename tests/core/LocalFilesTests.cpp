#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/LocalFiles.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

TEST(LocalFiles, ReadsRegularFilesWhole)
{
    TempFolder folder;
    const Bytes data = {1, 2, 3, 4, 5};
    const std::string path = folder.Write("a.bin", data);
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Core::ReadLocalFile(path, bytes, error));
    EXPECT_EQ(bytes, data);
    EXPECT_EQ(error, "");

    const std::string empty = folder.Write("empty.bin", Bytes());
    bytes = {9};
    ASSERT_TRUE(Core::ReadLocalFile(empty, bytes, error));
    EXPECT_TRUE(bytes.empty());
}

// Only regular files are read: a directory has no meaningful size, a FIFO
// would block the thread and a device never ends.
TEST(LocalFiles, RefusesEverythingButRegularFiles)
{
    TempFolder folder;
    const std::string fifo = (folder.Path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {folder.Path().string(), fifo, "/dev/zero", "/dev/null"};
    for (const std::string& path : paths) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(Core::ReadLocalFile(path, bytes, error)) << path;
        EXPECT_EQ(error, "Not a regular file.") << path;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(Core::ReadLocalFile((folder.Path() / "missing").string(), bytes, error));
    EXPECT_EQ(error, "Could not open the file.");
}

TEST(LocalFiles, RefusesFilesAboveTheCap)
{
    TempFolder folder;
    const std::string path = (folder.Path() / "big.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
    }
    // Sparse: no disk space is used.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Core::kMaxLocalFileBytes + 1)), 0);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(Core::ReadLocalFile(path, bytes, error));
    EXPECT_EQ(error, "The file is larger than 536870912 bytes.");
    EXPECT_TRUE(bytes.empty());
}

TEST(LocalFiles, TextHelpers)
{
    EXPECT_TRUE(Core::StartsWithIgnoreCase(u"APP-Storage:/x", u"app-storage:"));
    EXPECT_TRUE(Core::StartsWithIgnoreCase(u"ÄBC", u"äb"));
    EXPECT_FALSE(Core::StartsWithIgnoreCase(u"ap", u"app:"));
    EXPECT_EQ(Core::TrimWhitespace(u"\u3000 a b\t\n"), u"a b");
    EXPECT_EQ(Core::TrimWhitespace(u"   "), u"");
    EXPECT_EQ(Core::ToNarrowPath(u"/tmp/ü"), "/tmp/\xC3\xBC");
}

}  // namespace
}  // namespace Veltrane::CoreTesting
