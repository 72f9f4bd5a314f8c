// A lazy concatenation of two strings (string kind 2).
//
// Made only for totals of at least kRopeThreshold units, so never empty.
// Flattening goes one way: the whole text is built once, from the back to
// the front with an explicit stack (no recursion however deep the chain),
// after which the parts are dropped.
#pragma once

#include <cstdint>
#include <string>

#include "base/GcObject.h"

namespace Veltrane::Avm2 {

class Avm2Rope final : public GcObject {
public:
    static constexpr std::int32_t kRopeThreshold = 1024;

    Avm2Rope(GcObject* left, GcObject* right, std::int32_t length);
    ~Avm2Rope() override;

    static Avm2Rope* New(GcObject* left, GcObject* right, std::int32_t length);

    void Trace(GcTracer& tracer) override;
    const std::u16string& Flatten();
    bool IsFlattened() const noexcept { return flattened != 0; }

    std::int32_t length;
    GcObject* left;
    GcObject* right;
    std::u16string flattenedText;
    std::uint8_t flattened = 0;
};

}  // namespace Veltrane::Avm2
