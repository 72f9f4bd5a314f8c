#include "app/ProcessStart.h"

#include <SDL3/SDL.h>
#include <filesystem>

#include "platform/LinuxHost.h"
#include "platform/Log.h"
#include "platform/Wallpaper.h"
#include "platform/XdgFolders.h"

namespace Veltrane::Platform {

void ShowError(const std::string& text) {
    WriteLog(LogLevel::Error, text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, ProductName(), text.c_str(), nullptr);
}

int ReportStartFailure(bool wallpaper, const std::string& text) {
    if (wallpaper) {
        WriteLog(LogLevel::Warning, "[Veltrane wallpaper] " + text);
        return 0;
    }
    ShowError(text);
    return 1;
}

bool HasWallpaperSwitch(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "-veltrane-desktop-wallpaper") return true;
    }
    return false;
}

std::string PackagedGameSaveFolder(const std::string& saveId) {
    const std::string data = XdgFolders::DataHome();
    return (data.empty() ? std::string("/tmp") : data) + "/Veltrane/Exported Games/" + saveId;
}

std::string PackagedGamePath(const std::string& executablePath) {
    const std::filesystem::path executable(executablePath);
    return (executable.parent_path().parent_path() / "Resources" / "Game.veltrane").string();
}

std::optional<Library::GameApp> ReadPackagedGame(const std::string& executablePath) {
    if (executablePath.empty()) return std::nullopt;
    return Library::GameApp::Read(PackagedGamePath(executablePath));
}

void AppendPackagedGameArguments(std::vector<std::string>& args, const std::string& executablePath,
                                 const Library::GameApp::Manifest& manifest) {
    const std::filesystem::path folder = std::filesystem::path(executablePath).parent_path();
    args.emplace_back("-veltrane-embedded-source");
    // An absolute movie name stands alone, as a path join makes it.
    args.push_back((folder / manifest.movieName).string());
    args.emplace_back("-veltrane-save-id");
    args.push_back(manifest.saveId);
    if (!manifest.flashVars.empty()) {
        args.emplace_back("-flashvars");
        args.push_back(manifest.flashVars);
    }
    args.emplace_back("-veltrane-direct-game");
}

void AttachPackagedGame(LinuxHost& host, const std::string& gamePath, const Library::GameApp& game,
                        const std::string& saveFolder) {
    host.packagedGamePath = gamePath;
    host.gameSaveFolder = saveFolder;
    host.packagedMovieReader = [gamePath, game](std::vector<uint8_t>& out) {
        return Library::GameApp::ReadMovie(gamePath, game, out);
    };
}

}  // namespace Veltrane::Platform
