#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "base/GcString.h"
#include "base/GcWeak.h"
#include "base/GcWeakTable.h"
#include "tests/base/GcTestSupport.h"

namespace Veltrane {
namespace GcStringTestsDetail {

class GcStringTest : public ::testing::Test {
protected:
    void SetUp() override { GcTesting::SettleHeap(); }
    void TearDown() override { GcTesting::SettleHeap(); }
    GcHeap& heap = GcHeap::Instance();
};

TEST_F(GcStringTest, HoldsItsTextAndIsAFlatString) {
    const uint64_t live = heap.LiveObjectCount();
    GcString* text = GcString::New(u"h\u00e9llo \U0001F600");
    EXPECT_EQ(text->Text, u"h\u00e9llo \U0001F600");
    EXPECT_EQ(text->stringKind, 1);
    EXPECT_EQ(text->registeredFlag, 1);
    EXPECT_EQ(heap.LiveObjectCount(), live + 1);
    EXPECT_EQ(GcHeap::TypeSize(typeid(GcString)), sizeof(GcString));

    const char16_t chars[] = {u'a', 0, u'b', 0xD800};
    GcString* copy = GcString::NewFromChars(chars, 4);
    EXPECT_EQ(copy->Text, std::u16string(chars, 4));
    EXPECT_EQ(GcString::NewFromChars(nullptr, 0)->Text, u"");
    EXPECT_EQ(GcTesting::FullCollect(), 3u);
}

TEST_F(GcStringTest, PinnedStringSurvivesUntilUnpinned) {
    GcString* pinned = GcString::NewPinned(std::u16string(5000, u'x'));
    EXPECT_EQ(pinned->pinCount.load(), 1);
    GcTesting::FullCollect();
    EXPECT_EQ(pinned->Text.size(), 5000u);
    auto weak = std::make_unique<GcWeak<GcString>>(pinned);
    heap.Unpin(pinned);
    GcTesting::FullCollect();
    EXPECT_EQ(weak->Get(), nullptr);
}

TEST_F(GcStringTest, EmptyIsOneStringForever) {
    GcString* empty = GcString::Empty();
    EXPECT_EQ(empty->Text, u"");
    for (int i = 0; i < 3; ++i) {
        GcTesting::FullCollect();
        heap.CollectNow(true);
        EXPECT_EQ(GcString::Empty(), empty);
    }
    EXPECT_EQ(empty->stringKind, 1);
    EXPECT_EQ(empty->pinCount.load(), 1);
}

// --- Weak-table operations ---

TEST_F(GcStringTest, WeakTableAddFindAndRemove) {
    GcWeakTable<GcString, std::shared_ptr<std::string>> table;
    GcString* key = GcString::New(u"key");
    GcRoot<GcString> pin(key);
    auto state = std::make_shared<std::string>("state");
    std::shared_ptr<std::string>& stored = table.Add(key, state);
    EXPECT_EQ(stored, state);
    ASSERT_NE(table.Find(key), nullptr);
    EXPECT_EQ(*table.Find(key), state);
    EXPECT_EQ(table.Find(nullptr), nullptr);
    EXPECT_EQ(table.Find(GcString::Empty()), nullptr);

    try {
        table.Add(key, std::make_shared<std::string>("other"));
        FAIL() << "duplicate key accepted";
    } catch (const ArgumentException& error) {
        EXPECT_STREQ(error.what(), "An entry with the same key already exists.");
    }
    EXPECT_EQ(*table.Find(key), state);
    EXPECT_EQ(state.use_count(), 2);

    table.Remove(key);
    EXPECT_EQ(table.Find(key), nullptr);
    EXPECT_EQ(state.use_count(), 1);
    table.Remove(key);
    table.Remove(nullptr);
    // Replacing is Remove followed by Add.
    table.Add(key, state);
    EXPECT_EQ(table.Count(), 1u);
}

TEST_F(GcStringTest, WeakTableValuesThatAreWeakSlotsDoNotKeepAnything) {
    GcWeakTable<GcString, GcWeak<GcString>> table;
    GcString* key = GcString::New(u"k");
    GcString* target = GcString::New(u"t");
    GcRoot<GcString> pin(key);
    table.Add(key, GcWeak<GcString>(target));
    ASSERT_NE(table.Find(key), nullptr);
    EXPECT_EQ(table.Find(key)->Get(), target);
    GcTesting::FullCollect();
    ASSERT_NE(table.Find(key), nullptr);
    EXPECT_EQ(table.Find(key)->Get(), nullptr);
}

TEST_F(GcStringTest, DestroyingATableReleasesItsValues) {
    auto state = std::make_shared<int>(1);
    GcString* key = GcString::New(u"k");
    GcRoot<GcString> pin(key);
    {
        GcWeakTable<GcString, std::shared_ptr<int>> table;
        table.Add(key, state);
        EXPECT_EQ(state.use_count(), 2);
    }
    EXPECT_EQ(state.use_count(), 1);
}

}  // namespace GcStringTestsDetail
}  // namespace Veltrane
