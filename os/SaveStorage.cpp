#include "tags/SaveStorage.h"

namespace Veltrane {

void SaveStorage::SyncFileSystem() noexcept {}

}  // namespace Veltrane
