#include "os/SaveStorage.h"

namespace Veltrane {

void SaveStorage::SyncFileSystem() noexcept {}

}  // namespace Veltrane
