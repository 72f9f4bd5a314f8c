#pragma once

#include "base/DefaultHash.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace Veltrane {

// What TryInsert does when the key is already present.
enum class InsertionBehavior : std::uint8_t {
    None = 0,               // keep the stored value, return false
    OverwriteExisting = 1,  // replace the value, return true
    ThrowOnExisting = 2,    // throw ArgumentException, change nothing
};

namespace DictionaryDetail {
[[noreturn]] void ThrowDuplicateKey();
[[noreturn]] void ThrowKeyNotFound();
[[noreturn]] void ThrowTooLarge();
}  // namespace DictionaryDetail

// One slot of a Dictionary's entry array. Enumeration hands these out;
// `auto& [key, value]` binds the key (read-only) and the value.
template <typename K, typename V>
struct DictionaryEntry {
    std::uint64_t hashCode = 0;
    // >= 0 next entry of the chain, -1 end of chain, <= -2 free (next free is -3 - next).
    std::int32_t next = -1;
    K key{};
    [[no_unique_address]] V value{};

    template <std::size_t I>
    decltype(auto) get() const {
        if constexpr (I == 0)
            return (key);
        else
            return (value);
    }
    template <std::size_t I>
    decltype(auto) get() {
        if constexpr (I == 0)
            return static_cast<const K&>(key);
        else
            return (value);
    }
};

// Hash table with separate chaining through an entry array and a free list:
// power-of-two sizes, Fibonacci hashing of stored 64-bit hashes, enumeration
// in slot order (insertion order, except that freed slots are refilled).
template <typename K, typename V, typename H = DefaultHash<K>, typename Eq = std::equal_to<K>>
class Dictionary {
public:
    using Entry = DictionaryEntry<K, V>;

    Dictionary() = default;
    explicit Dictionary(std::int32_t capacity) {
        if (capacity > 0) Initialize(capacity);
    }

    // Returns true when the key was added or its value replaced.
    bool TryInsert(K key, V value, InsertionBehavior behavior) {
        if (buckets_.empty()) Initialize(0);
        const std::uint64_t hash = Hash(key);
        std::size_t bucket = BucketOf(hash);
        for (std::int32_t i = static_cast<std::int32_t>(buckets_[bucket]) - 1; i >= 0; i = entries_[i].next) {
            Entry& entry = entries_[i];
            if (entry.hashCode == hash && equal_(entry.key, key)) {
                if (behavior == InsertionBehavior::OverwriteExisting) {
                    entry.value = std::move(value);
                    return true;
                }
                if (behavior == InsertionBehavior::ThrowOnExisting) DictionaryDetail::ThrowDuplicateKey();
                return false;
            }
        }
        AddNew(hash, bucket, std::move(key), std::move(value));
        return true;
    }

    // Adds a new key; ArgumentException when it is present.
    void Add(K key, V value) { TryInsert(std::move(key), std::move(value), InsertionBehavior::ThrowOnExisting); }
    // Adds only when absent.
    bool TryAdd(K key, V value) { return TryInsert(std::move(key), std::move(value), InsertionBehavior::None); }
    // Adds or replaces.
    void Set(K key, V value) { TryInsert(std::move(key), std::move(value), InsertionBehavior::OverwriteExisting); }

    std::int32_t FindEntry(const K& key) const {
        if (buckets_.empty()) return -1;
        const std::uint64_t hash = Hash(key);
        for (std::int32_t i = static_cast<std::int32_t>(buckets_[BucketOf(hash)]) - 1; i >= 0; i = entries_[i].next) {
            const Entry& entry = entries_[i];
            if (entry.hashCode == hash && equal_(entry.key, key)) return i;
        }
        return -1;
    }

    bool ContainsKey(const K& key) const { return FindEntry(key) >= 0; }

    bool TryGetValue(const K& key, V& value) const {
        const std::int32_t i = FindEntry(key);
        if (i < 0) return false;
        value = entries_[i].value;
        return true;
    }

    // Pointer to the stored value, or null.
    V* Find(const K& key) {
        const std::int32_t i = FindEntry(key);
        return i < 0 ? nullptr : &entries_[i].value;
    }
    const V* Find(const K& key) const {
        const std::int32_t i = FindEntry(key);
        return i < 0 ? nullptr : &entries_[i].value;
    }

    // The stored value; ArgumentException "The given key was not present in the dictionary." when absent.
    V& At(const K& key) {
        V* value = Find(key);
        if (!value) DictionaryDetail::ThrowKeyNotFound();
        return *value;
    }
    const V& At(const K& key) const { return const_cast<Dictionary*>(this)->At(key); }

    // The stored value, added as V{} first when absent.
    V& GetOrAdd(const K& key) {
        std::int32_t i = FindEntry(key);
        if (i < 0) {
            TryInsert(key, V{}, InsertionBehavior::ThrowOnExisting);
            i = lastInserted_;
        }
        return entries_[i].value;
    }
    V& operator[](const K& key) { return GetOrAdd(key); }

    bool Remove(const K& key) { return RemoveImpl(key, nullptr); }
    // Removes and hands the removed value out.
    bool Remove(const K& key, V& removedValue) { return RemoveImpl(key, &removedValue); }

    // Forgets every item; the table keeps its size.
    void Clear() {
        if (count_ == 0) return;
        std::fill(buckets_.begin(), buckets_.end(), 0);
        for (std::int32_t i = 0; i < count_; ++i) entries_[i] = Entry{};
        count_ = 0;
        freeList_ = -1;
        freeCount_ = 0;
    }

