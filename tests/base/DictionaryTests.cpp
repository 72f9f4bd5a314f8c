#include "base/Dictionary.h"
#include "base/Exception.h"
#include "base/HashSet.h"
#include "base/SwfCaseMapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace Veltrane {
namespace {

template <typename D>
std::vector<typename D::Entry> EntriesInOrder(const D& dictionary) {
    std::vector<typename D::Entry> items;
    for (const auto& entry : dictionary) items.push_back(entry);
    return items;
}

std::vector<int> KeysInOrder(const Dictionary<int, std::string>& dictionary) {
    std::vector<int> keys;
    for (const auto& [key, value] : dictionary) keys.push_back(key);
    return keys;
}

// Hash of the text's bytes, written straight from the byte-level description.
std::uint64_t ReferenceUtf16Hash(const std::u16string& text) {
    std::vector<unsigned char> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    std::uint64_t h = bytes.size() ^ 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w = 0;
        for (int k = 7; k >= 0; --k) w = (w << 8) | bytes[i + k];
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    if (i < bytes.size()) {
        std::uint64_t t = 0;
        for (std::size_t k = bytes.size(); k-- > i;) t = (t << 8) | bytes[k];
        h = (h ^ t) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return h ^ (h >> 32);
}

TEST(DefaultHashTest, Values) {
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, DefaultHash<std::int32_t>{}(-1));
    EXPECT_EQ(42u, DefaultHash<std::int32_t>{}(42));
    EXPECT_EQ(0xFFFFu, DefaultHash<char16_t>{}(u'\xFFFF'));
    EXPECT_EQ(std::hash<std::string>{}("abc"), DefaultHash<std::string>{}("abc"));
    int x = 0;
    EXPECT_EQ(std::hash<int*>{}(&x), DefaultHash<int*>{}(&x));

    const std::uint64_t c = 0x9E3779B97F4A7C15ull;
    EXPECT_EQ(c ^ (c >> 32), DefaultHash<std::u16string>{}(u""));
    std::u16string text;
    for (int length = 0; length < 20; ++length) {
        EXPECT_EQ(ReferenceUtf16Hash(text), DefaultHash<std::u16string>{}(text)) << length;
        text.push_back(static_cast<char16_t>(0x41 + length * 0x1357));
    }
    EXPECT_NE(DefaultHash<std::u16string>{}(u"ab"), DefaultHash<std::u16string>{}(u"ba"));
    EXPECT_NE(DefaultHash<std::u16string>{}(u"a"), DefaultHash<std::u16string>{}(std::u16string(u"a\0", 2)));
}

struct OwnHashKey {
    int id;
    std::uint64_t Hash() const { return 7; }  // every key collides
    bool operator==(const OwnHashKey&) const = default;
};

TEST(DictionaryTest, GrowsByDoublingFromFour) {
    Dictionary<int, int> d;
    EXPECT_EQ(0u, d.Capacity());
    d.Add(0, 0);
    EXPECT_EQ(4u, d.Capacity());
    for (int i = 1; i < 4; ++i) d.Add(i, i);
    EXPECT_EQ(4u, d.Capacity());
    d.Add(4, 4);
    EXPECT_EQ(8u, d.Capacity());
    for (int i = 5; i < 8; ++i) d.Add(i, i);
    EXPECT_EQ(8u, d.Capacity());
    d.Add(8, 8);
    EXPECT_EQ(16u, d.Capacity());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(i, d.At(i));
    EXPECT_EQ(32u, (Dictionary<int, int>(17).Capacity()));
}

TEST(DictionaryTest, InsertionBehaviours) {
    Dictionary<std::u16string, int> d;
    EXPECT_TRUE(d.TryInsert(u"a", 1, InsertionBehavior::None));
    EXPECT_FALSE(d.TryInsert(u"a", 2, InsertionBehavior::None));
    EXPECT_EQ(1, d.At(u"a"));
    EXPECT_TRUE(d.TryInsert(u"a", 3, InsertionBehavior::OverwriteExisting));
    EXPECT_EQ(3, d.At(u"a"));
    try {
        d.TryInsert(u"a", 4, InsertionBehavior::ThrowOnExisting);
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ("An item with the same key has already been added.", e.what());
    }
    EXPECT_EQ(3, d.At(u"a"));
    EXPECT_EQ(1, d.Count());
    EXPECT_THROW(d.Add(u"a", 5), ArgumentException);
    d.Set(u"b", 6);
    d[u"c"] = 7;
    d[u"c"] += 1;
    EXPECT_EQ(8, d[u"c"]);
    EXPECT_EQ(0, d.GetOrAdd(u"d"));
    EXPECT_EQ(4, d.Count());

    int value = -1;
    EXPECT_TRUE(d.TryGetValue(u"b", value));
    EXPECT_EQ(6, value);
    EXPECT_FALSE(d.TryGetValue(u"zz", value));
    EXPECT_EQ(6, value);
    EXPECT_EQ(nullptr, d.Find(u"zz"));
    try {
        d.At(u"zz");
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ("The given key was not present in the dictionary.", e.what());
    }
}

TEST(DictionaryTest, EmptyDictionaryLookups) {
    const Dictionary<int, int> d;
    EXPECT_EQ(-1, d.FindEntry(1));
    EXPECT_EQ(0, d.Count());
    EXPECT_TRUE(d.begin() == d.end());
    Dictionary<int, int> e;
    EXPECT_FALSE(e.Remove(1));
}

TEST(DictionaryTest, RemovedSlotsAreRefilledMostRecentFirst) {
    Dictionary<int, std::string> d;
    for (int i = 1; i <= 6; ++i) d.Add(i, std::to_string(i));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), KeysInOrder(d));

    EXPECT_TRUE(d.Remove(3));
    EXPECT_FALSE(d.Remove(3));
    EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 6}), KeysInOrder(d));
    d.Add(7, "7");
    EXPECT_EQ((std::vector<int>{1, 2, 7, 4, 5, 6}), KeysInOrder(d));

    EXPECT_TRUE(d.Remove(2));
    EXPECT_TRUE(d.Remove(5));
    d.Add(8, "8");  // slot of 5, freed last
    d.Add(9, "9");  // slot of 2
    EXPECT_EQ((std::vector<int>{1, 9, 7, 4, 8, 6}), KeysInOrder(d));
    EXPECT_EQ(6, d.Count());
    EXPECT_EQ(8u, d.Capacity());
    std::string removed;
    EXPECT_TRUE(d.Remove(9, removed));
    EXPECT_EQ("9", removed);
}

