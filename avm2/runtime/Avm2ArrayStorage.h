// The dense elements of an Array: values with a hole bit per index. The hole
// bitmap exists only once an index has been a hole, so arrays without holes
// pay nothing for it.
#pragma once

#include <cstdint>
#include <vector>

#include "avm2/values/Avm2Value.h"

namespace Veltrane {
class GcTracer;
}

namespace Veltrane::Avm2 {

class Avm2ArrayStorage {
public:
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(values_.size()); }
    const Avm2Value& Get(std::int32_t index) const noexcept { return values_[static_cast<std::size_t>(index)]; }
    bool IsHole(std::int32_t index) const noexcept {
        const auto i = static_cast<std::size_t>(index);
        return (i >> 6) < holes_.size() && ((holes_[i >> 6] >> (i & 63)) & 1) != 0;
    }
    bool HasHoles() const noexcept { return !holes_.empty(); }
    // Stores a value; a hole there stops being one.
    void Set(std::int32_t index, const Avm2Value& value);
    void Push(const Avm2Value& value);
    // Appends an Undefined element marked as a hole.
    void PushHole();
    // Truncates, or pads with holes.
    void Resize(std::int32_t count);
    // Makes the index a hole (nothing outside the dense part).
    void DeleteAt(std::int32_t index);
    void Clear() noexcept;
    void Trace(GcTracer& tracer) const;

private:
    void MarkHole(std::size_t index, bool hole);

    std::vector<Avm2Value> values_;
    std::vector<std::uint64_t> holes_;
};

}  // namespace Veltrane::Avm2
