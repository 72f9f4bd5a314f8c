#include "avm1/Avm1Shape.h"

#include <algorithm>

#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Avm1 {

struct Avm1FoldedNames {
    Dictionary<std::u16string, int32_t, Types::SwfCaseMapping::IgnoreCaseHash, Types::SwfCaseMapping::IgnoreCaseEqual>
        lowest;
    // Tree lines: the slots [0, covered) are in; -1 for dictionary mode.
    int32_t covered = 0;

    // Entries never rise: a removed member leaves its entry (a false maybe),
    // so no present member is ever missed.
    void Note(const std::u16string& name, int32_t slot) {
        int32_t* found = lowest.Find(name);
        if (found == nullptr) {
            lowest.Set(name, slot);
        } else if (slot < *found) {
            *found = slot;
        }
    }
};

// The shape tree a script thread grows: its pinned root and how many tree
// shapes it made.
struct Avm1ShapeTree {
    Avm1Shape* root = nullptr;
    uint32_t shapeCount = 0;
};

namespace Avm1ShapeDetail {

// Per script thread, so that workers hosting movies never race on it; a
// deep-stack helper borrows its waiting caller's tree instead.
thread_local Avm1ShapeTree ownTree;
thread_local Avm1ShapeTree* borrowedTree = nullptr;

inline Avm1ShapeTree& CurrentTree() { return borrowedTree != nullptr ? *borrowedTree : ownTree; }

// Doubles from 4 until the vector has more than `needed - 1` entries.
template <class T>
void GrowTo(std::vector<T>& vector, std::size_t needed, const T& fill) {
    if (vector.size() >= needed) return;
    std::size_t size = std::max<std::size_t>(4, vector.size() * 2);
    while (size < needed) size *= 2;
    vector.resize(size, fill);
}

}  // namespace Avm1ShapeDetail

Avm1Shape::~Avm1Shape() = default;

void Avm1Shape::Trace(GcTracer& tracer) {
    tracer.Mark(parent);
    tracer.Mark(lastTransition);
    if (transitions) {
        for (auto& [name, target] : *transitions) tracer.Mark(target);
    }
}

Avm1Shape* Avm1Shape::Empty() {
    Avm1ShapeTree& tree = Avm1ShapeDetail::CurrentTree();
    if (tree.root == nullptr) [[unlikely]] {
        Avm1Shape* shape = GcNew<Avm1Shape>();
        GcHeap::Instance().Pin(shape);
        tree.root = shape;
    }
    return tree.root;
}

uint32_t Avm1Shape::TreeShapeCount() noexcept { return Avm1ShapeDetail::CurrentTree().shapeCount; }

void Avm1Shape::SetTreeShapeCountForTesting(uint32_t count) noexcept {
    Avm1ShapeDetail::CurrentTree().shapeCount = count;
}

Avm1ShapeTree* Avm1Shape::CurrentTree() noexcept { return &Avm1ShapeDetail::CurrentTree(); }

Avm1Shape::TreeLoan::TreeLoan(Avm1ShapeTree* tree) noexcept : previous_(Avm1ShapeDetail::borrowedTree) {
    Avm1ShapeDetail::borrowedTree = tree;
}

Avm1Shape::TreeLoan::~TreeLoan() { Avm1ShapeDetail::borrowedTree = previous_; }

const std::shared_ptr<Avm1SlotIndexMap>& Avm1Shape::GetSlotIndexes() {
    if (slotIndexes) return slotIndexes;
    // A tree shape extends its parent's map when nothing else has yet, so a
    // chain of n members costs n inserts, not n^2: the map then also holds
    // members of one line of descendants, whose slots are not below this
    // shape's count. A name already in the chain (a repeated add) breaks the
    // rule that a lower slot means a member of this shape: it builds its own.
    if (addsMember != 0 && parent != nullptr && parent->slotIndexes && parent->slotCount == slotCount - 1 &&
        parent->slotIndexes->Count() == parent->slotCount && !parent->slotIndexes->ContainsKey(memberName)) {
        parent->slotIndexes->Set(memberName, slotCount - 1);
        slotIndexes = parent->slotIndexes;
        return slotIndexes;
    }
    std::vector<const std::u16string*> names(static_cast<std::size_t>(slotCount), nullptr);
    for (Avm1Shape* shape = this; shape != nullptr && shape->addsMember != 0; shape = shape->parent) {
        names[static_cast<std::size_t>(shape->slotCount - 1)] = &shape->memberName;
    }
    auto map = std::make_shared<Avm1SlotIndexMap>(slotCount);
    for (int32_t i = 0; i < slotCount; ++i) {
        if (names[static_cast<std::size_t>(i)] != nullptr) map->Set(*names[static_cast<std::size_t>(i)], i);
    }
    slotIndexes = std::move(map);
    return slotIndexes;
}

