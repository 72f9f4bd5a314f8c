// The host operations with fixed answers on this platform, and those that
// forward to the wallpaper, export and update helpers.
#include "platform/AppBundle.h"
#include "platform/LinuxHost.h"
#include "platform/Wallpaper.h"

namespace Veltrane::Platform {

DocumentProvider* LinuxHost::GetDocumentProvider() { return nullptr; }

HostPlatform LinuxHost::GetPlatform() { return HostPlatform::Linux; }

void LinuxHost::SetTextInputActive(bool) {}

bool LinuxHost::CanCreateShortcuts(const std::string&) { return false; }

void LinuxHost::RegisterLinkHandler() {
    // No link handler is registered on this platform.
}

bool LinuxHost::CreateGameShortcut(const GameShortcutRequest&, std::string& path, std::string& error) {
    path.clear();
    error = "Game shortcuts are not available on Linux yet.";
    return false;
}

bool LinuxHost::SupportsScreensaver() { return false; }

bool LinuxHost::InstallScreensaver(std::string& error) {
    error = "This computer cannot use Veltrane Player as its screensaver.";
    return false;
}

bool LinuxHost::CanUseDesktopWallpaper() {
    if (!packagedGamePath.empty() || wallpaperMode) return false;
    return Wallpaper::IsSupported();
}

bool LinuxHost::OffersDesktopWallpaper() { return true; }

bool LinuxHost::HasDesktopWallpaper() { return Wallpaper::HasStoredMovie(); }

void LinuxHost::RemoveDesktopWallpaper() { Wallpaper::Remove(); }

float LinuxHost::GetWallpaperAnchor() { return 0.5f; }

bool LinuxHost::SetDesktopWallpaper(const std::vector<uint8_t>& movie, std::string& error) {
    return Wallpaper::Install(movie, error);
}

bool LinuxHost::SupportsMovieScreensaver() { return false; }

bool LinuxHost::SetScreensaverMovie(const std::vector<uint8_t>&, std::string& error) {
    error = "This device cannot use a movie as its screen saver.";
    return false;
}

bool LinuxHost::CanExportMacApp() {
    return packagedGamePath.empty() && !AppBundle::FindEnclosing(ExecutablePath()).empty();
}

std::string LinuxHost::GetAppExportExtension() { return ".dmg"; }

bool LinuxHost::ReadOwnProgram(std::vector<uint8_t>&) { return false; }

void LinuxHost::ShareFile(const std::string&) {}

bool LinuxHost::ExportsAppBundle() { return true; }

bool LinuxHost::ExportMacApp(const GameExport&, const std::string&, std::string& error) {
    // Building a Mac application image needs the Mac tools (code signing, disk
    // images); CanExportMacApp keeps the shell from offering it here.
    error = "Mac applications cannot be built on this computer.";
    return false;
}

UpdateMethod LinuxHost::GetUpdateMethod() {
    if (!packagedGamePath.empty()) return UpdateMethod::None;
    // Only an installed folder updates itself, and only from a configured service.
    if (InstalledFolderOf(ExecutablePath()).empty() || UpdateManifestUrl().empty()) return UpdateMethod::None;
    return UpdateMethod::SelfUpdate;
}

void LinuxHost::OpenStorePage() {}

bool LinuxHost::InstallUpdate(const std::string& packagePath, bool& restart, std::string& error) {
    restart = false;
    // A program outside an installed folder (<folder>/bin/veltrane) is updated
    // by the system's package manager instead.
    const std::string folder = InstalledFolderOf(ExecutablePath());
    if (!packagedGamePath.empty() || folder.empty() || verifiedUpdate.sha256.empty()) {
        error = "This copy of Veltrane Player cannot update itself.";
        return false;
    }
    std::vector<uint8_t> package;
    if (!ReadFile(packagePath, package)) {
        error = "The update could not be installed.";
        return false;
    }
    if (!Platform::InstallUpdate(folder, package, verifiedUpdate, UpdatePublicKeyPath(), error)) return false;
    relaunchPath = folder + "/bin/veltrane";
    restart = true;
    return true;
}

bool LinuxHost::NeedsCapturePermission() { return false; }

bool LinuxHost::HasCapturePermission() { return true; }

void LinuxHost::RequestCapturePermission() {}

bool LinuxHost::HasTouchScreen() { return false; }

void LinuxHost::SetImeEnabled(bool) {}

void LinuxHost::SendToBackground() {}

void LinuxHost::SetGameFlag(uint8_t) {}

void LinuxHost::SetMovieFrameRate(float) {}

bool LinuxHost::HasTouchKeyboard() { return false; }

void LinuxHost::ShowTouchKeyboard(const std::string&, int32_t, int32_t, int32_t) {}

void LinuxHost::HideTouchKeyboard() {}

bool LinuxHost::IsTouchKeyboardVisible() { return false; }

std::string LinuxHost::GetTouchKeyboardText() { return {}; }

bool LinuxHost::GetTouchKeyboardArea(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    x = y = width = height = 0;
    return false;
}

bool LinuxHost::IsAccelerometerAvailable() { return false; }

void LinuxHost::ReadAccelerometer(float& x, float& y, float& z) { x = y = z = 0.0f; }

bool LinuxHost::IsGeolocationAvailable() { return false; }

void LinuxHost::StartGeolocation(int32_t, int32_t) {}

void LinuxHost::StopGeolocation() {}

int32_t LinuxHost::GetGeolocationStatus() { return 0; }

bool LinuxHost::ReadGeolocation(GeolocationReading&) { return false; }

std::string LinuxHost::GetAndroidDocumentName(const std::string&, bool) { return {}; }

bool LinuxHost::IsGoogleSignInAvailable() { return false; }

std::string LinuxHost::GetGoogleAccount() { return {}; }

void LinuxHost::GoogleSignIn(std::function<void(const std::string&, const std::string&)> done) {
    if (done) done(std::string(), "Google sign-in is not available here.");
}

void LinuxHost::GoogleSignOut() {}

void LinuxHost::GetGoogleAccessToken(const std::string&,
                                     std::function<void(const std::string&, const std::string&)> done) {
    if (done) done(std::string(), "Google sign-in is not available here.");
}

}  // namespace Veltrane::Platform