TEST(DictionaryTest, CollidingKeysAndChainUnlinking) {
    Dictionary<OwnHashKey, int> d;
    for (int i = 0; i < 10; ++i) d.Add(OwnHashKey{i}, i * 10);
    // Remove from the middle, head and tail of the one chain.
    EXPECT_TRUE(d.Remove(OwnHashKey{5}));
    EXPECT_TRUE(d.Remove(OwnHashKey{9}));
    EXPECT_TRUE(d.Remove(OwnHashKey{0}));
    for (int i = 0; i < 10; ++i) {
        const bool present = i != 5 && i != 9 && i != 0;
        EXPECT_EQ(present, d.ContainsKey(OwnHashKey{i})) << i;
        if (present) {
            EXPECT_EQ(i * 10, d.At(OwnHashKey{i}));
        }
    }
    d.Add(OwnHashKey{5}, 55);
    EXPECT_EQ(55, d.At(OwnHashKey{5}));
    EXPECT_EQ(8, d.Count());
}

TEST(DictionaryTest, ClearKeepsTableUsable) {
    Dictionary<std::u16string, int> d;
    for (int i = 0; i < 20; ++i) d.Add(std::u16string(1, static_cast<char16_t>(u'a' + i)), i);
    d.Remove(u"c");
    d.Clear();
    EXPECT_EQ(0, d.Count());
    EXPECT_FALSE(d.ContainsKey(u"a"));
    EXPECT_TRUE(d.begin() == d.end());
    d.Add(u"x", 1);
    d.Add(u"y", 2);
    EXPECT_EQ(2, d.Count());
    EXPECT_EQ(2, d.At(u"y"));
}

