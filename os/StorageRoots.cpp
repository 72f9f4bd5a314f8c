#include "os/StorageRoots.h"

#include "base/AppServices.h"

namespace Veltrane::Storage {

std::optional<std::string> TryGetPersistentDataPath() {
    if (AppServices::PersistentDataPath.empty()) return std::nullopt;
    return AppServices::PersistentDataPath;
}

}  // namespace Veltrane::Storage
