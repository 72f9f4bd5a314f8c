#include "platform/Wallpaper.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/XdgFolders.h"

namespace Veltrane::Platform {

bool IsDesktop() { return true; }

const char* ProductName() { return "Veltrane Player"; }

}  // namespace Veltrane::Platform

namespace Veltrane::Platform::Wallpaper {

bool IsSupported() { return false; }

std::string Folder() {
    const std::string data = XdgFolders::DataHome();
    if (data.empty()) return {};
    return data + "/Veltrane/Wallpaper";
}

std::string StoredMoviePath() {
    const std::string folder = Folder();
    return folder.empty() ? std::string() : folder + "/wallpaper.swf";
}

std::string LockPath() {
    const std::string folder = Folder();
    return folder.empty() ? std::string() : folder + "/wallpaper.lock";
}

bool HasStoredMovie() {
    const std::string path = StoredMoviePath();
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Install(const std::vector<uint8_t>&, std::string& error) {
    error = "This desktop cannot take the wallpaper.";
    return false;
}

void Remove() {
    const std::string path = StoredMoviePath();
    if (!path.empty()) unlink(path.c_str());
}

int AcquireLock() {
    const std::string path = LockPath();
    if (path.empty()) return -1;
    std::error_code error;
    std::filesystem::create_directories(Folder(), error);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void ApplyHints() {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MAC_BACKGROUND_APP, "1");
}

bool PlaceOnDesktop(SDL_Window*) { return false; }

bool IsInSight(SDL_Window* window) {
    if (!window) return false;
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_OCCLUDED | SDL_WINDOW_MINIMIZED)) == 0;
}

}  // namespace Veltrane::Platform::Wallpaper
