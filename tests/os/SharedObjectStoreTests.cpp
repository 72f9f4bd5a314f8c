#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/AppServices.h"
#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "os/SharedObjectStore.h"
#include "os/StoragePaths.h"

namespace Script = Veltrane::Script;
namespace Storage = Veltrane::Storage;
namespace fs = std::filesystem;
using Script::PersistedValue;
using Script::PersistedValuePtr;
using Script::SharedObjectStore;

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

PersistedValuePtr Member(const PersistedValuePtr& object, const std::u16string& name) {
    if (!object || !object->object) return nullptr;
    PersistedValuePtr* found = object->object->Find(name);
    return found ? *found : nullptr;
}

class SharedObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("veltrane-sol-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "saves");
        savedData_ = Veltrane::AppServices::PersistentDataPath;
        Veltrane::AppServices::PersistentDataPath = (root_ / "data").string();
        diagnostics_ = std::make_shared<Veltrane::Core::SwfDiagnostics>();
    }
    void TearDown() override {
        SharedObjectStore::WaitForPendingSaves();
        Veltrane::AppServices::PersistentDataPath = savedData_;
        fs::remove_all(root_);
    }
    std::string Saves() const { return (root_ / "saves").string(); }
    std::string Report() const { return diagnostics_->FormatReport(); }
    void WriteRaw(const fs::path& path, const std::vector<std::uint8_t>& bytes) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static PersistedValuePtr OneMember(const std::u16string& name, PersistedValuePtr value) {
        PersistedValuePtr root = PersistedValue::NewObject();
        root->object->Set(name, std::move(value));
        return root;
    }

    fs::path root_;
    std::string savedData_;
    std::shared_ptr<Veltrane::Core::SwfDiagnostics> diagnostics_;
};

TEST(SharedObjectFileFormat, EncodingsOfTheFormat) {
    EXPECT_EQ(Hex(SharedObjectStore::EncodeFile(PersistedValue::NewObject())), "01 00 00 00 05 00 00 00 00");
    EXPECT_EQ(SharedObjectStore::GetEncodedSize(PersistedValue::NewObject()), 0);
    PersistedValuePtr root = PersistedValue::NewObject();
    root->object->Set(u"a", PersistedValue::FromBool(true));
    EXPECT_EQ(Hex(SharedObjectStore::EncodeFile(root)), "01 00 00 00 05 01 00 00 00 01 61 02 01");
    EXPECT_EQ(SharedObjectStore::GetEncodedSize(root), 13);

    std::vector<std::uint8_t> out;
    SharedObjectStore::WriteString(out, std::u16string(127, u'x'));
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out.size(), 128u);
    out.clear();
    SharedObjectStore::WriteString(out, std::u16string(128, u'x'));
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[1], 0x01);
    out.clear();
    SharedObjectStore::WriteString(out, std::u16string(200, u'x'));
    EXPECT_EQ(out[0], 0xC8);
    EXPECT_EQ(out[1], 0x01);
}

TEST(SharedObjectFileFormat, RoundTripKeepsKindsOrderAndBits) {
    PersistedValuePtr root = PersistedValue::NewObject();
    root->object->Set(u"z", PersistedValue::FromNumber(-0.0));
    root->object->Set(u"n", PersistedValue::FromNumber(std::nan("")));
    root->object->Set(u"s", PersistedValue::FromString(u"h\u00e9llo \U0001F600"));
    root->object->Set(u"u", PersistedValue::FromKind(PersistedValue::Kind::Undefined));
    root->object->Set(u"l", PersistedValue::FromKind(PersistedValue::Kind::Null));
    PersistedValuePtr array = PersistedValue::NewArray();
    array->array->push_back(PersistedValue::FromBool(false));
    array->array->push_back(nullptr);
    array->array->push_back(PersistedValue::FromBytes({1, 2, 3}));
    root->object->Set(u"a", array);
    const std::vector<std::uint8_t> image = SharedObjectStore::EncodeFile(root);
    std::int32_t version = 0;
    PersistedValuePtr back = SharedObjectStore::DecodeImage(image.data(), image.size(), version);
    ASSERT_TRUE(back);
    EXPECT_EQ(version, 1);
    std::vector<std::u16string> names;
    for (auto& [name, value] : *back->object) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"z", u"n", u"s", u"u", u"l", u"a"}));
    EXPECT_TRUE(std::signbit(Member(back, u"z")->number));
    EXPECT_TRUE(std::isnan(Member(back, u"n")->number));
    EXPECT_EQ(Member(back, u"s")->string, u"h\u00e9llo \U0001F600");
    EXPECT_EQ(Member(back, u"u")->kind, PersistedValue::Kind::Undefined);
    EXPECT_EQ(Member(back, u"l")->kind, PersistedValue::Kind::Null);
    const PersistedValuePtr elements = Member(back, u"a");
    ASSERT_EQ(elements->array->size(), 3u);
    EXPECT_EQ((*elements->array)[1]->kind, PersistedValue::Kind::Undefined);
    EXPECT_EQ((*elements->array)[2]->bytes, Bytes({1, 2, 3}));
    EXPECT_EQ(SharedObjectStore::EncodeFile(back), image);
}

