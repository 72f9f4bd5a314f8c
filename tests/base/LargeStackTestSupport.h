// What the deep-stack tests watch of the helper threads: their ids, whether
// they still exist, and how many have run their thread-local destructors.
#pragma once

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace Veltrane::Core::LargeStackTesting {

inline long ThreadId() { return syscall(SYS_gettid); }

inline bool ThreadExists(long id) {
    struct stat info {};
    return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &info) == 0;
}

// Counts the helpers whose thread-local objects were destroyed.
inline std::atomic<int> endedHelpers{0};
struct HelperExitNote {
    bool touched = false;
    ~HelperExitNote() {
        if (touched) ++endedHelpers;
    }
};
inline thread_local HelperExitNote exitNote;

}  // namespace Veltrane::Core::LargeStackTesting
