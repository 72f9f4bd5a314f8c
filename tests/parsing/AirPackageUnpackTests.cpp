#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/AppServices.h"
#include "parsing/air/AirPackage.h"
#include "tests/support/ZipTestWriter.h"

using Veltrane::Parsing::AirDescriptor;
using Veltrane::Parsing::AirPackage;
namespace Zip = Veltrane::ZipTestWriter;
namespace fs = std::filesystem;

namespace {

const std::string kAirDescriptor = "META-INF/AIR/application.xml";

void WriteAirFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void WriteAirFile(const fs::path& path, const Zip::Bytes& bytes) {
    WriteAirFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string ReadAirFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Zip::Bytes GamePackage(const std::vector<Zip::Entry>& more = {}) {
    std::vector<Zip::Entry> entries = {
        Zip::Stored("mimetype", "application/vnd.adobe.air-application-installer-package+zip"),
        Zip::Deflated(kAirDescriptor, Zip::Descriptor("swf/Main.swf")), Zip::Stored("swf/", ""),
        Zip::Deflated("swf/Main.swf", "FWS main"), Zip::Deflated("data/level1.xml", "<level/>")};
    entries.insert(entries.end(), more.begin(), more.end());
    return Zip::Build(entries);
}

}  // namespace

class AirUnpackTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("veltrane-airunpack-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        savedDataPath_ = Veltrane::AppServices::PersistentDataPath;
        Veltrane::AppServices::PersistentDataPath = (root_ / "data").string() + "/";
    }
    void TearDown() override {
        Veltrane::AppServices::PersistentDataPath = savedDataPath_;
        fs::remove_all(root_);
    }
    fs::path AppsFolder() const { return root_ / "data" / "Veltrane" / "AIR Apps"; }

    fs::path root_;
    std::string savedDataPath_;
};

TEST_F(AirUnpackTest, UnpacksOnceAndReusesWhileUnchanged) {
    const fs::path package = root_ / "My Game?.air";
    WriteAirFile(package, GamePackage());
    std::string error = "stale";
    const std::string main = AirPackage::Unpack(package.string(), error);
    EXPECT_EQ(error, "");
    const fs::path folder = AppsFolder() / "My Game_";
    EXPECT_EQ(main, (folder / "swf/Main.swf").string());
    EXPECT_EQ(ReadAirFile(folder / "swf/Main.swf"), "FWS main");
    EXPECT_EQ(ReadAirFile(folder / "data/level1.xml"), "<level/>");
    EXPECT_FALSE(fs::exists(folder / "mimetype"));
    const auto stamp = std::to_string(fs::file_size(package)) + " ";
    EXPECT_TRUE(ReadAirFile(folder / ".veltrane-package").starts_with(stamp));

    // A second open reuses the folder: what was written into it survives.
    WriteAirFile(folder / "save.dat", "progress");
    EXPECT_EQ(AirPackage::Unpack(package.string(), error), main);
    EXPECT_TRUE(fs::exists(folder / "save.dat"));

    // A new write time makes the folder stale: it is unpacked afresh.
    fs::last_write_time(package, fs::last_write_time(package) + std::chrono::seconds(5));
    EXPECT_EQ(AirPackage::Unpack(package.string(), error), main);
    EXPECT_FALSE(fs::exists(folder / "save.dat"));
    EXPECT_EQ(ReadAirFile(folder / "swf/Main.swf"), "FWS main");
}

TEST_F(AirUnpackTest, FolderNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"x/My Game?.air", "My Game_"}, {"x/.air", "AIR game"},
        {"Game. .air", "Game"},         {"a\\b/c<d>.e.air", "c_d_.e"},
        {"...air", "AIR game"},         {" \tpad \r.apk", "_pad _"},
        {"ctl\x01.airi", "ctl_"},       {"caf\xC3\xA9.air", "caf\xC3\xA9"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(AirPackage::PackageFolderName(AirPackage::NormalizePath(path)), name) << path;
}

