// Hidden-class layouts of script objects and the slot store that uses them.
//
// Objects that receive the same member names in the same order share one
// chain of tree shapes, so a layout's name-to-slot map is built once and an
// inline cache recognises a layout by shape identity. A deleted member, a
// 65th member or an exhausted tree budget moves an object to a private
// dictionary-mode shape; every change in dictionary mode makes a new shape
// object so that caches holding an older one miss.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "avm1/Avm1Value.h"
#include "base/Dictionary.h"
#include "base/GcObject.h"

namespace Veltrane::Avm1 {

using Avm1SlotIndexMap = Dictionary<std::u16string, int32_t>;
// Lowest slot of each name ignoring case (defined with the shape).
struct Avm1FoldedNames;
// The root and the count of one script thread's tree of shapes.
struct Avm1ShapeTree;

class Avm1Shape final : public GcObject {
public:
    ~Avm1Shape() override;
    void Trace(GcTracer& tracer) override;

    // The root tree shape, pinned for the life of the process.
    static Avm1Shape* Empty();
    // Name-to-slot map built once per line of shapes: entries whose slot is
    // not below `slotCount` belong to descendants and must be skipped.
    const std::shared_ptr<Avm1SlotIndexMap>& GetSlotIndexes();
    // The slot of a member of this shape, or -1.
    int32_t FindSlot(const std::u16string& name);
    // False when no member of this shape equals the name ignoring case (true
    // may still find none): spares SWF 6 name searches their walk.
    bool MayHaveNameIgnoringCase(const std::u16string& name);
    // Keeps the case-free index of a dictionary-mode change up to date.
    void NoteDictionaryAdd(Avm1Shape* next, const std::u16string& name, int32_t slot);
    Avm1Shape* AddTransition(const std::u16string& name);
    Avm1Shape* ToDictionaryMode();

    // Tree shapes made by transitions in this process; above the cap no tree
    // transition is taken any more. Counted per thread: each script thread
    // grows its own part of the tree.
    static uint32_t TreeShapeCount() noexcept;
    static constexpr uint32_t TreeShapeCap = 0x3FFFF;
    static constexpr int32_t TreeMemberLimit = 64;
    // For tests of the cap: sets this thread's count.
    static void SetTreeShapeCountForTesting(uint32_t count) noexcept;

    // The tree this thread grows now (its own or a borrowed one).
    static Avm1ShapeTree* CurrentTree() noexcept;
    // Lends a waiting script thread's tree to the thread that runs its work
    // meanwhile (a deep-stack helper), so that objects made there share
    // layouts and member caches with the script thread's. Puts the previous
    // tree back at its end.
    class TreeLoan {
    public:
        explicit TreeLoan(Avm1ShapeTree* tree) noexcept;
        ~TreeLoan();
        TreeLoan(const TreeLoan&) = delete;
        TreeLoan& operator=(const TreeLoan&) = delete;

    private:
        Avm1ShapeTree* previous_;
    };

    int32_t slotCount = 0;
    uint8_t isDictionary = 0;
    Avm1Shape* parent = nullptr;
    std::u16string memberName;
    uint8_t addsMember = 0;
    std::shared_ptr<Avm1SlotIndexMap> slotIndexes;
    // Built on the first case-free search; shared along a line of tree
    // shapes as the slot map is, and along dictionary-mode changes.
    std::shared_ptr<Avm1FoldedNames> foldedNames;
    std::u16string lastTransitionName;
    Avm1Shape* lastTransition = nullptr;
    std::unique_ptr<Dictionary<std::u16string, Avm1Shape*>> transitions;

    // Made by GcNew only.
    Avm1Shape() = default;

    // A new dictionary-mode shape sharing the map.
    static Avm1Shape* NewDictionaryShape(int32_t slotCount, std::shared_ptr<Avm1SlotIndexMap> map);
};

// The data-member store of one object; its owner traces it.
class Avm1SlotMap {
public:
    explicit Avm1SlotMap(int32_t reserve = 0);

    int32_t Count() const;
    int32_t IndexOf(const std::u16string& name) const;
    bool ContainsKey(const std::u16string& name) const { return IndexOf(name) >= 0; }
    bool TryGetValue(const std::u16string& name, Avm1Value& value) const;
    // Throws ArgumentException for a missing name.
    Avm1Value Get(const std::u16string& name) const;
    void Set(const std::u16string& name, const Avm1Value& value);
    void Add(const std::u16string& name, const Avm1Value& value);
    bool Remove(const std::u16string& name);
    void Clear();
    std::vector<std::pair<std::u16string, Avm1Value>> Entries() const;
    void Trace(GcTracer& tracer) const;

    Avm1Shape* shape;
    std::vector<Avm1Value> values;
    std::vector<int32_t> freeSlots;
    int32_t freeCount = 0;
};

}  // namespace Veltrane::Avm1
