#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "parsing/air/AirPackage.h"
#include "tests/support/CodecTestData.h"
#include "tests/support/ZipTestWriter.h"

using Veltrane::Parsing::AirDescriptor;
using Veltrane::Parsing::AirPackage;
using Veltrane::Parsing::AirPackageEntry;
namespace Zip = Veltrane::ZipTestWriter;

namespace {

const std::string kDescriptorPath = "META-INF/AIR/application.xml";

Zip::Bytes SimplePackage(const std::string& prefix = "", const std::string& content = "Main.swf",
                         const std::string& extra = "") {
    return Zip::Build({Zip::Stored("mimetype", "application/vnd.adobe.air-application-installer-package+zip"),
                       Zip::Deflated(prefix + kDescriptorPath, Zip::Descriptor(content, extra)),
                       Zip::Deflated(prefix + "Main.swf", "FWS swf bytes")});
}

Zip::Entry DeflatedWithSize(const std::string& name, const std::string& text, std::uint32_t declared) {
    Zip::Entry entry = Zip::Deflated(name, text);
    entry.uncompressedSize = declared;
    return entry;
}

std::string AsText(const Zip::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(AirPackageArchive, ReadsAWellFormedPackage) {
    const Zip::Bytes package = SimplePackage();
    std::vector<AirPackageEntry> entries;
    ASSERT_TRUE(AirPackage::ReadCentralDirectory(package, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Name, kDescriptorPath);
    EXPECT_EQ(entries[1].Method, 8u);
    EXPECT_EQ(entries[0].Method, 0u);
    std::string prefix = "unchanged";
    ASSERT_TRUE(AirPackage::FindDescriptorPrefix(entries, prefix));
    EXPECT_EQ(prefix, "");
    Zip::Bytes out;
    ASSERT_TRUE(AirPackage::ExtractEntry(package, entries[2], out));
    EXPECT_EQ(AsText(out), "FWS swf bytes");

    AirDescriptor descriptor;
    std::string error = "stale";
    std::vector<std::uint8_t> icon{1, 2, 3};
    EXPECT_TRUE(AirPackage::Inspect(package, descriptor, &icon, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(icon.empty());
    EXPECT_EQ(descriptor.Id, "com.example.game");
    EXPECT_EQ(descriptor.Content, "Main.swf");
}

TEST(AirPackageArchive, EndRecordSearchCoversTheLongestComment) {
    Zip::Options options;
    options.comment = std::string(65535, 'c');
    Zip::Bytes package = Zip::Build({Zip::Stored(kDescriptorPath, Zip::Descriptor("a.swf"))}, options);
    EXPECT_TRUE(AirPackage::HasDescriptor(package));
    package.push_back('x');  // the end record now lies one byte too far from the end
    EXPECT_FALSE(AirPackage::HasDescriptor(package));
}

TEST(AirPackageArchive, AndroidPrefixAndBackslashNames) {
    const Zip::Bytes android = Zip::Build(
        {Zip::Stored("AndroidManifest.xml", "m"),
         Zip::Deflated("assets/" + kDescriptorPath,
                       Zip::Descriptor("Main.swf", "<icon><image32x32>i.png</image32x32></icon>")),
         Zip::Stored("assets/Main.swf", "swf"), Zip::Stored("assets/i.png", "PNG"), Zip::Stored("i.png", "wrong")});
    std::vector<AirPackageEntry> entries;
    std::string prefix;
    ASSERT_TRUE(AirPackage::ReadCentralDirectory(android, entries));
    ASSERT_TRUE(AirPackage::FindDescriptorPrefix(entries, prefix));
    EXPECT_EQ(prefix, "assets/");
    AirDescriptor descriptor;
    std::string error;
    std::vector<std::uint8_t> icon;
    ASSERT_TRUE(AirPackage::Inspect(android, descriptor, &icon, error));
    EXPECT_EQ(AsText(icon), "PNG");

    const Zip::Bytes backslashed =
        Zip::Build({Zip::Stored("META-INF\\AIR\\application.xml", Zip::Descriptor("a.swf"))});
    EXPECT_TRUE(AirPackage::HasDescriptor(backslashed));
    const Zip::Bytes otherCase = Zip::Build({Zip::Stored("meta-inf/AIR/application.xml", Zip::Descriptor("a.swf"))});
    EXPECT_FALSE(AirPackage::HasDescriptor(otherCase));
}

TEST(AirPackageArchive, TheLastDescriptorEntryIsParsed) {
    const Zip::Bytes package = Zip::Build({Zip::Stored(kDescriptorPath, Zip::Descriptor("first.swf")),
                                           Zip::Stored(kDescriptorPath, Zip::Descriptor("second.swf"))});
    AirDescriptor descriptor;
    std::string error;
    ASSERT_TRUE(AirPackage::Inspect(package, descriptor, nullptr, error));
    EXPECT_EQ(descriptor.Content, "second.swf");
}

TEST(AirPackageArchive, InspectMessages) {
    struct Case {
        const char* name;
        Zip::Bytes package;
        bool ok;
        const char* error;
    };
    Zip::Entry huge = Zip::Stored(kDescriptorPath, Zip::Descriptor("a.swf"));
    huge.uncompressedSize = 1048577;
    const Case cases[] = {
        {"not a zip", Zip::ToBytes("PK but not really a zip archive at all"), false,
         "That file is not an Adobe AIR game."},
        {"no descriptor", Zip::Build({Zip::Stored("a.swf", "x")}), false, "That file is not an Adobe AIR game."},
        {"web pages", SimplePackage("", "index.html"), false, "That AIR app is made of web pages, not a Flash movie."},
        {"upper-case swf", SimplePackage("", "Game.SWF"), true, ""},
        {"unsafe main file", SimplePackage("", "../Main.swf"), false, "That AIR game could not be unpacked."},
        {"descriptor over 1 MiB", Zip::Build({huge}), false, "That AIR game could not be unpacked."},
    };
    for (const Case& c : cases) {
        AirDescriptor descriptor;
        std::string error = "previous";
        EXPECT_EQ(AirPackage::Inspect(c.package, descriptor, nullptr, error), c.ok) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(AirPackageArchive, IconLimits) {
    const std::string extra = "<icon><image64x64>big.png</image64x64></icon>";
    Zip::Entry big = Zip::Stored("big.png", "tiny");
    big.uncompressedSize = 4194305;
    big.compressedSize = 4;
    const Zip::Bytes package = Zip::Build({Zip::Stored(kDescriptorPath, Zip::Descriptor("a.swf", extra)), big});
    AirDescriptor descriptor;
    std::string error;
    std::vector<std::uint8_t> icon{9};
    EXPECT_TRUE(AirPackage::Inspect(package, descriptor, &icon, error));
    EXPECT_EQ(descriptor.Icon, "big.png");
    EXPECT_TRUE(icon.empty());
}

TEST(AirPackageArchive, ExtractChecksSizesAndMethods) {
    const std::string text(5000, 'z');
    struct Case {
        const char* name;
        Zip::Entry entry;
        bool ok;
        std::size_t size;
    };
    Zip::Entry storedMismatch = Zip::Stored("s", "abc");
    storedMismatch.uncompressedSize = 2;
    Zip::Entry bzip = Zip::Stored("b", "abc");
    bzip.method = 12;
    Zip::Entry lzma = Zip::Stored("l", "abc");
    lzma.method = 14;
    Zip::Entry truncatedStream = Zip::Deflated("t", text);
    truncatedStream.data = Veltrane::CodecTestData::ZlibRawDeflate(Zip::ToBytes(text), 6, Z_DEFAULT_STRATEGY);
    truncatedStream.data.resize(truncatedStream.data.size() / 2);
    truncatedStream.raw = true;
    truncatedStream.uncompressedSize = 5000;
    Zip::Entry huge = DeflatedWithSize("h", "x", 0x80000000u);
    const Case cases[] = {
        {"longer stream is cut", DeflatedWithSize("a", text, 1000), true, 1000},
        {"shorter stream", DeflatedWithSize("b", text, 6000), false, 5000},
        {"exact", DeflatedWithSize("c", text, 5000), true, 5000},
        {"declared empty, produces bytes", DeflatedWithSize("d", text, 0), false, 1},
        {"declared empty, empty stream", DeflatedWithSize("e", "", 0), true, 0},
        {"stored size mismatch", storedMismatch, false, 0},
        {"method 12", bzip, false, 0},
        {"method 14", lzma, false, 0},
        {"truncated stream", truncatedStream, false, SIZE_MAX},
        {"declared 2 GiB", huge, false, 0},
    };
    for (const Case& c : cases) {
        const Zip::Bytes package = Zip::Build({c.entry});
        std::vector<AirPackageEntry> entries;
        ASSERT_TRUE(AirPackage::ReadCentralDirectory(package, entries)) << c.name;
        std::vector<std::uint8_t> out{7};
        EXPECT_EQ(AirPackage::ExtractEntry(package, entries[0], out), c.ok) << c.name;
        if (c.size != SIZE_MAX) {
            EXPECT_EQ(out.size(), c.size) << c.name;
        }
    }
}

TEST(AirPackageArchive, HostileHeadersAreRefused) {
    const Zip::Bytes good = SimplePackage();
    std::vector<AirPackageEntry> entries;

    Zip::Options zip64;
    zip64.entryCount = 0xFFFF;
    EXPECT_FALSE(AirPackage::ReadCentralDirectory(Zip::Build({Zip::Stored("a", "b")}, zip64), entries));

    Zip::Options pastEnd;
    pastEnd.directoryOffset = 0xFFFFFFF0u;
    EXPECT_FALSE(AirPackage::ReadCentralDirectory(Zip::Build({Zip::Stored("a", "b")}, pastEnd), entries));

    Zip::Options tooMany;
    tooMany.entryCount = 3;
    EXPECT_FALSE(
        AirPackage::ReadCentralDirectory(Zip::Build({Zip::Stored("a", "b"), Zip::Stored("c", "d")}, tooMany), entries));
    EXPECT_EQ(entries.size(), 2u) << "the entries read before the failure stay";

    Zip::Options none;
    none.entryCount = 0;
    EXPECT_TRUE(AirPackage::ReadCentralDirectory(Zip::Build({Zip::Stored("a", "b")}, none), entries));
    EXPECT_TRUE(entries.empty());

    EXPECT_FALSE(AirPackage::ReadCentralDirectory(Zip::Bytes(21, 0), entries));

    // Local header offsets and sizes that point outside the buffer, including
    // values that wrap around in 32-bit arithmetic.
    const std::uint32_t offsets[] = {0xFFFFFFFFu, 0xFFFFFFE2u, 0xFFFFFFF0u, static_cast<std::uint32_t>(good.size()),
                                     static_cast<std::uint32_t>(good.size() - 29)};
    for (std::uint32_t offset : offsets) {
        Zip::Entry entry = Zip::Stored("x", "abc");
        entry.localHeaderOffset = offset;
        const Zip::Bytes package = Zip::Build({entry});
        ASSERT_TRUE(AirPackage::ReadCentralDirectory(package, entries));
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(AirPackage::ExtractEntry(package, entries[0], out)) << offset;
    }
    const std::uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFE2u, 1000};
    for (std::uint32_t size : sizes) {
        Zip::Entry entry = Zip::Stored("x", "abc");
        entry.compressedSize = size;
        entry.uncompressedSize = size;
        const Zip::Bytes package = Zip::Build({entry});
        ASSERT_TRUE(AirPackage::ReadCentralDirectory(package, entries));
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(AirPackage::ExtractEntry(package, entries[0], out)) << size;
    }
    // An entry record made up by hand, pointing anywhere.
    AirPackageEntry madeUp;
    madeUp.LocalHeaderOffset = 0xFFFFFFFFu;
    madeUp.CompressedSize = 0xFFFFFFFFu;
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(AirPackage::ExtractEntry(good, madeUp, out));
}

TEST(AirPackageArchive, BombIsCutAtTheDeclaredSize) {
    // 64 MiB of zeros in about 64 KB of DEFLATE, declared as 100 bytes.
    const Zip::Bytes package = Zip::Build({Zip::DeflatedZeros("bomb", 64, 100)});
    std::vector<AirPackageEntry> entries;
    ASSERT_TRUE(AirPackage::ReadCentralDirectory(package, entries));
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(AirPackage::ExtractEntry(package, entries[0], out));
    EXPECT_EQ(out.size(), 100u);
    EXPECT_LE(out.capacity(), 1u << 20) << "the output is not grown far past the declared size";
}

TEST(AirPackageArchive, DeclaredSizeDoesNotDriveTheAllocation) {
    // A few bytes claiming nearly 2 GiB: refused without reserving that much.
    const Zip::Bytes package = Zip::Build({DeflatedWithSize("liar", "x", 0x7FFFFFFFu)});
    std::vector<AirPackageEntry> entries;
    ASSERT_TRUE(AirPackage::ReadCentralDirectory(package, entries));
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(AirPackage::ExtractEntry(package, entries[0], out));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_LT(out.capacity(), 1u << 20);
}

TEST(AirPackageArchive, EveryTruncationAndByteFlipIsSafe) {
    const Zip::Bytes package = SimplePackage("", "Main.swf", "<icon><image16x16>Main.swf</image16x16></icon>");
    for (std::size_t length = 0; length <= package.size(); ++length) {
        const Zip::Bytes cut(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(length));
        AirDescriptor descriptor;
        std::string error;
        std::vector<std::uint8_t> icon;
        AirPackage::Inspect(cut, descriptor, &icon, error);
    }
    for (std::size_t at = 0; at < package.size(); ++at) {
        Zip::Bytes flipped = package;
        flipped[at] ^= 0xFF;
        AirDescriptor descriptor;
        std::string error;
        std::vector<std::uint8_t> icon;
        AirPackage::Inspect(flipped, descriptor, &icon, error);
        std::vector<AirPackageEntry> entries;
        AirPackage::ReadCentralDirectory(flipped, entries);
        for (const AirPackageEntry& entry : entries) {
            std::vector<std::uint8_t> out;
            if (AirPackage::ExtractEntry(flipped, entry, out)) {
                EXPECT_EQ(out.size(), entry.UncompressedSize);
            }
        }
    }
}
