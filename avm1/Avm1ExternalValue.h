// The VM-neutral ExternalInterface value. The movie runtime (core) owns this
// type; until that library exists the script side declares it here with the
// runtime's layout, and it becomes an alias of the runtime's type then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Dictionary.h"

namespace Veltrane::Avm1 {

enum class SwfExternalKind : uint8_t { Null = 0, Undefined = 1, Boolean = 2, Number = 3, String = 4, Array = 5, Object = 6 };

struct SwfExternalValue {
    SwfExternalKind kind = SwfExternalKind::Null;
    uint8_t boolean = 0;
    double number = 0.0;
    std::shared_ptr<std::u16string> string;
    std::shared_ptr<std::vector<SwfExternalValue>> array;
    std::shared_ptr<Dictionary<std::u16string, SwfExternalValue>> object;
};

}  // namespace Veltrane::Avm1
