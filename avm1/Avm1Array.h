// The ActionScript 1/2 Array: a dense element vector while it behaves like
// an object whose members are named 0, 1, 2..., and ordinary named members
// (sparse mode, for good) once it cannot.
//
// Invariants: in dense mode no element has flags, a watcher, an accessor or
// a gate, and every named member is older than every element slot. Holes
// left by one store are at most 65535, and holes never outnumber present
// elements by more than that: a store that would break either goes sparse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Object.h"
#include "base/Dictionary.h"

namespace Veltrane::Avm1 {

class Avm1Array final : public Avm1Object {
public:
    static Avm1Array* Create(int32_t capacity);
    explicit Avm1Array(int32_t capacity = 0);

    // The array an object is, or null: a type test without dynamic_cast
    // (only arrays set hasIndexedMembers, and no class derives from Array).
    static Avm1Array* From(Avm1Object* object) noexcept {
        return object != nullptr && object->hasIndexedMembers != 0 ? static_cast<Avm1Array*>(object) : nullptr;
    }
    static const Avm1Array* From(const Avm1Object* object) noexcept {
        return object != nullptr && object->hasIndexedMembers != 0 ? static_cast<const Avm1Array*>(object) : nullptr;
    }
    ~Avm1Array() override;

    // Longest text Join makes; past it the join throws InvalidOperationException.
    static constexpr int64_t MaxJoinLength = int64_t{1} << 26;
    // Joins nested inside joins at most; deeper ones throw
    // InsufficientExecutionStackException.
    static constexpr int32_t MaxJoinDepth = 256;
    static constexpr int32_t MaxHolesPerStore = 0xFFFF;

    void Trace(GcTracer& tracer) override;
    std::u16string GetClassName() const override { return u"Array"; }
    bool HasPrimitiveValue() const override { return true; }
    void OnMemberWrite(const std::u16string& name, bool store, Avm1Context* context) override;
    void OnMemberStored(const std::u16string& name, Avm1Context* context) override;
    bool TryGetIndexedMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    Avm1Value GetMember(const std::u16string& name, Avm1Context* context) override;
    bool TryGetMember(const std::u16string& name, Avm1Context* context, Avm1Value& value) override;
    void PutMember(const std::u16string& name, Avm1Context* context, const Avm1Value& value) override;
    bool HasMember(const std::u16string& name, Avm1Context* context) override;
    bool HasOwnMember(const std::u16string& name, Avm1Context* context) override;
    bool DeleteMember(const std::u16string& name, Avm1Context* context) override;
    std::vector<std::u16string> GetOwnMemberNames(Avm1Context* context) override;
    std::vector<std::u16string> GetEnumerableNames(Avm1Context* context) override;
    void AppendEnumerableNames(std::vector<std::u16string>& names, Avm1Context* context) override;
    bool HasSpecialMembers() const override { return true; }

    bool TakePendingConstruction();
    void MaterializeConstructor(Avm1Context* context);

    // The integer length (the name hides Avm1Object::GetLength, which reads a
    // "length" member; through an Avm1Object pointer call LengthOf).
    int32_t GetLength(Avm1Context* context) const;
    static int32_t LengthOf(Avm1Object* object, Avm1Context* context);
    Avm1Value GetLengthValue() const;
    void SetLength(int32_t length, Avm1Context* context);
    void SetLengthValue(const Avm1Value& value, Avm1Context* context);
    void GrowLengthForIndex(const std::u16string& name, Avm1Context* context);

    bool HasElement(int32_t index);
    Avm1Value GetElement(int32_t index);
    bool TryGetElement(int32_t index, Avm1Value& value) const;
    void SetElement(int32_t index, Avm1Context* context, const Avm1Value& value);
    bool DeleteElement(int32_t index, Avm1Context* context);
    void Push(const Avm1Value& value);
    // push and pop of a dense array whose length is its element count and
    // not read-only, as the general paths would do them; false (nothing
    // done) for any other array.
    bool TryAppend(const Avm1Value* values, std::size_t count);
    bool TryPopLast(Avm1Value& value);
    void InsertElement(int32_t index, const Avm1Value& value);
    std::u16string Join(const std::u16string& separator, Avm1Context* context);
    void MakeSparse();

    std::vector<int32_t> ElementIndicesInOrder() const;
    int32_t ElementCount() const { return elements ? static_cast<int32_t>(elements->size()) : 0; }
    int32_t HoleCount() const { return holes ? holes->Count() : 0; }

    static bool IsCanonicalIndexName(const std::u16string& name, int32_t& index);
    static bool LooksNumeric(const std::u16string& name);

    std::unique_ptr<std::vector<Avm1Value>> elements;
    std::unique_ptr<Dictionary<int32_t, uint8_t>> holes;
    std::unique_ptr<std::vector<int32_t>> orderStamps;
    uint32_t nextStamp = 0;
    bool isSparse = false;
    int32_t intLength = 0;
    Avm1Value lengthValue;
    bool hasLengthValue = false;
    bool pendingConstruction = false;
    Avm1Object* constructorLink = nullptr;
    bool enumeratesProto = false;
    // The `arguments` array of a function frame.
    bool isArguments = false;

private:
    bool IsHole(int32_t index) const;
    void StoreDense(int32_t index, const Avm1Value& value);
    void EnsureOrderStamps();
    bool DeleteDenseElement(int32_t index);
    void TrimTrailingHoles();
    void DropTail(int32_t count);
    void Truncate(int32_t from, int32_t to, Avm1Context* context);
    bool ChainHasAccessor(const std::u16string& name, Avm1Context* context);
    bool LengthIsReadOnly() const;
    bool DenseStoreFits(int32_t index) const;
};

}  // namespace Veltrane::Avm1
