#include "platform/LinuxHost.h"

#include <SDL3/SDL.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "base/LargeStackRunner.h"
#include "platform/Log.h"
#include "platform/XdgFolders.h"

namespace Veltrane::Platform {

namespace LinuxHostDetail {

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string FindDocumentsPath(const std::string& home, const std::string& xdgConfigHome) {
    std::string configFolder;
    if (!xdgConfigHome.empty()) {
        configFolder = xdgConfigHome;
    } else if (!home.empty()) {
        configFolder = home + "/.config";
    }

    std::string candidate;
    if (!configFolder.empty()) {
        const std::string file = configFolder + "/user-dirs.dirs";
        if (FILE* stream = std::fopen(file.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, stream)) {
                if (std::strncmp(line, "XDG_DOCUMENTS_DIR=", 18) != 0) continue;
                const char* open = std::strchr(line, '"');
                if (!open) continue;
                const char* close = std::strchr(open + 1, '"');
                if (!close) continue;
                std::string value(open + 1, close);
                if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
                candidate = value;
            }
            std::fclose(stream);
        }
    }

    if (!candidate.empty() && candidate != home && candidate != home + "/" && candidate[0] == '/') return candidate;
    if (!home.empty()) return home + "/Documents";
    return "/tmp";
}

std::string FindResourcesPath(const std::string& executableFolder) {
    namespace fs = std::filesystem;
    const fs::path folder(executableFolder);
    std::string result = (folder / "Resources").string();
    std::error_code error;
    const fs::path bundled = folder.parent_path() / "Resources";
    if (fs::is_directory(bundled / "Fonts", error)) result = bundled.string();
    return result;
}

WindowSize ScaleInitialWindowSize(int32_t width, int32_t height, float displayScale, float pixelDensity,
                                  int32_t usableWidth, int32_t usableHeight) {
    WindowSize size{width, height, false};
    if (!(displayScale > 0.0f) || !(pixelDensity > 0.0f)) return size;
    size.width = static_cast<int32_t>(displayScale * static_cast<float>(width) / pixelDensity + 0.5f);
    size.height = static_cast<int32_t>(displayScale * static_cast<float>(height) / pixelDensity + 0.5f);
    if (usableWidth > 0 && usableHeight > 0 && size.width > 0 && size.height > 0) {
        const float f = std::min(std::min(0.95f * static_cast<float>(usableWidth) / static_cast<float>(size.width),
                                          0.95f * static_cast<float>(usableHeight) / static_cast<float>(size.height)),
                                 1.0f);
        size.width = static_cast<int32_t>(f * static_cast<float>(size.width));
        size.height = static_cast<int32_t>(f * static_cast<float>(size.height));
    }
    size.changed = true;
    return size;
}

// Lends the context to a deep-stack helper for one job of the thread that has
// it current, and takes it back.
class GlContextHandOver final : public Core::StackHandOver {
public:
    GlContextHandOver(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}

    bool LeaveCaller() noexcept override {
        // Only a thread that has the context current has it to give.
        if (SDL_GL_GetCurrentContext() != context_) return false;
        return SDL_GL_MakeCurrent(window_, nullptr);
    }
    void EnterHelper() noexcept override {
        if (!SDL_GL_MakeCurrent(window_, context_)) {
            Log::Error("The OpenGL context could not be moved to the deep script stack thread: %s", SDL_GetError());
        }
    }
    void LeaveHelper() noexcept override { SDL_GL_MakeCurrent(window_, nullptr); }
    void EnterCaller() noexcept override {
        if (!SDL_GL_MakeCurrent(window_, context_)) {
            Log::Error("The OpenGL context could not be taken back from the deep script stack thread: %s",
                       SDL_GetError());
        }
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace LinuxHostDetail

std::string ExecutablePath() {
    // The link's size is not known ahead; grow until the text fits.
    std::string path;
    for (size_t room = 256; room <= (size_t{1} << 20); room *= 2) {
        std::string buffer(room, '\0');
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), room);
        if (length <= 0) return {};
        if (static_cast<size_t>(length) < room) {
            buffer.resize(static_cast<size_t>(length));
            path = buffer;
            break;
        }
    }
    const size_t nul = path.find('\0');
    if (nul != std::string::npos) path.resize(nul);
    if (path.empty()) return {};
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string text(resolved);
        std::free(resolved);
        return text;
    }
    return path;
}

LinuxHost::ProcAddress LinuxHost::GetGlProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

