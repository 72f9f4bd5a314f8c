// Whole-file writes that either leave the old content or put the complete new
// content in place: a unique temporary file beside the target, flushed to the
// device, then renamed over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace Veltrane::Platform::AtomicFile {

// Writes size bytes to path. The temporary file ("<path>.<unique>.tmp") is
// created exclusively (an existing file or symbolic link of that name is never
// opened), so concurrent writers never share one. mode is the creation mode
// before the umask, or exactly the mode when exactMode is set. On any failure
// the temporary file is removed and the target keeps its old content.
bool Write(const std::string& path, const uint8_t* data, size_t size, mode_t mode = 0666, bool exactMode = false);

namespace detail {

// Test seam: called with the temporary path after its data is synced and
// before the rename.
extern void (*beforeRename)(const std::string& temporaryPath);

}  // namespace detail

}  // namespace Veltrane::Platform::AtomicFile