TEST_F(AirUnpackTest, HostileEntriesRefuseTheWholePackage) {
    Zip::Entry encrypted = Zip::Stored("secret.bin", "x");
    encrypted.flags = 1;
    Zip::Entry lying = Zip::Stored("lying.bin", "abc");
    lying.uncompressedSize = 4;
    const std::pair<const char*, Zip::Entry> cases[] = {
        {"climbs out", Zip::Stored("../evil.txt", "x")},
        {"climbs out with backslashes", Zip::Stored("a\\..\\..\\evil.txt", "x")},
        {"absolute", Zip::Stored("/tmp/evil.txt", "x")},
        {"drive", Zip::Stored("C:/evil.txt", "x")},
        {"dot component", Zip::Stored("a/./b", "x")},
        {"encrypted", encrypted},
        {"lying size", lying},
    };
    for (const auto& [label, entry] : cases) {
        const fs::path package = root_ / "Evil.air";
        WriteAirFile(package, GamePackage({entry}));
        std::string error;
        EXPECT_EQ(AirPackage::Unpack(package.string(), error), "") << label;
        EXPECT_EQ(error, "That AIR game could not be unpacked.") << label;
        EXPECT_FALSE(fs::exists(AppsFolder() / "Evil")) << label;
        EXPECT_FALSE(fs::exists(root_ / "data" / "Veltrane" / "evil.txt")) << label;
        EXPECT_FALSE(fs::exists(AppsFolder() / "evil.txt")) << label;
    }
}

TEST_F(AirUnpackTest, OverlappingEntriesAreRefused) {
    // Two central headers share one local entry: the classic way to make a
    // small archive expand many times over.
    const Zip::Bytes base = GamePackage();
    std::vector<Zip::Entry> entries = {Zip::Deflated(kAirDescriptor, Zip::Descriptor("Main.swf")),
                                       Zip::Deflated("Main.swf", std::string(1000, 'a'))};
    Zip::Entry copy = Zip::Deflated("copy.swf", std::string(1000, 'a'));
    const Zip::Bytes honest = Zip::Build(entries);
    // The second entry's local header sits right after the first entry's data.
    std::vector<Veltrane::Parsing::AirPackageEntry> read;
    ASSERT_TRUE(AirPackage::ReadCentralDirectory(honest, read));
    copy.localHeaderOffset = read[1].LocalHeaderOffset;
    entries.push_back(copy);
    const Zip::Bytes overlapping = Zip::Build(entries);
    const fs::path destination = root_ / "dest";
    AirDescriptor descriptor;
    std::string error;
    EXPECT_TRUE(AirPackage::UnpackTo(honest, destination.string(), descriptor, error)) << error;
    fs::remove_all(destination);
    EXPECT_FALSE(AirPackage::UnpackTo(overlapping, destination.string(), descriptor, error));
    EXPECT_EQ(error, "That AIR game could not be unpacked.");
    EXPECT_FALSE(fs::exists(destination)) << "nothing is written before the check";
}

TEST_F(AirUnpackTest, TotalSizeIsBoundedByThePackageSize) {
    // About 300 KB of DEFLATE that expands to 300 MB: far more than the
    // package's size allows, refused before anything is inflated.
    const int megabytes = 300;
    const Zip::Bytes package = GamePackage({Zip::DeflatedZeros("zeros.bin", megabytes, megabytes << 20)});
    ASSERT_LT(package.size(), 1u << 20);
    const fs::path destination = root_ / "dest";
    AirDescriptor descriptor;
    std::string error;
    EXPECT_FALSE(AirPackage::UnpackTo(package, destination.string(), descriptor, error));
    EXPECT_EQ(error, "That AIR game could not be unpacked.");
    EXPECT_FALSE(fs::exists(destination / "zeros.bin"));
}

