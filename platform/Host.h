// The platform interface: everything above the platform layer reaches the
// operating system through it. Every operation runs on the main thread except
// PostToMainThread (any thread) and GetAudioSampleRate (also the audio thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane::Platform {

// The system a host runs on.
enum class HostPlatform : int32_t { Windows = 0, Android = 1, WebPlayer = 2, Linux = 3, Mac = 4 };

// The pointer's look. Other values show the arrow.
enum class CursorKind : uint8_t { Arrow = 0, Hand = 1, IBeam = 2, Hidden = 3 };

// How the program is updated: not in place, by itself from a downloaded
// package, or by the store it came from.
enum class UpdateMethod : int32_t { None = 0, SelfUpdate = 1, Store = 2 };

// One listed child of a folder.
struct DirectoryEntry {
    std::string name;
    // Full path; for ListResources the path relative to the resources folder.
    std::string path;
    // A symbolic link counts as what it points to.
    bool isDirectory = false;
    // 0 for a folder or when the status cannot be read.
    uint64_t size = 0;
    // Milliseconds since 1970-01-01 UTC; 0 when the status cannot be read.
    int64_t modifiedMs = 0;
};

struct FileDialogFilter {
    std::string name;
    // Without a leading dot, e.g. "swf".
    std::vector<std::string> extensions;
};

// A gamepad slot in the layout of the W3C standard gamepad.
struct GamepadState {
    uint8_t connected = 0;
    std::string name;
    uint16_t vendor = 0;
    uint16_t product = 0;
    // Left x, left y, right x, right y in [-1, 1].
    float axes[4] = {};
    // Left, right in [0, 1].
    float triggers[2] = {};
    // 1.0 pressed; 6 and 7 carry the trigger values.
    float buttons[17] = {};
};

struct CameraInfo {
    std::string name;
    bool frontFacing = false;
};

// An open camera; destroying it closes the device.
class CameraCapture {
public:
    virtual ~CameraCapture() = default;
    virtual bool IsPermissionGranted() = 0;
    // Copies the newest frame (RGBA rows without padding) when it is newer than
    // the caller's counter, and advances the counter.
    virtual bool ReadFrame(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, uint64_t& counter) = 0;
};

// An open mono recording stream; destroying it closes the device.
class MicrophoneCapture {
public:
    virtual ~MicrophoneCapture() = default;
    virtual bool IsOpen() = 0;
    virtual int32_t GetSampleRate() = 0;
    virtual int32_t GetChannelCount() = 0;
};

// Samples, sample count, channel count; called on an audio thread with a
// buffer valid only during the call.
using MicrophoneCallback = std::function<void(const float*, int32_t, int32_t)>;

struct GeolocationReading {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    // Seconds; a reading counts only when above 0.
    double timestamp = 0;
};

// Files under a host-managed root (a mobile system's documents). No
// implementation on this platform.
class DocumentProvider {
public:
    virtual ~DocumentProvider() = default;
    virtual std::string GetRootFolder() = 0;
    virtual bool GetStatus(const std::string& path, DirectoryEntry& entry) = 0;
};

// A library game and its icon, for a desktop shortcut.
struct GameShortcutRequest {
    std::string gameId;
    std::string title;
    std::vector<uint8_t> iconPng;
};

// A game to export as an application image: its manifest and data.
struct GameExport {
    std::string title;
    std::string manifestJson;
    std::vector<uint8_t> data;
};

class Host {
public:
    virtual ~Host() = default;

    virtual DocumentProvider* GetDocumentProvider() = 0;
    virtual HostPlatform GetPlatform() = 0;
    virtual int32_t GetPixelWidth() = 0;
    virtual int32_t GetPixelHeight() = 0;
    virtual float GetDisplayScale() = 0;
    // Seconds since the host's window creation began.
    virtual double GetTime() = 0;

    virtual bool ReadResource(const std::string& name, std::vector<uint8_t>& out) = 0;
    virtual std::vector<DirectoryEntry> ListResources(const std::string& folder) = 0;
    virtual std::string GetDocumentsPath() = 0;
    virtual bool ReadFile(const std::string& path, std::vector<uint8_t>& out) = 0;
    virtual bool WriteFile(const std::string& path, const uint8_t* data, size_t size) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool CreateDirectory(const std::string& path) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    virtual std::vector<DirectoryEntry> ListDirectory(const std::string& path) = 0;

    virtual bool IsFullscreen() = 0;
    virtual void SetFullscreen(bool on) = 0;
    virtual bool GetWindowedSize(int32_t& width, int32_t& height) = 0;
    virtual bool ResizeWindow(int32_t contentWidth, int32_t contentHeight, int32_t extraHeight) = 0;
    virtual void SetWindowAspect(int32_t contentWidth, int32_t contentHeight, int32_t extraHeight) = 0;
    virtual void SetCursor(CursorKind kind) = 0;
    // RGBA pixels, rows of width * 4 bytes.
    virtual void SetCustomCursor(const uint8_t* pixels, int32_t width, int32_t height, int32_t hotX, int32_t hotY) = 0;
    virtual void SetRelativeMouseMode(bool on) = 0;
    virtual void SetTextInputActive(bool active) = 0;
    virtual void OpenUrl(const std::string& url) = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;

