// Weak-keyed side table: native state that lives as long as its key object.
#pragma once

#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Exception.h"
#include "base/GcEphemeronTable.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"

namespace Veltrane {

// How a weak table traces its values: pointers to collected objects are
// marked, everything else is not. Value types that refer to collected objects
// in another way (shared script values) specialise this.
template <class V, class = void>
struct GcValueTracer {
    static void Trace(GcTracer&, const V&) {}
};

template <class T>
struct GcValueTracer<T*, std::enable_if_t<std::is_base_of_v<GcObject, T>>> {
    static void Trace(GcTracer& tracer, T* const& value) { tracer.Mark(const_cast<std::remove_const_t<T>*>(value)); }
};

// An ephemeron table: the collector keeps an entry's value alive only while
// its key is reachable, and drops the entry when the key dies or is deleted.
// Not synchronised: it belongs to the thread that runs scripts and frames.
template <class K, class V>
class GcWeakTable final : public GcEphemeronTable {
public:
    GcWeakTable() { map.max_load_factor(1.0f); }
    ~GcWeakTable() override {
        UnregisterFromHeap();
        map.clear();
    }

    // Throws ArgumentException when the key is already present.
    V& Add(K* key, V value) {
        auto [position, inserted] = map.try_emplace(KeyOf(key), Entry{std::move(value), 0});
        if (!inserted) throw ArgumentException("An entry with the same key already exists.");
        return position->second.value;
    }

    // The key's value, or null; a null key finds nothing.
    V* Find(const K* key) {
        if (key == nullptr) return nullptr;
        auto position = map.find(KeyOf(key));
        return position == map.end() ? nullptr : &position->second.value;
    }

    bool Contains(const K* key) { return Find(key) != nullptr; }
    std::size_t Count() const noexcept { return map.size(); }

    // Erases the key's entry, destroying its value. The value is destroyed
    // after the table is updated, so its destructor may use the table.
    void Remove(GcObject* key) override {
        if (key == nullptr) return;
        auto position = map.find(key);
        if (position == map.end()) return;
        auto node = map.extract(position);
        (void)node;
    }

    bool MarkValues(GcTracer& tracer, uint32_t epoch) override {
        bool changed = false;
        for (auto& [key, entry] : map) {
            if (entry.epoch == epoch || !tracer.IsMarked(key)) continue;
            entry.epoch = epoch;
            GcValueTracer<V>::Trace(tracer, entry.value);
            changed = true;
        }
        return changed;
    }

    void Sweep() override {
        std::vector<typename Map::node_type> dead;
        for (auto position = map.begin(); position != map.end();) {
            auto next = std::next(position);
            if (!GcHeap::IsMarked(position->first)) dead.push_back(map.extract(position));
            position = next;
        }
    }

    // Visits every (key, value) pair; the visitor must not change the table.
    template <class F>
    void ForEach(F&& visitor) {
        for (auto& [key, entry] : map) visitor(static_cast<K*>(const_cast<GcObject*>(key)), entry.value);
    }

private:
    struct Entry {
        V value;
        uint32_t epoch;
    };
    // Keyed by the GcObject address, which is what the heap hands to Remove.
    using Map = std::unordered_map<const GcObject*, Entry>;

    static const GcObject* KeyOf(const K* key) noexcept { return key; }

    Map map;
};

}  // namespace Veltrane