TEST_F(AirUnpackTest, AndroidPackageUnpacksOnlyItsAssets) {
    const fs::path package = root_ / "game.apk";
    WriteAirFile(package, Zip::Build({Zip::Stored("AndroidManifest.xml", "m"), Zip::Stored("mimetype", "m"),
                                      Zip::Deflated("assets/" + kAirDescriptor, Zip::Descriptor("Main.swf")),
                                      Zip::Stored("assets/Main.swf", "swf"), Zip::Stored("assets/mimetype", "kept")}));
    std::string error;
    const std::string main = AirPackage::Unpack(package.string(), error);
    const fs::path folder = AppsFolder() / "game";
    EXPECT_EQ(main, (folder / "Main.swf").string()) << error;
    EXPECT_TRUE(fs::exists(folder / kAirDescriptor));
    EXPECT_FALSE(fs::exists(folder / "AndroidManifest.xml"));
    EXPECT_FALSE(fs::exists(folder / "assets"));
    EXPECT_EQ(ReadAirFile(folder / "mimetype"), "kept") << "only the top-level mimetype of a plain package is left out";
}

TEST_F(AirUnpackTest, OpenFailures) {
    std::string error;
    WriteAirFile(root_ / "notzip.air", "plain text");
    EXPECT_EQ(AirPackage::Unpack((root_ / "notzip.air").string(), error), "");
    EXPECT_EQ(error, "That file is not an Adobe AIR game.");

    WriteAirFile(root_ / "web.air", Zip::Build({Zip::Stored(kAirDescriptor, Zip::Descriptor("index.html")),
                                                Zip::Stored("index.html", "<html/>")}));
    EXPECT_EQ(AirPackage::Unpack((root_ / "web.air").string(), error), "");
    EXPECT_EQ(error, "That AIR app is made of web pages, not a Flash movie.");
    EXPECT_FALSE(fs::exists(AppsFolder() / "web"));

    EXPECT_EQ(AirPackage::Unpack((root_ / "missing.air").string(), error), "");
    EXPECT_EQ(error, "That AIR game could not be unpacked.");

    WriteAirFile(root_ / "nomain.air", Zip::Build({Zip::Stored(kAirDescriptor, Zip::Descriptor("Main.swf"))}));
    EXPECT_EQ(AirPackage::Unpack((root_ / "nomain.air").string(), error), "");
    EXPECT_EQ(error, "That AIR game could not be unpacked.");
    EXPECT_FALSE(fs::exists(AppsFolder() / "nomain"));

    Veltrane::AppServices::PersistentDataPath.clear();
    WriteAirFile(root_ / "ok.air", GamePackage());
    EXPECT_EQ(AirPackage::Unpack((root_ / "ok.air").string(), error), "");
    EXPECT_EQ(error, "That AIR game could not be unpacked.");

    EXPECT_EQ(AirPackage::Unpack((root_ / "movie.swf").string(), error), "");
    EXPECT_EQ(error, "");
}

TEST_F(AirUnpackTest, WriteFailureKeepsItsOwnMessage) {
    // "a" is written as a file, then "a/b.swf" needs "a" as a folder.
    const Zip::Bytes package =
        Zip::Build({Zip::Stored(kAirDescriptor, Zip::Descriptor("Main.swf")), Zip::Stored("Main.swf", "swf"),
                    Zip::Stored("a", "file"), Zip::Stored("a/b.swf", "x")});
    AirDescriptor descriptor;
    std::string error;
    EXPECT_FALSE(AirPackage::UnpackTo(package, (root_ / "dest").string(), descriptor, error));
    EXPECT_EQ(error, "The AIR game's files could not be written.");
}