TEST(SharedObjectFileFormat, NestingStopsAtDepth32) {
    PersistedValuePtr root = PersistedValue::NewArray();
    PersistedValuePtr walk = root;
    for (int depth = 1; depth < 40; ++depth) {
        PersistedValuePtr inner = PersistedValue::NewArray();
        walk->array->push_back(inner);
        walk = inner;
    }
    const std::vector<std::uint8_t> image = SharedObjectStore::EncodeFile(root);
    std::int32_t version = 0;
    PersistedValuePtr back = SharedObjectStore::DecodeImage(image.data(), image.size(), version);
    int depth = 0;
    for (walk = back; walk->kind == PersistedValue::Kind::Array; walk = (*walk->array)[0]) ++depth;
    EXPECT_EQ(depth, 33);
    EXPECT_EQ(walk->kind, PersistedValue::Kind::Undefined);
}

TEST(SharedObjectFileFormat, DecoderFailuresAndCaps) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    const std::vector<Case> cases = {
        {Bytes({1, 0, 0}), "EndOfStreamException: Unable to read beyond the end of the stream."},
        {Bytes({1, 0, 0, 0, 4, 0x80, 0x80, 0x80, 0x80, 0x08}), "IOException: Invalid string length."},
        {Bytes({1, 0, 0, 0, 4, 0x80, 0x80, 0x80, 0x80, 0x80}),
         "FormatException: Too many bytes in what should have been a 7-bit encoded integer."},
        {Bytes({1, 0, 0, 0, 4, 0x05, 'a'}), "EndOfStreamException: Unable to read beyond the end of the stream."},
        {Bytes({1, 0, 0, 0, 3, 0, 0}), "EndOfStreamException: Unable to read beyond the end of the stream."},
        {Bytes({1, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0x7F}),
         "EndOfStreamException: Unable to read beyond the end of the stream."},
    };
    for (const Case& c : cases) {
        std::int32_t version = 0;
        try {
            SharedObjectStore::DecodeImage(c.bytes.data(), c.bytes.size(), version);
            ADD_FAILURE() << Hex(c.bytes);
        } catch (const std::exception& error) {
            EXPECT_EQ(SharedObjectStore::DescribeException(error), c.error) << Hex(c.bytes);
        }
    }
    // Short byte payloads, oversized ones and unknown kinds read as values, not errors.
    std::int32_t version = 0;
    const auto shortBytes = Bytes({1, 0, 0, 0, 7, 10, 0, 0, 0, 1, 2});
    EXPECT_EQ(SharedObjectStore::DecodeImage(shortBytes.data(), shortBytes.size(), version)->bytes, Bytes({1, 2}));
    const auto hugeBytes = Bytes({1, 0, 0, 0, 7, 1, 0, 0x10, 0});
    EXPECT_EQ(SharedObjectStore::DecodeImage(hugeBytes.data(), hugeBytes.size(), version)->kind,
              PersistedValue::Kind::Undefined);
    const auto unknown = Bytes({1, 0, 0, 0, 9});
    EXPECT_EQ(SharedObjectStore::DecodeImage(unknown.data(), unknown.size(), version)->kind,
              PersistedValue::Kind::Undefined);
    // A repeated key keeps the first position and the last value.
    const auto repeated =
        Bytes({1, 0, 0, 0, 5, 3, 0, 0, 0, 1, 'a', 3, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 'b', 1, 1, 'a', 1});
    PersistedValuePtr object = SharedObjectStore::DecodeImage(repeated.data(), repeated.size(), version);
    std::vector<std::u16string> names;
    for (auto& [name, value] : *object->object) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(Member(object, u"a")->kind, PersistedValue::Kind::Null);
}