bool LinuxHost::Create(int32_t width, int32_t height) {
    startTicks = SDL_GetTicksNS();

    const std::string executable = ExecutablePath();
    resourcesPath = LinuxHostDetail::FindResourcesPath(std::filesystem::path(executable).parent_path().string());
    const std::string home = XdgFolders::Home();
    documentsPath = LinuxHostDetail::FindDocumentsPath(home, LinuxHostDetail::EnvironmentText("XDG_CONFIG_HOME"));
    const std::string cacheHome = XdgFolders::CacheHome();
    cachePath = cacheHome.empty() ? std::string() : cacheHome + "/Veltrane";

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    window =
        SDL_CreateWindow("Veltrane", width, height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (!window) {
        Log::Error("The window could not be created: %s", SDL_GetError());
        return false;
    }

    SDL_Rect usable{};
    const bool hasUsable = SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(window), &usable);
    const LinuxHostDetail::WindowSize size = LinuxHostDetail::ScaleInitialWindowSize(
        width, height, SDL_GetWindowDisplayScale(window), SDL_GetWindowPixelDensity(window), hasUsable ? usable.w : 0,
        hasUsable ? usable.h : 0);
    if (size.changed) SDL_SetWindowSize(window, size.width, size.height);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);

    glContext = SDL_GL_CreateContext(window);
    if (!glContext || !SDL_GL_MakeCurrent(window, glContext)) {
        Log::Error("Creating the OpenGL 3.3 core context failed: %s", SDL_GetError());
        return false;
    }
    SDL_GL_SetSwapInterval(verticalSync ? 1 : 0);
    // Script that runs deep enough to continue on a helper thread may draw.
    Core::LargeStackRunner::SetHandOver(std::make_shared<LinuxHostDetail::GlContextHandOver>(window, glContext));

    if (glLoader) {
        if (const char* missing = glLoader(&LinuxHost::GetGlProcAddress)) {
            Log::Error("OpenGL entry point %s is missing.", missing);
            return false;
        }
    }
    // The driver's strings through the context itself, not the graphics layer.
    using GetStringFunction = const unsigned char* (*)(unsigned int name);
    constexpr unsigned int kGlVersion = 0x1F02;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetStringFunction>(SDL_GL_GetProcAddress("glGetString"));
    const auto* version = getString ? reinterpret_cast<const char*>(getString(kGlVersion)) : nullptr;
    const auto* renderer = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    Log::Info("OpenGL %s (%s)", version ? version : "", renderer ? renderer : "");

    SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    if (!wallpaperMode) SDL_StartTextInput(window);
    return true;
}

void LinuxHost::Release() {
    for (SDL_Gamepad*& gamepad : gamepads) {
        if (gamepad) {
            SDL_CloseGamepad(gamepad);
            gamepad = nullptr;
        }
    }
    for (SDL_Cursor** cursor : {&customCursor, &arrowCursor, &handCursor, &ibeamCursor}) {
        if (*cursor) {
            SDL_DestroyCursor(*cursor);
            *cursor = nullptr;
        }
    }
    // Helpers that held the context keep driver state that their thread's end
    // frees: they end while the driver is still loaded.
    Core::LargeStackRunner::EndHelpers();
    Core::LargeStackRunner::SetHandOver(nullptr);
    if (glContext) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DestroyContext(glContext);
        glContext = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

double LinuxHost::Now() { return static_cast<double>(SDL_GetTicksNS() - startTicks) / 1e9; }

// ---- Task queue, quit and open requests ----

void LinuxHost::PostToMainThread(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(taskMutex);
    taskQueue.push_back(std::move(task));
}

void LinuxHost::RunPostedTasks() {
    std::deque<std::function<void()>> local;
    {
        std::lock_guard<std::mutex> guard(taskMutex);
        local.swap(taskQueue);
    }
    for (auto& task : local) {
        if (task) task();
    }
}

void LinuxHost::RequestQuit() { quitRequested = 1; }

void LinuxHost::PollShortcuts() {
    // No other launch hands requests over on this platform; open requests come
    // as drops without a window (see the event translation).
}

void LinuxHost::HandleOpenRequest(const std::string& path) {
    if (window) {
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
        SDL_RaiseWindow(window);
    }
    Event event;
    event.type = EventKind::OpenRequest;
    event.path = path;
    if (application) application->HandleEvent(event);
}

}  // namespace Veltrane::Platform