TEST_F(AirUnpackTest, BundlesLaunchersAndAppRoots) {
    std::string error;
    const fs::path bundle = root_ / "Game.app";
    WriteAirFile(bundle / "Contents/Resources" / kAirDescriptor, Zip::Descriptor("Main.swf"));
    EXPECT_EQ(AirPackage::Unpack(bundle.string() + "/", error), (bundle / "Contents/Resources/Main.swf").string());
    EXPECT_EQ(error, "");
    WriteAirFile(bundle / "Contents/Resources" / kAirDescriptor, Zip::Descriptor("index.html"));
    EXPECT_EQ(AirPackage::Unpack(bundle.string(), error), "");
    EXPECT_EQ(error, "That AIR app is made of web pages, not a Flash movie.");
    fs::create_directories(root_ / "Other.app");
    EXPECT_EQ(AirPackage::Unpack((root_ / "Other.app").string(), error), "");
    EXPECT_EQ(error, "");

    const fs::path app = root_ / "desktop";
    WriteAirFile(app / kAirDescriptor, Zip::Descriptor("bin/sub/Main.swf"));
    WriteAirFile(app / "bin/sub/Main.swf", "swf");
    WriteAirFile(app / "Game.exe", "MZ");
    EXPECT_EQ(AirPackage::Unpack((app / "Game.exe").string(), error), (app / "bin/sub/Main.swf").string());

    EXPECT_EQ(AirPackage::FindAppRootForSwf((app / "BIN/Sub/main.SWF").string()), app.string());
    EXPECT_EQ(AirPackage::FindAppRootForSwf((app / "bin/sub/Other.swf").string()), "");
    WriteAirFile(app / kAirDescriptor, Zip::Descriptor("a/b/c/d/Main.swf"));
    EXPECT_EQ(AirPackage::FindAppRootForSwf((app / "a/b/c/d/Main.swf").string()), "") << "four folders below";
    WriteAirFile(app / kAirDescriptor, Zip::Descriptor("a/b/c/Main.swf"));
    EXPECT_EQ(AirPackage::FindAppRootForSwf((app / "a/b/c/Main.swf").string()), app.string());
}

TEST_F(AirUnpackTest, PackagePaths) {
    EXPECT_TRUE(AirPackage::IsPackagePath("x/Game.AIR"));
    EXPECT_TRUE(AirPackage::IsPackagePath("x\\g.airi\\"));
    EXPECT_TRUE(AirPackage::IsPackagePath("g.apk"));
    EXPECT_FALSE(AirPackage::IsPackagePath("g.swf"));
    EXPECT_FALSE(AirPackage::IsPackagePath("air"));
}

TEST_F(AirUnpackTest, NativeExtensionLibraries) {
    const fs::path ext = root_ / "app/META-INF/AIR/extensions";
    WriteAirFile(ext / "b.ext/META-INF/ANE/default/library.swf", "b");
    WriteAirFile(ext / "a.ext/META-INF/ANE/MacOS-x86-64/library.swf", "a-mac");
    WriteAirFile(ext / "a.ext/META-INF/ANE/default/library.swf", "a");
    WriteAirFile(ext / "c.ext/META-INF/ANE/iPhone-ARM/library.swf", "c");
    WriteAirFile(ext / "d.ext/META-INF/ANE/default/other.swf", "d");
    fs::create_directories(ext / "e.ext");
    const std::string app = (root_ / "app").string();
    const std::vector<std::string> expected = {
        app + "/META-INF/AIR/extensions/a.ext/META-INF/ANE/default/library.swf",
        app + "/META-INF/AIR/extensions/b.ext/META-INF/ANE/default/library.swf",
        app + "/META-INF/AIR/extensions/c.ext/META-INF/ANE/iPhone-ARM/library.swf",
    };
    EXPECT_EQ(AirPackage::FindNativeExtensionLibraries(app + "/"), expected);
    EXPECT_TRUE(AirPackage::FindNativeExtensionLibraries("").empty());
    EXPECT_TRUE(AirPackage::FindNativeExtensionLibraries((root_ / "none").string()).empty());
}

TEST(AirPackageStoragePaths, ResolveAppPath) {
    EXPECT_EQ(AirPackage::ResolveAppPath("x\\y\\", "Temp"), "x/y/AIR/Temp");
    EXPECT_EQ(AirPackage::ResolveAppPath("/saves/game//", "Storage"), "/saves/game/AIR/Storage");
    EXPECT_EQ(AirPackage::ResolveAppPath("/saves/game", "Storage"), "/saves/game/AIR/Storage");
    EXPECT_EQ(AirPackage::ResolveAppPath("", "Storage"), "");
    EXPECT_EQ(AirPackage::ResolveAppPath("/", "Temp"), "//AIR/Temp");
}
