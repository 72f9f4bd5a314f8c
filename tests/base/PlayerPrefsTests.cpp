#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "base/AppServices.h"
#include "base/PlayerPrefs.h"
#include "base/PlayerPrefsStore.h"

namespace Veltrane::PlayerPrefsTests {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/veltrane-prefs-XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string File() const { return path_ + "/PlayerPrefs.txt"; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A store on the folder's preferences file.
std::unique_ptr<PlayerPrefsStore> StoreIn(const TempFolder& folder) {
    const std::string file = folder.File();
    return std::make_unique<PlayerPrefsStore>([file] { return file; });
}

TEST(PlayerPrefsTextTest, EscapeRoundTrip) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\tb", "a\\tb"},
        {"line\nfeed", "line\\nfeed"},
        {"cr\r", "cr\\r"},
        {"back\\slash", "back\\\\slash"},
        {"\\n", "\\\\n"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto& [plain, escaped] : cases) {
        EXPECT_EQ(PlayerPrefs::EscapeText(plain), escaped);
        EXPECT_EQ(PlayerPrefs::UnescapeText(escaped), plain);
    }
}

TEST(PlayerPrefsTextTest, UnescapeOfHandEditedText) {
    EXPECT_EQ(PlayerPrefs::UnescapeText("\\x"), "x");
    EXPECT_EQ(PlayerPrefs::UnescapeText("end\\"), "end\\");
    EXPECT_EQ(PlayerPrefs::UnescapeText("\\\\\\"), "\\\\");
    EXPECT_EQ(PlayerPrefs::UnescapeText(""), "");
}

TEST(PlayerPrefsStoreTest, ReadsHandWrittenLines) {
    TempFolder folder;
    WriteFile(folder.File(),
              "i\tcount\t12abc\n"
              "i\tbig\t4294967297\n"
              "i\tnegative\t-5\n"
              "f\tscale\t1.5\r\n"
              "q\tunknown\tvalue\n"
              "ii\ttwobyte\tvalue\n"
              "s\tonetab\n"
              "s\t\t\n"
              "\n"
              "s\tescaped\\tkey\tline\\none\\x\n"
              "s\tdup\tfirst\n"
              "i\tdup\t7\n"
              "f\tnotnumber\tabc\n"
              "s\tlast\tno line feed");
    auto store = StoreIn(folder);
    EXPECT_EQ(store->GetInt("count", -1), 12);
    EXPECT_EQ(store->GetInt("big", -1), 1);
    EXPECT_EQ(store->GetInt("negative", 0), -5);
    EXPECT_EQ(store->GetFloat("scale", 0.0f), 1.5f);
    EXPECT_FALSE(store->HasKey("unknown"));
    EXPECT_FALSE(store->HasKey("twobyte"));
    EXPECT_FALSE(store->HasKey("onetab"));
    EXPECT_TRUE(store->HasKey(""));
    EXPECT_EQ(store->GetString("", "default"), "");
    EXPECT_EQ(store->GetString("escaped\tkey", ""), "line\nonex");
    EXPECT_EQ(store->GetInt("dup", 0), 7);
    EXPECT_EQ(store->GetString("dup", "was int"), "was int");
    EXPECT_EQ(store->GetFloat("notnumber", 9.0f), 0.0f);
    EXPECT_EQ(store->GetString("last", ""), "no line feed");
}

TEST(PlayerPrefsStoreTest, WritesSortedLinesWithLineFeeds) {
    TempFolder folder;
    WriteFile(folder.File(), "s\tdup\tone\r\ns\tdup\ttwo\r\n");
    auto store = StoreIn(folder);
    store->SetFloat("key", 0.1f);
    store->SetInt("minus", -5);
    store->SetString("\xC3\xA9t\xC3\xA9", "utf8");
    store->SetString("a", "tab\there\\");
    store->SetString("ab", "");
    store->SetFloat("whole", 2.0f);
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(folder.File()),
              "s\ta\ttab\\there\\\\\n"
              "s\tab\t\n"
              "s\tdup\ttwo\n"
              "f\tkey\t0.100000001\n"
              "i\tminus\t-5\n"
              "f\twhole\t2\n"
              "s\t\xC3\xA9t\xC3\xA9\tutf8\n");
}

TEST(PlayerPrefsStoreTest, SpecialBytesSurviveSaveAndLoad) {
    TempFolder folder;
    const std::string key = "k\t\n\r\\ey";
    const std::string value = "v\\x\t\n\r\\\\end\\";
    {
        auto store = StoreIn(folder);
        store->SetString(key, value);
        store->SetFloat("tiny", 1.17549435e-38f);
        store->SetFloat("third", 1.0f / 3.0f);
        store->SetInt("min", INT32_MIN);
        ASSERT_TRUE(store->Save());
    }
    auto reread = StoreIn(folder);
    EXPECT_EQ(reread->GetString(key, ""), value);
    EXPECT_EQ(reread->GetFloat("tiny", 0.0f), 1.17549435e-38f);
    EXPECT_EQ(reread->GetFloat("third", 0.0f), 1.0f / 3.0f);
    EXPECT_EQ(reread->GetInt("min", 0), INT32_MIN);
}

TEST(PlayerPrefsStoreTest, KindsAreNeverConverted) {
    TempFolder folder;
    auto store = StoreIn(folder);
    store->SetFloat("x", 2.0f);
    EXPECT_EQ(store->GetInt("x", 42), 42);
    EXPECT_EQ(store->GetString("x", "d"), "d");
    EXPECT_EQ(store->GetFloat("x", 0.0f), 2.0f);
    store->SetString("x", "2");
    EXPECT_EQ(store->GetFloat("x", 5.0f), 5.0f);
    EXPECT_EQ(store->GetString("x", ""), "2");
    EXPECT_FALSE(store->HasKey("missing"));
    EXPECT_EQ(store->GetString("missing", "fallback"), "fallback");
}