    std::int32_t Count() const noexcept { return count_ - freeCount_; }
    bool Empty() const noexcept { return Count() == 0; }
    // Number of buckets (and of entry slots); 0 before the first insert.
    std::size_t Capacity() const noexcept { return buckets_.size(); }

    template <typename E, typename D>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = E*;
        using reference = E&;

        Iterator() = default;
        Iterator(D* owner, std::int32_t index) : owner_(owner), index_(index) { SkipFree(); }
        E& operator*() const { return owner_->entries_[index_]; }
        E* operator->() const { return &owner_->entries_[index_]; }
        Iterator& operator++() {
            ++index_;
            SkipFree();
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }
        std::int32_t Index() const { return index_; }

    private:
        void SkipFree() {
            while (index_ < owner_->count_ && owner_->entries_[index_].next < -1) ++index_;
        }
        D* owner_ = nullptr;
        std::int32_t index_ = 0;
    };
    using iterator = Iterator<Entry, Dictionary>;
    using const_iterator = Iterator<const Entry, const Dictionary>;

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, count_); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }

private:
    static constexpr std::uint64_t kFibonacci = 0x9E3779B97F4A7C15ull;

    std::uint64_t Hash(const K& key) const { return static_cast<std::uint64_t>(hasher_(key)); }
    std::size_t BucketOf(std::uint64_t hash) const { return static_cast<std::size_t>((hash * kFibonacci) >> shift_); }

    static unsigned Log2(std::size_t size) {
        unsigned log = 0;
        while ((std::size_t{1} << log) < size) ++log;
        return log;
    }

    void Initialize(std::int32_t capacity) {
        std::size_t size = 4;
        while (size < static_cast<std::size_t>(capacity)) size *= 2;
        if (size > kMaxSize) DictionaryDetail::ThrowTooLarge();
        std::vector<std::uint64_t> buckets(size, 0);
        entries_.resize(size);
        buckets_.swap(buckets);
        shift_ = static_cast<std::uint8_t>(64 - Log2(size));
        freeList_ = -1;
        freeCount_ = 0;
        count_ = 0;
    }

    void Resize(std::size_t newSize) {
        if (newSize > kMaxSize) DictionaryDetail::ThrowTooLarge();
        std::vector<std::uint64_t> buckets(newSize, 0);
        entries_.resize(newSize);  // strong guarantee: unchanged if this throws
        buckets_.swap(buckets);
        shift_ = static_cast<std::uint8_t>(64 - Log2(newSize));
        for (std::int32_t i = 0; i < count_; ++i) {
            Entry& entry = entries_[i];
            if (entry.next < -1) continue;
            const std::size_t bucket = BucketOf(entry.hashCode);
            entry.next = static_cast<std::int32_t>(buckets_[bucket]) - 1;
            buckets_[bucket] = static_cast<std::uint64_t>(i) + 1;
        }
    }

    void AddNew(std::uint64_t hash, std::size_t bucket, K&& key, V&& value) {
        std::int32_t i;
        const bool fromFreeList = freeCount_ > 0;
        if (fromFreeList) {
            i = freeList_;
        } else {
            if (static_cast<std::size_t>(count_) == entries_.size()) {
                Resize(entries_.size() * 2);
                bucket = BucketOf(hash);
            }
            i = count_;
        }
        Entry& entry = entries_[i];
        const std::int32_t freeNext = entry.next;
        entry.key = std::move(key);
        entry.value = std::move(value);
        // Nothing below can throw: commit.
        if (fromFreeList) {
            freeList_ = -3 - freeNext;
            --freeCount_;
        } else {
            ++count_;
        }
        entry.hashCode = hash;
        entry.next = static_cast<std::int32_t>(buckets_[bucket]) - 1;
        buckets_[bucket] = static_cast<std::uint64_t>(i) + 1;
        lastInserted_ = i;
    }

    bool RemoveImpl(const K& key, V* removedValue) {
        if (buckets_.empty()) return false;
        const std::uint64_t hash = Hash(key);
        const std::size_t bucket = BucketOf(hash);
        std::int32_t previous = -1;
        for (std::int32_t i = static_cast<std::int32_t>(buckets_[bucket]) - 1; i >= 0;
             previous = i, i = entries_[i].next) {
            Entry& entry = entries_[i];
            if (entry.hashCode != hash || !equal_(entry.key, key)) continue;
            if (previous < 0)
                buckets_[bucket] = static_cast<std::uint64_t>(entry.next + 1);
            else
                entries_[previous].next = entry.next;
            if (removedValue) *removedValue = std::move(entry.value);
            entry.key = K{};
            entry.value = V{};
            entry.hashCode = 0;
            entry.next = -3 - freeList_;
            freeList_ = i;
            ++freeCount_;
            return true;
        }
        return false;
    }

    static constexpr std::size_t kMaxSize = std::size_t{1} << 30;

    std::vector<std::uint64_t> buckets_;
    std::vector<Entry> entries_;
    std::int32_t count_ = 0;
    std::int32_t freeList_ = -1;
    std::int32_t freeCount_ = 0;
    std::int32_t lastInserted_ = -1;
    std::uint8_t shift_ = 64;
    [[no_unique_address]] H hasher_{};
    [[no_unique_address]] Eq equal_{};
};

}  // namespace Veltrane

template <typename K, typename V>
struct std::tuple_size<Veltrane::DictionaryEntry<K, V>> : std::integral_constant<std::size_t, 2> {};
template <typename K, typename V>
struct std::tuple_element<0, Veltrane::DictionaryEntry<K, V>> {
    using type = const K;
};
template <typename K, typename V>
struct std::tuple_element<1, Veltrane::DictionaryEntry<K, V>> {
    using type = V;
};
