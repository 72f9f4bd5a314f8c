// The platform host of the desktop player: the window, its OpenGL 3.3 core
// context, input devices, audio, files, folders and the main-thread task queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Host.h"
#include "platform/SelfUpdate.h"

struct SDL_Window;
struct SDL_GLContextState;
struct SDL_AudioStream;
struct SDL_Cursor;
struct SDL_Gamepad;

namespace Veltrane::Platform {

struct DialogLink;

// What the output stream's callback works with.
struct AudioContext {
    // (interleaved stereo samples, frame count); fills exactly that many frames.
    std::function<void(float*, int32_t)> fill;
    std::vector<float> buffer;
};

class LinuxHost final : public Host {
public:
    LinuxHost() = default;
    ~LinuxHost() override;
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    // Fills the start ticks and folders, creates the hidden window with its
    // context, hands the context's entry-point lookup to glLoader and logs the
    // driver. Jobs this thread hands to deep-stack helpers get the context for
    // their length. Never releases what it created.
    bool Create(int32_t width, int32_t height);
    // Ends the calling thread's deep-stack helpers, closes gamepads, destroys
    // cursors, the context and the window. Call it on the thread that created
    // the host, before the video library quits. Safe on a host whose creation
    // failed or never ran.
    void Release();

    // Window aspect constraint after window-state changes.
    void ApplyWindowAspect();
    // Mirrors the four gamepad slots into their state records.
    void PollGamepads();
    // Pending open requests of other launches; none reach this platform.
    void PollShortcuts();
    // An open request: restores and raises the window, then hands a type 20
    // event to the application.
    void HandleOpenRequest(const std::string& path);
    // Moves the task queue out under its mutex and runs the tasks in order.
    void RunPostedTasks();
    // Seconds since Create began (same clock as GetTime).
    double Now();

    // SDL's output-stream callback; userdata is the host's AudioContext.
    static void OnAudioOutput(void* userdata, SDL_AudioStream* stream, int additionalAmount, int totalAmount);
    // Entry-point lookup handed to the OpenGL loader.
    using ProcAddress = void (*)();
    using ProcAddressFunction = ProcAddress (*)(const char* name);
    static ProcAddress GetGlProcAddress(const char* name);
    // Loads the graphics layer's entry points through the lookup once the
    // context is current: null when all are there, else the missing name, which
    // fails Create. The application installs it (the platform sits below the
    // graphics layer); without one Create loads nothing.
    using GLLoader = const char* (*)(ProcAddressFunction procAddress);
    GLLoader glLoader = nullptr;

