#include "avm2/runtime/Avm2ArrayStorage.h"

#include "base/GcTracer.h"

namespace Veltrane::Avm2 {

void Avm2ArrayStorage::MarkHole(std::size_t index, bool hole) {
    if (!hole && (index >> 6) >= holes_.size()) return;
    if ((index >> 6) >= holes_.size()) holes_.resize((values_.size() + 63) >> 6, 0);
    const std::uint64_t bit = std::uint64_t{1} << (index & 63);
    if (hole)
        holes_[index >> 6] |= bit;
    else
        holes_[index >> 6] &= ~bit;
}

void Avm2ArrayStorage::Set(std::int32_t index, const Avm2Value& value) {
    values_[static_cast<std::size_t>(index)] = value;
    MarkHole(static_cast<std::size_t>(index), false);
}

void Avm2ArrayStorage::Push(const Avm2Value& value) {
    values_.push_back(value);
    MarkHole(values_.size() - 1, false);
}

void Avm2ArrayStorage::PushHole() {
    values_.emplace_back();
    MarkHole(values_.size() - 1, true);
}

void Avm2ArrayStorage::Resize(std::int32_t count) {
    if (count < 0) return;
    const std::size_t old = values_.size();
    const auto wanted = static_cast<std::size_t>(count);
    if (wanted <= old) {
        values_.resize(wanted);
        if (!holes_.empty()) holes_.resize((wanted + 63) >> 6, 0);
        if (!holes_.empty() && (wanted & 63) != 0) holes_.back() &= (std::uint64_t{1} << (wanted & 63)) - 1;
        return;
    }
    values_.resize(wanted);
    holes_.resize((wanted + 63) >> 6, 0);
    for (std::size_t i = old; i < wanted; ++i) holes_[i >> 6] |= std::uint64_t{1} << (i & 63);
}

void Avm2ArrayStorage::DeleteAt(std::int32_t index) {
    if (index < 0 || index >= Count()) return;
    values_[static_cast<std::size_t>(index)] = Avm2Value::Undefined();
    MarkHole(static_cast<std::size_t>(index), true);
}

void Avm2ArrayStorage::Clear() noexcept {
    values_.clear();
    holes_.clear();
}

void Avm2ArrayStorage::Trace(GcTracer& tracer) const {
    for (const Avm2Value& value : values_) value.Mark(tracer);
}

}  // namespace Veltrane::Avm2
