#include "base/ParallelHelpers.h"

#include <cstdlib>
#include <cstring>

namespace Veltrane::Core {

bool ParallelHelpersDisabledFor(const char* value) noexcept { return value == nullptr || std::strcmp(value, "1") != 0; }

bool ParallelHelpersDisabled() {
    static const bool disabled = ParallelHelpersDisabledFor(std::getenv("VELTRANE_ALL_CORES"));
    return disabled;
}

}  // namespace Veltrane::Core
