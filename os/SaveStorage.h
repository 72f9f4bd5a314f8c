// The hook that save, profile and archive writers call after touching a file.
#pragma once

namespace Veltrane {

class SaveStorage {
public:
    // Desktop file systems need no explicit flush, so this does nothing here.
    static void SyncFileSystem() noexcept;
};

}  // namespace Veltrane
