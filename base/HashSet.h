#pragma once

#include "base/Dictionary.h"

namespace Veltrane {

// The Dictionary table without values: same layout, hashing and enumeration order.
template <typename K, typename H = DefaultHash<K>, typename Eq = std::equal_to<K>>
class HashSet {
    struct NoValue {};
    using Table = Dictionary<K, NoValue, H, Eq>;

public:
    HashSet() = default;
    explicit HashSet(std::int32_t capacity) : table_(capacity) {}

    // False when the key was already present.
    bool Add(K key) { return table_.TryInsert(std::move(key), NoValue{}, InsertionBehavior::None); }
    bool Contains(const K& key) const { return table_.FindEntry(key) >= 0; }
    bool Remove(const K& key) { return table_.Remove(key); }
    void Clear() { table_.Clear(); }
    std::int32_t Count() const noexcept { return table_.Count(); }
    bool Empty() const noexcept { return table_.Empty(); }
    std::int32_t FindEntry(const K& key) const { return table_.FindEntry(key); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = K;
        using difference_type = std::ptrdiff_t;
        using pointer = const K*;
        using reference = const K&;

        const_iterator() = default;
        explicit const_iterator(typename Table::const_iterator it) : it_(it) {}
        const K& operator*() const { return it_->key; }
        const K* operator->() const { return &it_->key; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++it_;
            return old;
        }
        bool operator==(const const_iterator& other) const { return it_ == other.it_; }

    private:
        typename Table::const_iterator it_;
    };
    using iterator = const_iterator;

    const_iterator begin() const { return const_iterator(table_.begin()); }
    const_iterator end() const { return const_iterator(table_.end()); }

private:
    Table table_;
};

}  // namespace Veltrane