TEST_F(SharedObjectStoreTest, KeysMapBelowTheSaveDirectory) {
    const std::string d = Storage::GetFullPath(Saves());
    struct Case {
        std::u16string key;
        std::string expected;  // relative to the save directory; empty: no path
    };
    const std::vector<Case> cases = {
        {u"  scores  ", "scores.sol"},
        {u"a\\b/c", "a/b/c.sol"},
        {u"a//b", "a/b.sol"},
        {u"save.SOL", "save.SOL"},
        {u"save.solx", "save.solx.sol"},
        {u"a/ /b", "a/SharedObject/b.sol"},
        {u"host/games/#a/b", "host/games/#a/b.sol"},
        {u"a/../b", ""},
        {u"./x", ""},
        {u"..", ""},
        {u"x/..", ""},
        {u"   ", ""},
        {u"///", ""},
        {u"CON", "_CON.sol"},
        {u"%2e%2e/x", "%2e%2e/x.sol"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> path = SharedObjectStore::GetSolPath(Saves(), c.key, diagnostics_);
        if (c.expected.empty()) {
            EXPECT_FALSE(path.has_value()) << *path;
        } else {
            ASSERT_TRUE(path.has_value()) << c.expected;
            EXPECT_EQ(*path, d + "/" + c.expected);
        }
    }
    EXPECT_NE(Report().find("contains an invalid path segment."), std::string::npos);
    // A blank save directory uses the persistent-data folder.
    EXPECT_EQ(SharedObjectStore::GetSolPath(" ", u"k", nullptr),
              Storage::GetFullPath((root_ / "data/Veltrane/SharedObjects/k.sol").string()));
    EXPECT_EQ(SharedObjectStore::GetLegacyPath(u"My Game:1"),
              (root_ / "data").string() + "/Veltrane/SharedObjects/My_Game_1.vnlso");
    EXPECT_EQ(SharedObjectStore::GetLegacyPath(u"a..b"),
              (root_ / "data").string() + "/Veltrane/SharedObjects/a_b.vnlso");
}

TEST_F(SharedObjectStoreTest, SaveThenLoadReadsWhatWasWritten) {
    EXPECT_TRUE(SharedObjectStore::Save(Saves(), u"game/save", OneMember(u"x", PersistedValue::FromNumber(1)),
                                        diagnostics_, false));
    PersistedValuePtr loaded = SharedObjectStore::Load(Saves(), u"game/save", u"legacy", diagnostics_);
    ASSERT_TRUE(Member(loaded, u"x"));
    EXPECT_EQ(Member(loaded, u"x")->number, 1);
    EXPECT_TRUE(fs::exists(root_ / "saves/game/save.sol"));
    EXPECT_FALSE(fs::exists(root_ / "saves/game/save.sol.tmp"));
    SharedObjectStore::Clear(Saves(), u"game/save", u"legacy", diagnostics_);
    EXPECT_FALSE(fs::exists(root_ / "saves/game/save.sol"));
    EXPECT_EQ(SharedObjectStore::Load(Saves(), u"game/save", u"legacy", diagnostics_)->object->Count(), 0);
    EXPECT_FALSE(
        SharedObjectStore::Save(Saves(), u"../x", OneMember(u"x", PersistedValue::FromNumber(1)), diagnostics_, false));
}

TEST_F(SharedObjectStoreTest, OnlyIfChangedSkipsTheSameImage) {
    const auto value = OneMember(u"x", PersistedValue::FromNumber(1));
    ASSERT_TRUE(SharedObjectStore::Save(Saves(), u"k", value, nullptr, true));
    SharedObjectStore::WaitForPendingSaves();
    const fs::path file = root_ / "saves/k.sol";
    fs::remove(file);
    EXPECT_TRUE(SharedObjectStore::Save(Saves(), u"k", value, nullptr, true));
    SharedObjectStore::WaitForPendingSaves();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(SharedObjectStore::Save(Saves(), u"k", value, nullptr, false));
    SharedObjectStore::WaitForPendingSaves();
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(SharedObjectStoreTest, QuotaRefusesOneByteMore) {
    // 4 + 1 + 4 + (1 + 'v') + 1 + 5 (length of a 1 MiB string is 3 bytes) + text
    auto sized = [](std::size_t text) {
        return OneMember(u"v", PersistedValue::FromString(std::u16string(text, u'a')));
    };
    const std::int32_t overhead = SharedObjectStore::GetEncodedSize(sized(200000)) - 200000;
    const std::size_t fits = static_cast<std::size_t>(SharedObjectStore::PerObjectQuota - overhead);
    EXPECT_EQ(SharedObjectStore::GetEncodedSize(sized(fits)), SharedObjectStore::PerObjectQuota);
    EXPECT_TRUE(SharedObjectStore::Save(Saves(), u"big", sized(fits), diagnostics_, false));
    EXPECT_FALSE(SharedObjectStore::Save(Saves(), u"big", sized(fits + 1), diagnostics_, false));
    EXPECT_NE(Report().find("SharedObject 'big' exceeds the 1048576 byte per-object quota (1048577 bytes); it was "
                            "not saved."),
              std::string::npos);
}

TEST_F(SharedObjectStoreTest, DamagedFilesReadAsFreshObjects) {
    WriteRaw(root_ / "saves/short.sol", Bytes({1, 0, 0}));
    WriteRaw(root_ / "saves/v2.sol", Bytes({2, 0, 0, 0, 5, 0, 0, 0, 0}));
    WriteRaw(root_ / "saves/cut.sol", Bytes({1, 0, 0, 0, 5, 2, 0, 0, 0, 1, 'a', 3, 0, 0}));
    for (const char16_t* key : {u"short", u"v2", u"cut"}) {
        PersistedValuePtr loaded = SharedObjectStore::Load(Saves(), key, u"", diagnostics_);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->kind, PersistedValue::Kind::Object);
        EXPECT_EQ(loaded->object->Count(), 0);
    }
    const std::string report = Report();
    EXPECT_NE(report.find("SharedObject 'v2' uses format 2; a fresh object was returned."), std::string::npos);
    EXPECT_NE(report.find("(EndOfStreamException: Unable to read beyond the end of the stream.); a fresh object was "
                          "returned."),
              std::string::npos);
    // The damaged file stays until a save replaces it.
    EXPECT_TRUE(fs::exists(root_ / "saves/cut.sol"));
    EXPECT_EQ(SharedObjectStore::ReadFile((root_ / "saves/v2.sol").string()), nullptr);
}

TEST_F(SharedObjectStoreTest, LegacyFileIsMigratedAndTempFileRestored) {
    WriteRaw(root_ / "data/Veltrane/SharedObjects/avm1_old.vnlso",
             SharedObjectStore::EncodeFile(OneMember(u"y", PersistedValue::FromNumber(2))));
    PersistedValuePtr loaded = SharedObjectStore::Load(Saves(), u"k", u"avm1_old", diagnostics_);
    EXPECT_EQ(Member(loaded, u"y")->number, 2);
    SharedObjectStore::WaitForPendingSaves();
    EXPECT_TRUE(fs::exists(root_ / "saves/k.sol"));
    EXPECT_TRUE(fs::exists(root_ / "data/Veltrane/SharedObjects/avm1_old.vnlso"));

    WriteRaw(root_ / "saves/t.sol.tmp", SharedObjectStore::EncodeFile(OneMember(u"z", PersistedValue::FromNumber(3))));
    EXPECT_EQ(Member(SharedObjectStore::Load(Saves(), u"t", u"", diagnostics_), u"z")->number, 3);
    EXPECT_TRUE(fs::exists(root_ / "saves/t.sol"));
    EXPECT_FALSE(fs::exists(root_ / "saves/t.sol.tmp"));
}

TEST_F(SharedObjectStoreTest, StorageLimitEvictsTheOldestOtherSaves) {
    const fs::path folder = root_ / "saves/limit";
    std::vector<std::uint8_t> chunk(3000000, 7);
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 4; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i) + (i == 3 ? ".SOL" : ".sol"));
        WriteRaw(file, chunk);
        fs::last_write_time(file, now - std::chrono::hours(10 - i));
    }
    WriteRaw(folder / "other.tmp", chunk);
    SharedObjectStore::EnforceStorageLimit(folder.string(), (folder / "new.sol").string(), 100000);
    EXPECT_FALSE(fs::exists(folder / "f0.sol"));
    EXPECT_TRUE(fs::exists(folder / "f1.sol"));
    EXPECT_TRUE(fs::exists(folder / "f3.SOL"));
    EXPECT_TRUE(fs::exists(folder / "other.tmp"));
}

