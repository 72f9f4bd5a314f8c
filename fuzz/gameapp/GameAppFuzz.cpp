// Untrusted game-app containers: the trailer, the manifest and the movie read,
// and the stage size of the movie bytes. The bytes reach the reader as a file
// in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/GameApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Library;
    std::vector<std::uint8_t> bytes(data, data + size);
    std::int32_t width = 0;
    std::int32_t height = 0;
    ReadSwfStageSize(bytes, width, height);

    const int fd = memfd_create("gameapp", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        if (auto game = GameApp::Read(path)) {
            std::vector<std::uint8_t> movie;
            GameApp::ReadMovie(path, *game, movie);
        }
    } catch (const std::runtime_error&) {}
    close(fd);
    return 0;
}
