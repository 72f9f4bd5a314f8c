// Start-up helpers of the process entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "library/GameApp.h"

namespace Veltrane::Platform {

class LinuxHost;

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

// The game packaged beside the executable, or none. Throws std::runtime_error
// with the sentence to show when a game is there but unusable.
std::optional<Library::GameApp> ReadPackagedGame(const std::string& executablePath);

// The arguments that start a packaged game, appended after the process's own.
void AppendPackagedGameArguments(std::vector<std::string>& args, const std::string& executablePath,
                                 const Library::GameApp::Manifest& manifest);

// Gives the host the packaged game: its file, its save folder and the movie
// it serves as "Standalone/Movie".
void AttachPackagedGame(LinuxHost& host, const std::string& gamePath, const Library::GameApp& game,
                        const std::string& saveFolder);

}  // namespace Veltrane::Platform
