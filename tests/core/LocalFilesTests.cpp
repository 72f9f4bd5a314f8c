#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "base/TextEncoding.h"
#include "core/LocalFiles.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

TEST(LocalFiles, ReadsRegularFilesWhole) {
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
TEST(LocalFiles, RefusesEverythingButRegularFiles) {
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

TEST(LocalFiles, RefusesFilesAboveTheCap) {
    TempFolder folder;
    const std::string path = (folder.Path() / "big.bin").string();
    { std::ofstream out(path, std::ios::binary); }
    // Sparse: no disk space is used.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(Core::kMaxLocalFileBytes + 1)), 0);
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(Core::ReadLocalFile(path, bytes, error));
    EXPECT_EQ(error, "The file is larger than 536870912 bytes.");
    EXPECT_TRUE(bytes.empty());
}

TEST(LocalFiles, TextHelpers) {
    EXPECT_TRUE(Core::StartsWithIgnoreCase(u"APP-Storage:/x", u"app-storage:"));
    EXPECT_TRUE(Core::StartsWithIgnoreCase(u"ÄBC", u"äb"));
    EXPECT_FALSE(Core::StartsWithIgnoreCase(u"ap", u"app:"));
    EXPECT_EQ(Core::TrimWhitespace(u"\u3000 a b\t\n"), u"a b");
    EXPECT_EQ(Core::TrimWhitespace(u"   "), u"");
    EXPECT_EQ(Core::ToNarrowPath(u"/tmp/ü"), "/tmp/\xC3\xBC");
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(LocalFiles, SiteFolderMappingStaysInsideTheFolder) {
    struct Case {
        const char16_t* url;
        const char* expected;
    };
    const Case cases[] = {
        {u"http://games.example/a/b.swf?x=1", "/site/games.example/a/b.swf"},
        {u"https://Games.Example/a%20b.swf", "/site/games.example/a b.swf"},
        {u"http://h/../../etc/passwd", "/site/h/etc/passwd"},                   // dot segments go before mapping
        {u"http://h/a/%2e%2e/%2E%2E/%2e%2e/etc/passwd", "/site/h/etc/passwd"},  // escaped dots too
        {u"http://h/a%5C..%5C..%5Cx", ""},
        {u"http://h/a%00b", ""},
        {u"file:///etc/passwd", ""},
        {u"ftp://h/x", ""},
        {u"relative.swf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Core::MapUrlIntoSiteFolder("/site/", c.url), c.expected) << TextEncoding::Utf16ToUtf8(c.url);
    EXPECT_EQ(Core::MapUrlIntoSiteFolder("", u"http://h/x"), "");
}

TEST(LocalFiles, ImportsAreServedFromTheSiteFolder) {
    TempFolder folder;
    SwfWriter library(8);
    library.DefineShape(3, SwfRect{0, 100, 0, 100}, SwfRgba{0, 255, 0, 255});
    ExportAssets(library, {{3, "hero"}});
    library.ShowFrame();
    library.End();
    folder.Write("site/cdn.example/lib/assets.swf", library.Build());
    SwfWriter main(8);
    ImportAssets(main, "http://cdn.example/lib/assets.swf", {{7, "hero"}});
    ImportAssets(main, "http://cdn.example/lib/%2e%2e/%2e%2e/%2e%2e/secret.swf", {{8, "x"}});
    main.ShowFrame();
    main.End();
    folder.Write("secret.swf", library.Build());

    RuntimeHolder runtime;
    runtime->siteFolder = (folder.Path() / "site").string();
    runtime->movieUrl = u"http://game.example/main.swf";
    runtime->Load(main.Build(), Core::SwfQuality::High, false, false);
    ASSERT_EQ(runtime->movieContexts.size(), 2u);
    EXPECT_EQ(runtime->movieContexts[1]->url, u"http://cdn.example/lib/assets.swf");
    EXPECT_TRUE(HasIssue(*runtime.diagnostics, "': no host import resolver was provided."));
}

TEST(LocalFiles, AirRootsBelongToTheRuntimeThatSetThem) {
    RuntimeHolder worker;
    worker->workerMode = true;
    worker->RegisterAirRoots("/apps/game", "/store/game");
    EXPECT_EQ(Core::AirApplicationRoot(), u"");

    RuntimeHolder runtime;
    runtime->RegisterAirRoots("/apps/game", "/store/game");
    EXPECT_EQ(Core::AirApplicationRoot(), u"file:///apps/game/");
    worker->Unload();  // not the worker's to clear
    EXPECT_EQ(Core::AirStorageRoot(), u"file:///store/game/");
    runtime->Unload();
    EXPECT_EQ(Core::AirApplicationRoot(), u"");
    EXPECT_EQ(Core::AirStorageRoot(), u"");
}

}  // namespace
}  // namespace Veltrane::CoreTesting