TEST(PlayerPrefsStoreTest, LoadsOnceAndSavesOnlyWhenChanged) {
    TempFolder folder;
    auto store = StoreIn(folder);
    EXPECT_FALSE(store->HasKey("later"));
    // A file that appears after the first use is not read.
    WriteFile(folder.File(), "i\tlater\t1\n");
    EXPECT_FALSE(store->HasKey("later"));
    // Nothing changed: the file is left as it is.
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(folder.File()), "i\tlater\t1\n");
    // Setting the same value still counts as a change.
    store->SetInt("a", 1);
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(folder.File()), "i\ta\t1\n");
}

TEST(PlayerPrefsStoreTest, StaleFixedTemporaryNameDoesNotBlockSaving) {
    TempFolder folder;
    // Left by an older program or another instance.
    fs::create_directory(folder.path() + "/PlayerPrefs.txt.tmp");
    auto store = StoreIn(folder);
    store->SetInt("a", 1);
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(ReadFile(folder.File()), "i\ta\t1\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"PlayerPrefs.txt", "PlayerPrefs.txt.tmp"}));
}

// Limits the size of files this process may write, so writes fail midway.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST(PlayerPrefsStoreTest, FailedSaveLeavesOldFileWholeAndRetries) {
    TempFolder folder;
    auto store = StoreIn(folder);
    store->SetString("old", "value");
    ASSERT_TRUE(store->Save());
    const std::string oldText = ReadFile(folder.File());

    store->SetString("big", std::string(64 * 1024, 'b'));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(store->Save());
    }
    // The write failed partway: the old file is untouched and no temporary is left.
    EXPECT_EQ(ReadFile(folder.File()), oldText);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"PlayerPrefs.txt"});

    // The store stayed changed, so the next save writes everything.
    ASSERT_TRUE(store->Save());
    auto reread = StoreIn(folder);
    EXPECT_EQ(reread->GetString("old", ""), "value");
    EXPECT_EQ(reread->GetString("big", "").size(), 64u * 1024u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"PlayerPrefs.txt"});
}

TEST(PlayerPrefsStoreTest, TwoProgramsSavingAtOnceNeverTearTheFile) {
    TempFolder folder;
    // Two stores stand for two running programs sharing one preferences file.
    auto first = StoreIn(folder);
    auto second = StoreIn(folder);
    first->SetString("who", std::string(20000, '1'));
    second->SetString("who", std::string(30000, '2'));
    // Files end up holding the "round" line too (keys in byte order).
    const std::string firstText = "i\tround\t1\ns\twho\t" + std::string(20000, '1') + "\n";
    const std::string secondText = "i\tround\t2\ns\twho\t" + std::string(30000, '2') + "\n";

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::string text = ReadFile(folder.File());
            if (!text.empty() && text != firstText && text != secondText) ++torn;
        }
    });
    auto saveMany = [](PlayerPrefsStore& store, int index) {
        for (int i = 0; i < 100; ++i) {
            store.SetInt("round", index);  // keeps the store changed
            store.SetInt("round", index);
            ASSERT_TRUE(store.Save());
        }
    };
    std::thread a([&] { saveMany(*first, 1); });
    std::thread b([&] { saveMany(*second, 2); });
    a.join();
    b.join();
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    const std::string final = ReadFile(folder.File());
    EXPECT_TRUE(final == firstText || final == secondText) << final.size();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"PlayerPrefs.txt"});
}

TEST(PlayerPrefsTest, FilePathJoinsPersistentDataFolder) {
    const std::string saved = AppServices::PersistentDataPath;
    const std::pair<std::string, std::string> cases[] = {
        {"", "PlayerPrefs.txt"},
        {"/a/b/", "/a/b/PlayerPrefs.txt"},
        {"/a/b", "/a/b/PlayerPrefs.txt"},
        {"/", "/PlayerPrefs.txt"},
    };
    for (const auto& [folder, path] : cases) {
        AppServices::PersistentDataPath = folder;
        EXPECT_EQ(PlayerPrefs::FilePath(), path);
    }
    AppServices::PersistentDataPath = saved;
}

TEST(PlayerPrefsTest, SharedStoreSavesUnlessDisabled) {
    TempFolder folder;
    const std::string saved = AppServices::PersistentDataPath;
    AppServices::PersistentDataPath = folder.path();
    PlayerPrefs::SetInt("Veltrane.Test.Shared", 3);
    PlayerPrefs::Save();
    EXPECT_NE(ReadFile(folder.File()).find("i\tVeltrane.Test.Shared\t3\n"), std::string::npos);
    const std::string before = ReadFile(folder.File());

    PlayerPrefs::savingDisabled = true;
    PlayerPrefs::SetInt("Veltrane.Test.Shared", 4);
    PlayerPrefs::SetString("Veltrane.Test.Other", "x");
    PlayerPrefs::Save();
    EXPECT_EQ(ReadFile(folder.File()), before);
    EXPECT_EQ(PlayerPrefs::GetInt("Veltrane.Test.Shared", 0), 4);
    EXPECT_EQ(PlayerPrefs::GetString("Veltrane.Test.Other", ""), "x");
    PlayerPrefs::savingDisabled = false;
    AppServices::PersistentDataPath = saved;
}

}  // namespace Veltrane::PlayerPrefsTests
