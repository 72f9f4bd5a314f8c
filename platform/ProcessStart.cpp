#include "platform/ProcessStart.h"

#include <SDL3/SDL.h>
#include <filesystem>

#include "platform/Log.h"
#include "platform/Wallpaper.h"
#include "platform/XdgFolders.h"

namespace Veltrane::Platform {

void ShowError(const std::string& text) {
  WriteLog(2, text);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, ProductName(), text.c_str(), nullptr);
}

int ReportStartFailure(bool wallpaper, const std::string& text) {
  if (wallpaper) {
    WriteLog(1, "[Veltrane wallpaper] " + text);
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

}  // namespace Veltrane::Platform