int32_t Avm1Shape::FindSlot(const std::u16string& name) {
    const int32_t* slot = GetSlotIndexes()->Find(name);
    return slot != nullptr && *slot < slotCount ? *slot : -1;
}

bool Avm1Shape::MayHaveNameIgnoringCase(const std::u16string& name) {
    if (slotCount == 0) return false;
    if (!foldedNames) {
        if (isDictionary == 0 && addsMember != 0 && parent != nullptr && parent->foldedNames &&
            parent->slotCount == slotCount - 1 && parent->foldedNames->covered == parent->slotCount) {
            parent->foldedNames->Note(memberName, slotCount - 1);
            parent->foldedNames->covered = slotCount;
            foldedNames = parent->foldedNames;
        } else {
            auto made = std::make_shared<Avm1FoldedNames>();
            if (isDictionary == 0) {
                std::vector<const std::u16string*> names(static_cast<std::size_t>(slotCount), nullptr);
                for (Avm1Shape* shape = this; shape != nullptr && shape->addsMember != 0; shape = shape->parent) {
                    names[static_cast<std::size_t>(shape->slotCount - 1)] = &shape->memberName;
                }
                for (int32_t i = 0; i < slotCount; ++i) {
                    if (names[static_cast<std::size_t>(i)] != nullptr)
                        made->Note(*names[static_cast<std::size_t>(i)], i);
                }
                made->covered = slotCount;
            } else {
                for (const auto& [member, slot] : *slotIndexes) {
                    if (slot < slotCount) made->Note(member, slot);
                }
                made->covered = -1;
            }
            foldedNames = std::move(made);
        }
    }
    const int32_t* lowest = foldedNames->lowest.Find(name);
    return lowest != nullptr && *lowest < slotCount;
}

void Avm1Shape::NoteDictionaryAdd(Avm1Shape* next, const std::u16string& name, int32_t slot) {
    if (!foldedNames || foldedNames->covered != -1) return;
    foldedNames->Note(name, slot);
    next->foldedNames = foldedNames;
}

Avm1Shape* Avm1Shape::AddTransition(const std::u16string& name) {
    if (lastTransition != nullptr && lastTransitionName == name) return lastTransition;
    Avm1Shape* target = nullptr;
    if (transitions) {
        Avm1Shape* const* found = transitions->Find(name);
        if (found != nullptr) target = *found;
    }
    if (target == nullptr) {
        target = GcNew<Avm1Shape>();
        target->parent = this;
        target->memberName = name;
        target->slotCount = slotCount + 1;
        target->addsMember = 1;
        ++Avm1ShapeDetail::CurrentTree().shapeCount;
        if (lastTransition != nullptr) {
            if (!transitions) transitions = std::make_unique<Dictionary<std::u16string, Avm1Shape*>>();
            transitions->Set(lastTransitionName, lastTransition);
            transitions->Set(name, target);
        }
    }
    lastTransitionName = name;
    lastTransition = target;
    return target;
}

Avm1Shape* Avm1Shape::NewDictionaryShape(int32_t count, std::shared_ptr<Avm1SlotIndexMap> map) {
    Avm1Shape* shape = GcNew<Avm1Shape>();
    shape->isDictionary = 1;
    shape->slotCount = count;
    shape->slotIndexes = std::move(map);
    return shape;
}

Avm1Shape* Avm1Shape::ToDictionaryMode() {
    const Avm1SlotIndexMap& shared = *GetSlotIndexes();
    if (shared.Count() == slotCount) return NewDictionaryShape(slotCount, std::make_shared<Avm1SlotIndexMap>(shared));
    auto own = std::make_shared<Avm1SlotIndexMap>(slotCount);
    for (const auto& [name, slot] : shared) {
        if (slot < slotCount) own->Set(name, slot);
    }
    return NewDictionaryShape(slotCount, std::move(own));
}

Avm1SlotMap::Avm1SlotMap(int32_t reserve) : shape(Avm1Shape::Empty()) {
    if (reserve > 0) values.resize(static_cast<std::size_t>(reserve));
}

