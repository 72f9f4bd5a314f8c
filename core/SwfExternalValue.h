// The VM-neutral ExternalInterface value: what crosses between a script
// machine and the host page (kinds 0-6; containers shared, not copied).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Dictionary.h"

namespace Veltrane::Core {

enum class SwfExternalKind : uint8_t {
    Null = 0,
    Undefined = 1,
    Boolean = 2,
    Number = 3,
    String = 4,
    Array = 5,
    Object = 6
};

struct SwfExternalValue {
    SwfExternalKind kind = SwfExternalKind::Null;
    uint8_t boolean = 0;
    double number = 0.0;
    std::shared_ptr<std::u16string> string;
    std::shared_ptr<std::vector<SwfExternalValue>> array;
    std::shared_ptr<Dictionary<std::u16string, SwfExternalValue>> object;
};

}  // namespace Veltrane::Core
