#include "platform/AppBundle.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Veltrane::AppBundle {

std::string FindEnclosing(const std::string& executablePath) {
    namespace fs = std::filesystem;
    const fs::path macOs = fs::path(executablePath).parent_path();
    if (macOs.filename() != "MacOS") return {};
    const fs::path contents = macOs.parent_path();
    if (contents.filename() != "Contents") return {};
    const fs::path bundle = contents.parent_path();
    if (bundle.extension() != ".app") return {};
    std::error_code error;
    if (!fs::exists(contents / "Info.plist", error)) return {};
    return bundle.string();
}

}  // namespace Veltrane::AppBundle

namespace Veltrane::Platform {

void Relaunch(const std::string& path) {
    if (path.empty()) return;
    // Prepared before the fork: the child may only make async-signal-safe calls.
    const char* program = path.c_str();
    char* const argv[] = {const_cast<char*>(program), nullptr};
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execv(program, argv);
        _exit(127);
    }
    if (devNull >= 0) close(devNull);
}

}  // namespace Veltrane::Platform