int32_t Avm1SlotMap::Count() const {
    if (shape->isDictionary == 0) return shape->slotCount;
    return shape->slotIndexes->Count();
}

int32_t Avm1SlotMap::IndexOf(const std::u16string& name) const {
    if (shape->slotCount == 0 && shape->isDictionary == 0) return -1;
    return shape->FindSlot(name);
}

bool Avm1SlotMap::TryGetValue(const std::u16string& name, Avm1Value& value) const {
    const int32_t slot = IndexOf(name);
    if (slot < 0) {
        value = Avm1Value();
        return false;
    }
    value = values[static_cast<std::size_t>(slot)];
    return true;
}

Avm1Value Avm1SlotMap::Get(const std::u16string& name) const {
    const int32_t slot = IndexOf(name);
    if (slot < 0) throw ArgumentException("The given key was not present in the dictionary.");
    return values[static_cast<std::size_t>(slot)];
}

void Avm1SlotMap::Set(const std::u16string& name, const Avm1Value& value) {
    const int32_t slot = IndexOf(name);
    if (slot >= 0) {
        values[static_cast<std::size_t>(slot)] = value;
        return;
    }
    Add(name, value);
}

void Avm1SlotMap::Add(const std::u16string& name, const Avm1Value& value) {
    Avm1Shape* current = shape;
    if (current->isDictionary == 0 && current->slotCount < Avm1Shape::TreeMemberLimit &&
        Avm1Shape::TreeShapeCount() <= Avm1Shape::TreeShapeCap) {
        Avm1Shape* target = current->AddTransition(name);
        const int32_t count = target->slotCount;
        Avm1ShapeDetail::GrowTo(values, static_cast<std::size_t>(count), Avm1Value());
        values[static_cast<std::size_t>(count - 1)] = value;
        shape = target;
        return;
    }
    if (current->isDictionary == 0) current = current->ToDictionaryMode();
    int32_t slot;
    int32_t newCount = current->slotCount;
    if (freeCount > 0) {
        slot = freeSlots[static_cast<std::size_t>(--freeCount)];
    } else {
        slot = newCount;
        newCount += 1;
        Avm1ShapeDetail::GrowTo(values, static_cast<std::size_t>(newCount), Avm1Value());
    }
    current->slotIndexes->Set(name, slot);
    values[static_cast<std::size_t>(slot)] = value;
    Avm1Shape* next = Avm1Shape::NewDictionaryShape(newCount, current->slotIndexes);
    current->NoteDictionaryAdd(next, name, slot);
    shape = next;
}

bool Avm1SlotMap::Remove(const std::u16string& name) {
    const int32_t slot = IndexOf(name);
    if (slot < 0) return false;
    Avm1Shape* current = shape->isDictionary == 0 ? shape->ToDictionaryMode() : shape;
    current->slotIndexes->Remove(name);
    values[static_cast<std::size_t>(slot)] = Avm1Value();
    if (freeCount == static_cast<int32_t>(freeSlots.size())) {
        freeSlots.resize(static_cast<std::size_t>(std::max(4, freeCount * 2)));
    }
    freeSlots[static_cast<std::size_t>(freeCount++)] = slot;
    Avm1Shape* next = Avm1Shape::NewDictionaryShape(current->slotCount, current->slotIndexes);
    if (current->foldedNames && current->foldedNames->covered == -1) next->foldedNames = current->foldedNames;
    shape = next;
    return true;
}

void Avm1SlotMap::Clear() {
    const std::size_t count = std::min(static_cast<std::size_t>(shape->slotCount), values.size());
    for (std::size_t i = 0; i < count; ++i) values[i] = Avm1Value();
    shape = Avm1Shape::Empty();
    freeCount = 0;
}

std::vector<std::pair<std::u16string, Avm1Value>> Avm1SlotMap::Entries() const {
    std::vector<std::pair<std::u16string, Avm1Value>> entries;
    if (shape->slotCount == 0 && shape->isDictionary == 0) return entries;
    const auto& map = shape->GetSlotIndexes();
    entries.reserve(static_cast<std::size_t>(Count()));
    for (const auto& [name, slot] : *map) {
        if (slot < shape->slotCount) entries.emplace_back(name, values[static_cast<std::size_t>(slot)]);
    }
    return entries;
}

void Avm1SlotMap::Trace(GcTracer& tracer) const {
    tracer.Mark(shape);
    for (const Avm1Value& value : values) tracer.Mark(value._ref);
}

}  // namespace Veltrane::Avm1
