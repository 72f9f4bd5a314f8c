// The Array object: dense elements in storage, far-away indexes as dynamic
// properties with a recorded length, and its text by joining its elements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avm2/runtime/Avm2ArrayStorage.h"
#include "avm2/runtime/Avm2Object.h"

namespace Veltrane::Avm2 {

class Avm2Array : public Avm2Object {
public:
    // A write this far beyond the dense part becomes a dynamic property.
    static constexpr std::uint32_t kFarIndexGap = 1048576;

    Avm2Array();
    ~Avm2Array() override;
    static Avm2Array* New();

    Avm2ArrayStorage& Storage() noexcept { return storage_; }
    // The length scripts see: the larger of the dense count and Length.
    std::uint32_t ScriptLength() const noexcept;

    Avm2Value GetIndex(std::int32_t index, Avm2Runtime* runtime);
    void SetIndex(std::int32_t index, const Avm2Value& value);
    void SetLengthProperty(std::uint32_t length);
    void SetSparseIndex(std::uint32_t index, const Avm2Value& value, Avm2Runtime* runtime);
    // The dense element of a canonical index name, when present.
    bool TryGetDenseElement(const std::u16string& name, Avm2Value& value) const;
    // Copies n numeric dense elements from `from` into buffer[at..] as
    // floats; false for a bad range, a hole, or (after writing those before
    // it) an element that is not a number.
    bool CopyToFloats(float* buffer, std::int64_t bufferLength, std::int64_t at, std::int64_t from, std::int64_t n);
    // The same with Int and UInt elements only, as 32-bit integers.
    bool CopyToInts(std::int32_t* buffer, std::int64_t bufferLength, std::int64_t at, std::int64_t from,
                    std::int64_t n);
    // Whether conversion must go through toString/valueOf in place of the
    // fast join: a class that replaces either.
    bool UsesObjectConversion();
    // Elements joined by the separator; Undefined and Null give nothing.
    std::u16string Join(const std::u16string& separator, Avm2Runtime* runtime);

    void Trace(GcTracer& tracer) override;
    bool IsDynamic() const override { return !Sealed; }
    std::u16string GetClassName() const override { return u"Array"; }
    Avm2Array* AsArray() noexcept override { return this; }
    Avm2Value GetPropertyByName(const std::u16string& name, Avm2Runtime* runtime) override;
    void SetPropertyByName(const std::u16string& name, const Avm2Value& value, Avm2Runtime* runtime) override;
    bool HasPropertyByName(const std::u16string& name) override;
    bool HasOwnPropertyByName(const std::u16string& name) override;
    bool HasOwnPropertyByMultiname(const Avm2Multiname& name) override;
    bool PropertyIsEnumerable(const std::u16string& name) override;
    bool DeletePropertyByName(const std::u16string& name) override;
    std::vector<std::u16string> GetEnumerableNames() override;
    bool HasEnumerableNames() const override;
    Avm2Value NameToKey(const std::u16string& name) override;
    Avm2Value DefaultValue(bool stringHint) override;

    std::uint32_t Length = 0;
    bool Sealed = false;

private:
    [[noreturn]] void ThrowSealedRead(std::int32_t index, Avm2Runtime* runtime) const;

    Avm2ArrayStorage storage_;
};

}  // namespace Veltrane::Avm2
