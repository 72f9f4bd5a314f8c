// Start-up helpers of the process entry.
#pragma once

#include <string>
#include <vector>

namespace Veltrane::Platform {

// Logs the text at the error level, then shows it in a modal error box titled
// "Veltrane Player".
void ShowError(const std::string& text);

// Wallpaper mode: a warning line "[Veltrane wallpaper] " + text and status 0,
// showing nothing. Otherwise ShowError and status 1.
int ReportStartFailure(bool wallpaper, const std::string& text);

// Whether the arguments after the program path hold the wallpaper switch.
bool HasWallpaperSwitch(const std::vector<std::string>& args);

// The save folder of a packaged game: <data home>/Veltrane/Exported Games/<id>,
// or under "/tmp" without a home folder.
std::string PackagedGameSaveFolder(const std::string& saveId);

// The packaged game container beside an executable in a bundle layout:
// <executable>/../../Resources/Game.veltrane.
std::string PackagedGamePath(const std::string& executablePath);

}  // namespace Veltrane::Platform
