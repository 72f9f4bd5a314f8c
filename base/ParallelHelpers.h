// Process-wide switch for helper threads doing parallel work.
#pragma once

namespace Veltrane::Core {

// True unless the environment variable VELTRANE_ALL_CORES is exactly "1";
// read once, on the first call.
bool ParallelHelpersDisabled();

// The rule applied to one value of the variable (null when it is unset).
bool ParallelHelpersDisabledFor(const char* value) noexcept;

}  // namespace Veltrane::Core