    // ---- Host ----
    DocumentProvider* GetDocumentProvider() override;
    HostPlatform GetPlatform() override;
    int32_t GetPixelWidth() override;
    int32_t GetPixelHeight() override;
    float GetDisplayScale() override;
    double GetTime() override;
    bool ReadResource(const std::string& name, std::vector<uint8_t>& out) override;
    std::vector<DirectoryEntry> ListResources(const std::string& folder) override;
    std::string GetDocumentsPath() override;
    bool ReadFile(const std::string& path, std::vector<uint8_t>& out) override;
    bool WriteFile(const std::string& path, const uint8_t* data, size_t size) override;
    bool FileExists(const std::string& path) override;
    bool CreateDirectory(const std::string& path) override;
    bool DeleteFile(const std::string& path) override;
    std::vector<DirectoryEntry> ListDirectory(const std::string& path) override;
    bool IsFullscreen() override;
    void SetFullscreen(bool on) override;
    bool GetWindowedSize(int32_t& width, int32_t& height) override;
    bool ResizeWindow(int32_t contentWidth, int32_t contentHeight, int32_t extraHeight) override;
    void SetWindowAspect(int32_t contentWidth, int32_t contentHeight, int32_t extraHeight) override;
    void SetCursor(CursorKind kind) override;
    void SetCustomCursor(const uint8_t* pixels, int32_t width, int32_t height, int32_t hotX, int32_t hotY) override;
    void SetRelativeMouseMode(bool on) override;
    void SetTextInputActive(bool active) override;
    void OpenUrl(const std::string& url) override;
    void SetWindowTitle(const std::string& title) override;
    int32_t GetGamepadCount() override;
    bool GetGamepadState(int32_t index, GamepadState& state) override;
    void RumbleGamepad(int32_t index, bool flag, float low, float high, float seconds, int32_t n) override;
    void ShowOpenFileDialog(const std::vector<FileDialogFilter>& filters,
                            std::function<void(const std::string&, std::vector<uint8_t>)> done) override;
    void ShowSaveFileDialog(const std::string& suggestedName, std::vector<uint8_t> bytes,
                            std::function<void(bool, const std::string&)> done) override;
    std::string GetClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    bool CanCreateShortcuts(const std::string& gameId) override;
    void RegisterLinkHandler() override;
    bool CreateGameShortcut(const GameShortcutRequest& request, std::string& path, std::string& error) override;
    bool SupportsScreensaver() override;
    bool InstallScreensaver(std::string& error) override;
    bool CanUseDesktopWallpaper() override;
    bool OffersDesktopWallpaper() override;
    bool HasDesktopWallpaper() override;
    void RemoveDesktopWallpaper() override;
    float GetWallpaperAnchor() override;
    bool SetDesktopWallpaper(const std::vector<uint8_t>& movie, std::string& error) override;
    bool SupportsMovieScreensaver() override;
    bool SetScreensaverMovie(const std::vector<uint8_t>& movie, std::string& error) override;
    bool CanExportMacApp() override;
    std::string GetAppExportExtension() override;
    bool ReadOwnProgram(std::vector<uint8_t>& out) override;
    void ShareFile(const std::string& path) override;
    bool ExportsAppBundle() override;
    bool ExportMacApp(const GameExport& game, const std::string& output, std::string& error) override;
    UpdateMethod GetUpdateMethod() override;
    void OpenStorePage() override;
    bool InstallUpdate(const std::string& packagePath, bool& restart, std::string& error) override;
    std::string GetPreferredLocale() override;
    int32_t GetAudioSampleRate() override;
    std::vector<CameraInfo> ListCameras() override;
    std::unique_ptr<CameraCapture> OpenCamera(const std::string& name, int32_t width, int32_t height,
                                              int32_t fps) override;
    std::vector<std::string> ListMicrophones() override;
    std::unique_ptr<MicrophoneCapture> OpenMicrophone(const std::string& name, int32_t sampleRate,
                                                      MicrophoneCallback callback) override;
    bool NeedsCapturePermission() override;
    bool HasCapturePermission() override;
    void RequestCapturePermission() override;
    void PostToMainThread(std::function<void()> task) override;
    void RequestQuit() override;
    std::string GetUserDataPath() override;
    std::string GetCachePath() override;
    std::string GetDataPath() override;
    bool HasTouchScreen() override;
    void SetImeEnabled(bool enabled) override;
    void SendToBackground() override;
    void SetGameFlag(uint8_t flag) override;
    void SetMovieFrameRate(float fps) override;
    void SetFrameRateLimit(float fps) override;
    void SetVSync(bool on) override;
    bool IsWindowOccluded() override;
    bool HasTouchKeyboard() override;
    void ShowTouchKeyboard(const std::string& text, int32_t keyboardType, int32_t returnKeyType,
                           int32_t maxLength) override;
    void HideTouchKeyboard() override;
    bool IsTouchKeyboardVisible() override;
    std::string GetTouchKeyboardText() override;
    bool GetTouchKeyboardArea(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    bool IsAccelerometerAvailable() override;
    void ReadAccelerometer(float& x, float& y, float& z) override;
    bool IsGeolocationAvailable() override;
    void StartGeolocation(int32_t accuracyMeters, int32_t intervalSeconds) override;
    void StopGeolocation() override;
    int32_t GetGeolocationStatus() override;
    bool ReadGeolocation(GeolocationReading& reading) override;
    std::string GetAndroidDocumentName(const std::string& contentAddress, bool flag) override;
    bool IsGoogleSignInAvailable() override;
    std::string GetGoogleAccount() override;
    void GoogleSignIn(std::function<void(const std::string&, const std::string&)> done) override;
    void GoogleSignOut() override;
    void GetGoogleAccessToken(const std::string& scope,
                              std::function<void(const std::string&, const std::string&)> done) override;

    // ---- State (the process entry, the main loop and the event translation
    // work on these directly) ----
    SDL_Window* window = nullptr;
    SDL_GLContextState* glContext = nullptr;
    Application* application = nullptr;
    AudioContext audio;
    std::atomic<int32_t> outputSampleRate{48000};
    SDL_AudioStream* audioStream = nullptr;
    uint8_t quitRequested = 0;
    // Reads the packaged game's movie; set by the process entry for a packaged game.
    std::function<bool(std::vector<uint8_t>&)> packagedMovieReader;
    std::string packagedGamePath;
    std::string gameSaveFolder;
    std::string relaunchPath;
    // The update the program fetched and verified (FetchUpdate); InstallUpdate
    // takes a package only against it, so unverified bytes are never unpacked.
    UpdateManifest verifiedUpdate;
    uint8_t wallpaperMode = 0;
    uint8_t wallpaperPaused = 0;
    std::string wallpaperMoviePath;
    uint8_t verticalSync = 1;
    double minimumFrameInterval = 0.0;
    double lastFrameTime = 0.0;
    double nextWallpaperCheck = 0.0;
    // Nanoseconds since 1970 of the stored movie's modification; 0 when unseen.
    int64_t wallpaperMovieTime = 0;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    uint64_t startTicks = 0;
    std::string resourcesPath;
    std::string documentsPath;
    std::string cachePath;
    uint8_t fullscreen = 0;
    float contentAspect = 0.0f;
    int32_t contentExtraHeight = 0;
    float appliedAspect = -1.0f;
    CursorKind cursorKind = CursorKind::Arrow;
    SDL_Cursor* customCursor = nullptr;
    SDL_Cursor* arrowCursor = nullptr;
    SDL_Cursor* handCursor = nullptr;
    SDL_Cursor* ibeamCursor = nullptr;
    uint8_t relativeMouse = 0;
    uint8_t windowFocused = 0;
    SDL_Gamepad* gamepads[4] = {};
    GamepadState gamepadStates[4];
    std::mutex taskMutex;
    std::deque<std::function<void()>> taskQueue;

    // SDL's completion callback of both file dialogs; may run on another thread.
    static void DialogDone(void* userdata, const char* const* paths, int filter);

private:
    void ApplyCursorKind();
    std::shared_ptr<DialogLink> LinkForDialogs();
    std::shared_ptr<DialogLink> dialogLink;
};

// Rumble strength in [0, 1] as SDL's 16-bit motor value (below 0 or NaN: 0).
uint16_t RumbleStrength(float strength);
// Rumble length in milliseconds, at most 60000; 0 (stop) for 0 or less.
uint32_t RumbleMilliseconds(float seconds);

// A regular file read whole; false (output untouched when it cannot be
// opened) for anything else or a short read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
// Creates the parent folders, then writes through a unique temporary file,
// a sync and a rename.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// A dialog filter's pattern: the extensions joined by ";", or "*".
std::string DialogFilterPattern(const FileDialogFilter& filter);

// A camera mode as SDL lists it.
struct CameraFormat {
    int32_t width;
    int32_t height;
    int32_t rateNumerator;
    int32_t rateDenominator;
};
// The index of the cheapest format for the request (first on a tie), -1 for
// none: the size distance, plus 8 per frame a second off when fps is above 0.
int ChooseCameraFormat(const std::vector<CameraFormat>& formats, int32_t width, int32_t height, int32_t fps);

// The executable's path, resolved when possible; empty when unknown.
std::string ExecutablePath();

namespace LinuxHostDetail {

// The documents folder from user-dirs.dirs under the config folder, else
// home + "/Documents", else "/tmp".
std::string FindDocumentsPath(const std::string& home, const std::string& xdgConfigHome);
// The resources folder for an executable folder.
std::string FindResourcesPath(const std::string& executableFolder);

struct WindowSize {
    int32_t width;
    int32_t height;
    // False when the scale or density was not above 0: keep the created size.
    bool changed;
};
// The requested client size scaled by display scale over pixel density and
// shrunk to 95% of the usable area (0 usable sizes: no such area).
WindowSize ScaleInitialWindowSize(int32_t width, int32_t height, float displayScale, float pixelDensity,
                                  int32_t usableWidth, int32_t usableHeight);

}  // namespace LinuxHostDetail

}  // namespace Veltrane::Platform
