// Host font file scanning and the family registry, on font files the tests
// write, and on the machine's own fonts through fontconfig.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "base/TextEncoding.h"
#include "platform/SystemFonts.h"
#include "rendering/fonts/SwfHostFontRegistry.h"
#include "tests/rendering/fonts/TestFontBuilder.h"

namespace Veltrane::Rendering {
namespace {

using Tests::FontBytes;
namespace fs = std::filesystem;

struct NameRecord {
    int platform, encoding, nameId;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Utf16BeBytes(const std::u16string& text) {
    std::vector<std::uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

std::vector<std::uint8_t> ScanFace(const std::vector<NameRecord>& names, std::uint32_t fsSelection = 0,
                                   std::uint32_t winAscent = 900, std::size_t os2Length = 78) {
    FontBytes name;
    name.U16(0).U16(static_cast<std::uint32_t>(names.size())).U16(6 + 12 * static_cast<std::uint32_t>(names.size()));
    std::uint32_t offset = 0;
    for (const auto& r : names) {
        name.U16(r.platform).U16(r.encoding).U16(0).U16(r.nameId).U16(static_cast<std::uint32_t>(r.bytes.size()));
        name.U16(offset);
        offset += static_cast<std::uint32_t>(r.bytes.size());
    }
    for (const auto& r : names) name.Append(r.bytes);
    FontBytes os2;
    os2.Zeros(os2Length);
    if (os2Length >= 78) {
        os2.Put16(62, fsSelection);
        os2.Put16(74, winAscent);
        os2.Put16(76, 300);
    }
    return Tests::BuildSfnt({{"head", Tests::HeadTable(1000)}, {"name", name.bytes}, {"OS/2", os2.bytes}});
}

std::vector<NameRecord> Family(const std::u16string& family) { return {{3, 1, 1, Utf16BeBytes(family)}}; }

class ScanFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("veltrane-fonts-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        fs::path path = folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path folder;
};

TEST(HostFontScanTest, FontExtensions) {
    for (const char* yes : {"Font.TTF", "Font.Ttc", "a/b.otf"}) EXPECT_TRUE(HostFontScan::HasFontExtension(yes)) << yes;
    for (const char* no : {"Font.otc", "Font.dfont", "folder.ttf/readme", "plain", "a.ttf.bak", "x.ttff"})
        EXPECT_FALSE(HostFontScan::HasFontExtension(no)) << no;
}

TEST_F(ScanFolder, FacesEnterUnderEachDistinctFamilyName) {
    std::vector<NameRecord> names = {
        {1, 0, 1, {'T', 'i', 'm', 'e', 's', ' ', 'N', 'e', 'w', ' ', 'R', 'o', 'm', 'a', 'n'}},
        {3, 1, 1, Utf16BeBytes(u"Times New Roman")},
        {3, 1, 16, Utf16BeBytes(u"TIMES NEW ROMAN")},
        {3, 1, 16, Utf16BeBytes(std::u16string(u"\0 Padded  ", 10))},
        {1, 0, 1, {'C', 0xA9}},
        {3, 1, 2, Utf16BeBytes(u"Regular")}};
    SwfHostFontFamilyTable table;
    HostFontScan::AddFontFile(Write("a.ttf", ScanFace(names, 0x21)), table);
    ASSERT_EQ(table.Families().size(), 3u);
    EXPECT_EQ(table.Families()[0].first, u"Times New Roman");
    EXPECT_EQ(table.Families()[1].first, u"Padded");
    EXPECT_EQ(table.Families()[2].first, u"C?");
    const auto* faces = table.Find(u"times new roman");
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->size(), 1u);
    EXPECT_EQ((*faces)[0].style, 3);
    EXPECT_FLOAT_EQ((*faces)[0].ascent, 0.9f);
    EXPECT_FLOAT_EQ((*faces)[0].descent, 0.3f);
}

TEST_F(ScanFolder, UnusableFacesAreLeftOut) {
    SwfHostFontFamilyTable table;
    HostFontScan::AddFontFile(Write("zero.ttf", ScanFace(Family(u"Zero"), 0, 0)), table);
    HostFontScan::AddFontFile(Write("short.ttf", ScanFace(Family(u"Short"), 0, 900, 77)), table);
    HostFontScan::AddFontFile(Write("c.otc", ScanFace(Family(u"Otc"))), table);
    EXPECT_TRUE(table.Empty());
    EXPECT_THROW(HostFontScan::AddFontFile((folder / "missing.ttf").string(), table), IOException);
    EXPECT_THROW(HostFontScan::AddFontFile(Write("cut.ttf", {0, 1, 0, 0, 0, 9}), table), EndOfStreamException);
}

TEST_F(ScanFolder, CollectionsContributeAtMost64Faces) {
    auto face = ScanFace(Family(u"Many"));
    FontBytes ttc;
    ttc.Tag("ttcf").U32(0x00010000).U32(100);
    std::uint32_t faceAt = 12 + 4 * 100;
    for (int i = 0; i < 100; ++i) ttc.U32(faceAt);
    // Relocate the face's table offsets behind the header.
    std::size_t n = (face[4] << 8) | face[5];
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t r = 12 + 16 * i + 8;
        std::uint32_t v = ((face[r] << 24) | (face[r + 1] << 16) | (face[r + 2] << 8) | face[r + 3]) + faceAt;
        for (int k = 0; k < 4; ++k) face[r + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    }
    ttc.Append(face);
    SwfHostFontFamilyTable table;
    std::string path = Write("many.ttc", ttc.bytes);
    HostFontScan::AddFontFile(path, table);
    ASSERT_TRUE(table.Find(u"Many"));
    EXPECT_EQ(table.Find(u"Many")->size(), 64u);
    EXPECT_EQ((*table.Find(u"Many"))[5].faceOffset, faceAt);

    // A known face of index 64 or beyond, or past the collection, is not added.
    HostFontScan::AddKnownFace({"known", path, 63, 400, false}, 0, table);
    HostFontScan::AddKnownFace({"known", path, 64, 400, false}, 0, table);
    ASSERT_TRUE(table.Find(u"KNOWN"));
    EXPECT_EQ(table.Find(u"KNOWN")->size(), 1u);
}

TEST_F(ScanFolder, KnownFacesPickRegularAndBoldByWeight) {
    std::string a = Write("a.ttf", ScanFace(Family(u"A")));
    std::string b = Write("b.ttf", ScanFace(Family(u"B")));
    std::vector<Platform::SystemFontFace> known = {
        {"light", a, 0, 300, false},
        {"light", b, 0, 500, false},  // 300 wins the tie of distance 100
        {"heavy", b, 0, 700, false},  // bold only
    };
    auto table = SwfHostFontRegistry::BuildFamilyTable({}, known);
    ASSERT_TRUE(table->Find(u"light"));
    ASSERT_EQ(table->Find(u"light")->size(), 1u);
    EXPECT_EQ((*table->Find(u"light"))[0].path, a);
    EXPECT_EQ((*table->Find(u"light"))[0].style, 0);
    ASSERT_TRUE(table->Find(u"heavy"));
    ASSERT_EQ(table->Find(u"heavy")->size(), 1u);
    EXPECT_EQ((*table->Find(u"heavy"))[0].style, 1);
}

TEST_F(ScanFolder, FindFaceChoosesByCandidateThenStyle) {
    auto entry = [](std::int32_t style, const char* path) {
        SwfHostFontEntry e;
        e.style = style;
        e.path = path;
        return e;
    };
    SwfHostFontFamilyTable table;
    table.Add(u"Arial", entry(0, "arial.ttf"));
    table.Add(u"Arial", entry(1, "arialbd.ttf"));
    table.Add(u"Plain", entry(0, "plain.ttf"));
    table.Add(u"Plain", entry(2, "plaini.ttf"));
    table.Add(u"Heavy", entry(1, "heavy.ttf"));
    table.Add(u"Heavy", entry(3, "heavybi.ttf"));
    SwfHostFontEntry out;
    struct Case {
        std::vector<std::u16string> candidates;
        bool bold, italic;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{{{u"  ARIAL\t"}, false, false, "arial.ttf"},
                                           {{u"Missing", u"Arial"}, true, false, "arialbd.ttf"},
                                           {{u"Plain", u"Arial"}, true, false, "plain.ttf"},
                                           {{u"Heavy"}, false, true, "heavy.ttf"},
                                           {{u"Heavy"}, true, true, "heavybi.ttf"}}) {
        ASSERT_TRUE(SwfHostFontRegistry::FindFaceIn(table, c.candidates, c.bold, c.italic, out));
        EXPECT_EQ(out.path, c.expected);
    }
    out.path = "x";
    out.faceOffset = 9;
    EXPECT_FALSE(SwfHostFontRegistry::FindFaceIn(table, {}, false, false, out));
    EXPECT_FALSE(SwfHostFontRegistry::FindFaceIn(table, {u" ", u"\u3000"}, false, false, out));
    EXPECT_TRUE(out.path.empty());
    EXPECT_EQ(out.faceOffset, 0u);
}

TEST(SwfHostFontRegistryTest, MachineFontsThroughFontconfig) {
    std::string path;
    std::uint64_t offset = 7;
    ASSERT_TRUE(SwfHostFontRegistry::FindFaceFile({u" dejavu sans "}, true, false, path, offset));
    EXPECT_EQ(fs::path(path).filename(), "DejaVuSans-Bold.ttf");
    EXPECT_EQ(offset, 0u);
    float ascent = 0, descent = 0;
    ASSERT_TRUE(SwfHostFontRegistry::FindFaceMetrics({u"DejaVu Sans"}, false, false, ascent, descent));
    EXPECT_GT(ascent, 0.5f);
    EXPECT_GT(descent, 0.1f);
    // The generic aliases come from fontconfig's substitutions.
    EXPECT_TRUE(SwfHostFontRegistry::FindFaceFile({u"sans-serif"}, false, false, path, offset));
    EXPECT_TRUE(SwfHostFontRegistry::FindFaceFile({u"@fallback0"}, false, false, path, offset));
    EXPECT_EQ(SwfHostFontRegistry::GetFamilies(), SwfHostFontRegistry::GetFamilies());
    auto names = SwfHostFontRegistry::ListFamilyNames();
    EXPECT_NE(std::find(names.begin(), names.end(), u"DejaVu Sans"), names.end());
    EXPECT_FALSE(SwfHostFontRegistry::IsRegisteredFontFile(""));
    EXPECT_FALSE(SwfHostFontRegistry::IsRegisteredFontFile(path));
    EXPECT_FALSE(SwfHostFontRegistry::GetGenericFamily(u"_sans"));
}

TEST(SwfHostFontRegistryTest, ConcurrentLookupsShareOneTable) {
    SwfHostFontRegistry::StartBackgroundScan();
    std::vector<std::shared_ptr<const SwfHostFontFamilyTable>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = SwfHostFontRegistry::GetFamilies(); });
    for (auto& t : threads) t.join();
    for (const auto& table : seen) EXPECT_EQ(table, seen[0]);
    EXPECT_TRUE(seen[0]->Find(u"DejaVu Sans"));
}

// ---- the platform's lists ----

TEST(SystemFontsTest, FontFileNames) {
    for (const char* yes : {"FONT.TTF", "a.OtC", "/x/y.otf", "z.ttc"})
        EXPECT_TRUE(Platform::IsFontFileName(yes)) << yes;
    for (const char* no : {"a.ttf.bak", "a.dfont", ".ttf", "/x/.otf", "noext"})
        EXPECT_FALSE(Platform::IsFontFileName(no)) << no;
}

TEST_F(ScanFolder, FolderScanDepthOrderAndDuplicates) {
    std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8/";
    Write(deep + "depth8.ttf", {1});
    Write(deep + "d9/depth9.ttf", {1});
    Write("beta.ttf", {1});
    Write("sub/alpha.TTF", {1});
    Write("sub/readme.txt", {1});
    fs::create_symlink(folder / "beta.ttf", folder / "gamma.ttf");
    auto files = Platform::ScanFontFolder(folder.string());
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(fs::path(f).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.TTF", "beta.ttf", "depth8.ttf"}));
    EXPECT_TRUE(Platform::ScanFontFolder((folder / "none").string()).empty());
}

TEST_F(ScanFolder, MappingEmptyOrMissingFilesGivesNothing) {
    EXPECT_FALSE(Platform::MapFontFile(Write("empty.ttf", {})));
    EXPECT_FALSE(Platform::MapFontFile((folder / "missing.ttf").string()));
    auto mapped = Platform::MapFontFile(Write("some.ttf", {1, 2, 3}));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->size, 3u);
    EXPECT_EQ(mapped->data[2], 3);
}

TEST(SystemFontsTest, FontconfigListsTheInstalledFonts) {
    auto files = Platform::ListSystemFontFiles();
    bool dejavu = false;
    for (const auto& f : files) dejavu = dejavu || fs::path(f).filename() == "DejaVuSans.ttf";
    EXPECT_TRUE(dejavu);
    auto faces = Platform::ListSystemFontFaces();
    bool sans = false, fallback0 = false;
    for (const auto& face : faces) {
        sans = sans || (face.family == "sans-serif" && face.weight == 400 && !face.italic);
        fallback0 = fallback0 || face.family == "@fallback0";
        EXPECT_TRUE(face.family.rfind("@fallback", 0) != 0 || (face.weight == 400 && !face.italic));
    }
    EXPECT_TRUE(sans);
    EXPECT_TRUE(fallback0);
    // No fonts ship beside the test program: the list holds the default faces.
    auto app = Platform::ListAppFontFiles();
    EXPECT_FALSE(app.empty());
    for (const auto& f : app) EXPECT_TRUE(Platform::IsFontFileName(f)) << f;
}

}  // namespace
}  // namespace Veltrane::Rendering