    virtual int32_t GetGamepadCount() = 0;
    virtual bool GetGamepadState(int32_t index, GamepadState& state) = 0;
    virtual void RumbleGamepad(int32_t index, bool flag, float low, float high, float seconds, int32_t n) = 0;

    // The callbacks run on the main thread, from the task queue.
    virtual void ShowOpenFileDialog(const std::vector<FileDialogFilter>& filters,
                                    std::function<void(const std::string&, std::vector<uint8_t>)> done) = 0;
    virtual void ShowSaveFileDialog(const std::string& suggestedName, std::vector<uint8_t> bytes,
                                    std::function<void(bool, const std::string&)> done) = 0;

    virtual std::string GetClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;

    virtual bool CanCreateShortcuts(const std::string& gameId) = 0;
    virtual void RegisterLinkHandler() = 0;
    virtual bool CreateGameShortcut(const GameShortcutRequest& request, std::string& path, std::string& error) = 0;
    virtual bool SupportsScreensaver() = 0;
    virtual bool InstallScreensaver(std::string& error) = 0;
    virtual bool CanUseDesktopWallpaper() = 0;
    virtual bool OffersDesktopWallpaper() = 0;
    virtual bool HasDesktopWallpaper() = 0;
    virtual void RemoveDesktopWallpaper() = 0;
    virtual float GetWallpaperAnchor() = 0;
    virtual bool SetDesktopWallpaper(const std::vector<uint8_t>& movie, std::string& error) = 0;
    virtual bool SupportsMovieScreensaver() = 0;
    virtual bool SetScreensaverMovie(const std::vector<uint8_t>& movie, std::string& error) = 0;
    virtual bool CanExportMacApp() = 0;
    virtual std::string GetAppExportExtension() = 0;
    virtual bool ReadOwnProgram(std::vector<uint8_t>& out) = 0;
    virtual void ShareFile(const std::string& path) = 0;
    virtual bool ExportsAppBundle() = 0;
    virtual bool ExportMacApp(const GameExport& game, const std::string& output, std::string& error) = 0;
    virtual UpdateMethod GetUpdateMethod() = 0;
    virtual void OpenStorePage() = 0;
    virtual bool InstallUpdate(const std::string& packagePath, bool& restart, std::string& error) = 0;
    virtual std::string GetPreferredLocale() = 0;

    virtual int32_t GetAudioSampleRate() = 0;
    virtual std::vector<CameraInfo> ListCameras() = 0;
    virtual std::unique_ptr<CameraCapture> OpenCamera(const std::string& name, int32_t width, int32_t height,
                                                      int32_t fps) = 0;
    virtual std::vector<std::string> ListMicrophones() = 0;
    virtual std::unique_ptr<MicrophoneCapture> OpenMicrophone(const std::string& name, int32_t sampleRate,
                                                              MicrophoneCallback callback) = 0;
    virtual bool NeedsCapturePermission() = 0;
    virtual bool HasCapturePermission() = 0;
    virtual void RequestCapturePermission() = 0;

    virtual void PostToMainThread(std::function<void()> task) = 0;
    virtual void RequestQuit() = 0;

    virtual std::string GetUserDataPath() = 0;
    virtual std::string GetCachePath() = 0;
    virtual std::string GetDataPath() = 0;

    virtual bool HasTouchScreen() = 0;
    virtual void SetImeEnabled(bool enabled) = 0;
    virtual void SendToBackground() = 0;
    virtual void SetGameFlag(uint8_t flag) = 0;
    virtual void SetMovieFrameRate(float fps) = 0;
    virtual void SetFrameRateLimit(float fps) = 0;
    virtual void SetVSync(bool on) = 0;
    virtual bool IsWindowOccluded() = 0;

    virtual bool HasTouchKeyboard() = 0;
    virtual void ShowTouchKeyboard(const std::string& text, int32_t keyboardType, int32_t returnKeyType,
                                   int32_t maxLength) = 0;
    virtual void HideTouchKeyboard() = 0;
    virtual bool IsTouchKeyboardVisible() = 0;
    virtual std::string GetTouchKeyboardText() = 0;
    virtual bool GetTouchKeyboardArea(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    virtual bool IsAccelerometerAvailable() = 0;
    virtual void ReadAccelerometer(float& x, float& y, float& z) = 0;
    virtual bool IsGeolocationAvailable() = 0;
    virtual void StartGeolocation(int32_t accuracyMeters, int32_t intervalSeconds) = 0;
    virtual void StopGeolocation() = 0;
    // 0 idle, 2 delivering positions.
    virtual int32_t GetGeolocationStatus() = 0;
    virtual bool ReadGeolocation(GeolocationReading& reading) = 0;
    virtual std::string GetAndroidDocumentName(const std::string& contentAddress, bool flag) = 0;
    virtual bool IsGoogleSignInAvailable() = 0;
    virtual std::string GetGoogleAccount() = 0;
    virtual void GoogleSignIn(std::function<void(const std::string&, const std::string&)> done) = 0;
    virtual void GoogleSignOut() = 0;
    virtual void GetGoogleAccessToken(const std::string& scope,
                                      std::function<void(const std::string&, const std::string&)> done) = 0;
};

}  // namespace Veltrane::Platform
