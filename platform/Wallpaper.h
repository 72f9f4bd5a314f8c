// Desktop wallpaper mode: the stored movie, the single-instance lock, the
// sign-in entry and the wallpaper window. Linux desktops give no supported way
// to put a window below the desktop icons, so the feature is not offered here
// and the wallpaper process reports that the desktop cannot take it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace Veltrane::Platform {

// A desktop system with windows, files and a mouse.
bool IsDesktop();
// "Veltrane Player".
const char* ProductName();

}  // namespace Veltrane::Platform

namespace Veltrane::Platform::Wallpaper {

// Whether the shell may offer the wallpaper items: false on this platform.
bool IsSupported();
// <XDG data home>/Veltrane/Wallpaper, empty without a home folder.
std::string Folder();
std::string StoredMoviePath();
std::string LockPath();
bool HasStoredMovie();
// Not offered here: false with "This desktop cannot take the wallpaper.".
bool Install(const std::vector<uint8_t>& movie, std::string& error);
void Remove();
// A descriptor holding the exclusive lock, or -1.
int AcquireLock();
void ApplyHints();
// False: no desktop level exists for the window here.
bool PlaceOnDesktop(SDL_Window* window);
bool IsInSight(SDL_Window* window);

}  // namespace Veltrane::Platform::Wallpaper
