// The folders the storage layer is rooted at.
#pragma once

#include <optional>
#include <string>

namespace Veltrane::Storage {

// The persistent-data folder configured for this run; no value when none is.
std::optional<std::string> TryGetPersistentDataPath();

}  // namespace Veltrane::Storage