// A writer killed in the middle of a commit leaves a whole save: the old one
// or the new one, never a torn file.
TEST_F(SharedObjectStoreTest, KillDuringCommitLeavesAWholeSave) {
    const std::string path = Storage::GetFullPath(Saves()) + "/killed.sol";
    const auto oldImage = SharedObjectStore::EncodeFile(OneMember(u"old", PersistedValue::FromNumber(1)));
    ASSERT_TRUE(SharedObjectStore::CommitFile(path, oldImage, 0));
    const auto newImage =
        SharedObjectStore::EncodeFile(OneMember(u"new", PersistedValue::FromString(std::u16string(500000, u'n'))));
    for (int round = 0; round < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) SharedObjectStore::CommitFile(path, round % 2 == 0 ? newImage : oldImage, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        PersistedValuePtr value = SharedObjectStore::Load(Saves(), u"killed", u"", diagnostics_);
        const bool whole = Member(value, u"old") != nullptr || Member(value, u"new") != nullptr;
        EXPECT_TRUE(whole) << "round " << round;
    }
    EXPECT_EQ(Report().find("could not be read"), std::string::npos);
}

TEST(StoragePaths, HelpersFollowTheirTables) {
    EXPECT_EQ(Storage::CombinePath("", "x"), "x");
    EXPECT_EQ(Storage::CombinePath("a/", "b"), "a/b");
    EXPECT_EQ(Storage::CombinePath("a\\", "b"), "a\\b");
    EXPECT_EQ(Storage::CombinePath("a", "/b"), "/b");
    EXPECT_EQ(Storage::CombinePath("a", ""), "a");
    EXPECT_EQ(Storage::GetFullPath("/a/./b/../c//d/"), "/a/c/d/");
    EXPECT_EQ(Storage::GetFullPath("/.."), "/");
    EXPECT_EQ(Storage::GetFullPath("x"), fs::current_path().string() + "/x");
    EXPECT_THROW(Storage::GetFullPath(""), Veltrane::ArgumentException);
    EXPECT_EQ(Storage::MakeSafeFileName("  My   Game!  ", "F"), "My Game!");
    EXPECT_EQ(Storage::MakeSafeFileName("a/b\\c", "F"), "abc");
    EXPECT_EQ(Storage::MakeSafeFileName("Level 1: Start?", "F"), "Level 1: Start?");
    EXPECT_EQ(Storage::MakeSafeFileName("report. .", "F"), "report. ");
    EXPECT_EQ(Storage::MakeSafeFileName("...", "F"), "F");
    EXPECT_EQ(Storage::MakeSafeFileName("\x01\x02", "F"), "F");
    EXPECT_EQ(Storage::MakeSafeFileName("com7", "F"), "_com7");
    EXPECT_EQ(Storage::MakeSafeFileName("COM10", "F"), "COM10");
    EXPECT_EQ(Storage::MakeSafeFileName("lpt0", "F"), "_lpt0");
    EXPECT_EQ(Storage::MakeSafeFileName("con.txt", "F"), "con.txt");
    EXPECT_EQ(Storage::MakeSafeFileName(std::nullopt, "a/b"), "ab");
    EXPECT_EQ(Storage::MakeSafeFileName("...", "a/b"), "a/b");
}

}  // namespace