TEST(DictionaryTest, AgreesWithStdMapUnderRandomOperations) {
    std::mt19937 random(7);
    Dictionary<std::int32_t, std::int32_t> d;
    std::map<std::int32_t, std::int32_t> model;
    for (int step = 0; step < 200000; ++step) {
        const std::int32_t key = static_cast<std::int32_t>(random() % 3000) - 1500;
        switch (random() % 5) {
        case 0:
        case 1: {
            const bool added = d.TryAdd(key, step);
            ASSERT_EQ(!model.count(key), added);
            model.emplace(key, step);
            break;
        }
        case 2:
            d.Set(key, step);
            model[key] = step;
            break;
        case 3: ASSERT_EQ(model.erase(key) == 1, d.Remove(key)); break;
        default: {
            const std::int32_t* value = d.Find(key);
            auto it = model.find(key);
            ASSERT_EQ(it != model.end(), value != nullptr);
            if (value) {
                ASSERT_EQ(it->second, *value);
            }
        }
        }
        ASSERT_EQ(static_cast<std::int32_t>(model.size()), d.Count());
    }
    std::map<std::int32_t, std::int32_t> enumerated;
    for (const auto& [key, value] : d) enumerated.emplace(key, value);
    EXPECT_EQ(model, enumerated);
}

// A value whose copy throws on demand, to check that a failed insert leaves the table as it was.
struct FragileValue {
    static inline bool failCopies = false;
    int payload = 0;
    FragileValue() = default;
    explicit FragileValue(int p) : payload(p) {}
    FragileValue(const FragileValue& other) : payload(other.payload) {
        if (failCopies) throw std::bad_alloc();
    }
    FragileValue& operator=(const FragileValue& other) {
        if (failCopies) throw std::bad_alloc();
        payload = other.payload;
        return *this;
    }
    // Moves may throw as far as the type says, so growing the table copies.
    FragileValue(FragileValue&& other) noexcept(false) : payload(other.payload) {}
    FragileValue& operator=(FragileValue&& other) noexcept(false) {
        payload = other.payload;
        return *this;
    }
};

TEST(DictionaryTest, FailedGrowthKeepsContents) {
    Dictionary<int, FragileValue> d;
    for (int i = 0; i < 4; ++i) d.Add(i, FragileValue(i));
    FragileValue::failCopies = true;
    EXPECT_THROW(d.Add(4, FragileValue(99)), std::bad_alloc);
    FragileValue::failCopies = false;
    EXPECT_EQ(4, d.Count());
    EXPECT_EQ(4u, d.Capacity());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i, d.At(i).payload);
    d.Add(4, FragileValue(4));
    EXPECT_EQ(4, d.At(4).payload);
}

TEST(DictionaryTest, CaseInsensitiveKeys) {
    Dictionary<std::u16string, int, Types::SwfCaseMapping::IgnoreCaseHash, Types::SwfCaseMapping::IgnoreCaseEqual> d;
    d.Add(u"onEnterFrame", 1);
    EXPECT_TRUE(d.ContainsKey(u"ONENTERFRAME"));
    EXPECT_THROW(d.Add(u"OnEnterFrame", 2), ArgumentException);
    d.Set(u"\u00c9t\u00e9", 3);
    EXPECT_EQ(3, d.At(u"\u00e9T\u00c9"));
    EXPECT_EQ(2, d.Count());
}

TEST(DictionaryTest, EntriesExposeHashAndLinks) {
    Dictionary<std::u16string, int> d;
    d.Add(u"key", 1);
    const auto entries = EntriesInOrder(d);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(DefaultHash<std::u16string>{}(u"key"), entries[0].hashCode);
    EXPECT_EQ(-1, entries[0].next);
    for (auto& [key, value] : d) value += static_cast<int>(key.size());
    EXPECT_EQ(4, d.At(u"key"));
}

TEST(HashSetTest, AddContainsRemoveAndOrder) {
    HashSet<std::u16string> set;
    EXPECT_TRUE(set.Add(u"b"));
    EXPECT_TRUE(set.Add(u"a"));
    EXPECT_FALSE(set.Add(u"b"));
    EXPECT_TRUE(set.Add(u"c"));
    EXPECT_TRUE(set.Contains(u"a"));
    EXPECT_TRUE(set.Remove(u"a"));
    EXPECT_FALSE(set.Contains(u"a"));
    EXPECT_TRUE(set.Add(u"d"));
    std::vector<std::u16string> order(set.begin(), set.end());
    EXPECT_EQ((std::vector<std::u16string>{u"b", u"d", u"c"}), order);
    EXPECT_EQ(3, set.Count());
    set.Clear();
    EXPECT_TRUE(set.Empty());
}

}  // namespace
}  // namespace Veltrane
