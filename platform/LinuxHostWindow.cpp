// Window, cursor, clipboard, locale and frame pacing services.
#include <SDL3/SDL.h>
#include <algorithm>
#include <cmath>

#include "platform/LinuxHost.h"
#include "platform/Log.h"

namespace Veltrane::Platform {

namespace LinuxHostWindowDetail {

constexpr SDL_WindowFlags kFullscreenMinimizedMaximized =
    SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED;

double PositiveOr1(float value) { return value > 0.0f ? static_cast<double>(value) : 1.0; }

}  // namespace LinuxHostWindowDetail

int32_t LinuxHost::GetPixelWidth() { return pixelWidth; }

int32_t LinuxHost::GetPixelHeight() { return pixelHeight; }

float LinuxHost::GetDisplayScale() {
    if (!window) return 1.0f;
    const float scale = SDL_GetWindowDisplayScale(window);
    return scale > 0.0f ? scale : 1.0f;
}

double LinuxHost::GetTime() { return Now(); }

bool LinuxHost::IsFullscreen() { return fullscreen != 0; }

void LinuxHost::SetFullscreen(bool on) {
    if (!window || wallpaperMode || (fullscreen != 0) == on) return;
    if (SDL_SetWindowFullscreen(window, on)) fullscreen = on ? 1 : 0;
}

bool LinuxHost::GetWindowedSize(int32_t& width, int32_t& height) {
    if (!window || wallpaperMode || fullscreen) return false;
    if (SDL_GetWindowFlags(window) & LinuxHostWindowDetail::kFullscreenMinimizedMaximized) return false;
    int pw = 0, ph = 0;
    if (!SDL_GetWindowSizeInPixels(window, &pw, &ph)) return false;
    const double s = LinuxHostWindowDetail::PositiveOr1(SDL_GetWindowDisplayScale(window));
    width = static_cast<int32_t>(std::lround(pw / s));
    height = static_cast<int32_t>(std::lround(ph / s));
    return width > 0 && height > 0;
}

bool LinuxHost::ResizeWindow(int32_t contentWidth, int32_t contentHeight, int32_t extraHeight) {
    if (!window || wallpaperMode || fullscreen || contentWidth <= 0 || contentHeight <= 0) return false;
    if (SDL_GetWindowFlags(window) & LinuxHostWindowDetail::kFullscreenMinimizedMaximized) return false;
    const double d = LinuxHostWindowDetail::PositiveOr1(SDL_GetWindowPixelDensity(window));
    const double s = LinuxHostWindowDetail::PositiveOr1(SDL_GetWindowDisplayScale(window));
    const double k = s / d;
    const double e = extraHeight > 0 ? static_cast<double>(std::lround(extraHeight * s)) / d : 0.0;
    const double targetW = contentWidth * k;
    const double targetH = contentHeight * k + e;

    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_Rect usable{};
    // Drivers that cannot tell the borders (offscreen, some compositors) count
    // as borderless rather than letting the window outgrow the display.
    if (!SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right)) top = left = bottom = right = 0;
    const bool areaCounts =
        SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(window), &usable) && usable.w > 0 && usable.h > 0;
    double f = 1.0;
    if (areaCounts)
        f = std::min((usable.h - top - bottom) / targetH, std::min((usable.w - left - right) / targetW, 1.0));
    const int newW = std::max(static_cast<int>(std::floor(f * targetW)), 1);
    const int newH = std::max(static_cast<int>(std::floor(f * targetH)), 1);

    int oldX = 0, oldY = 0, oldW = 0, oldH = 0;
    SDL_GetWindowPosition(window, &oldX, &oldY);
    SDL_GetWindowSize(window, &oldW, &oldH);
    if (!SDL_SetWindowSize(window, newW, newH)) return false;
    int x = oldX + (oldW - newW) / 2;
    int y = oldY + (oldH - newH) / 2;
    if (areaCounts) {
        const int minX = usable.x + left, minY = usable.y + top;
        const int maxX = usable.x + usable.w - newW - right, maxY = usable.y + usable.h - newH - bottom;
        x = std::max(std::min(x, maxX), minX);
        y = std::max(std::min(y, maxY), minY);
    }
    SDL_SetWindowPosition(window, x, y);
    return true;
}

void LinuxHost::SetWindowAspect(int32_t contentWidth, int32_t contentHeight, int32_t extraHeight) {
    if (wallpaperMode) return;
    contentAspect = contentWidth > 0 && contentHeight > 0
                        ? static_cast<float>(contentWidth) / static_cast<float>(contentHeight)
                        : 0.0f;
    contentExtraHeight = extraHeight > 0 ? extraHeight : 0;
    ApplyWindowAspect();
}

void LinuxHost::ApplyWindowAspect() {
    if (!window) return;
    float ratio = 0.0f;
    if (!fullscreen && !(SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED)) {
        ratio = contentAspect;
        if (contentAspect > 0.0f && contentExtraHeight > 0) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            if (w > 0) {
                const double d = LinuxHostWindowDetail::PositiveOr1(SDL_GetWindowPixelDensity(window));
                const double s = LinuxHostWindowDetail::PositiveOr1(SDL_GetWindowDisplayScale(window));
                const double extra = static_cast<double>(std::lround(contentExtraHeight * s)) / d;
                ratio = static_cast<float>(w / (w / static_cast<double>(contentAspect) + extra));
            }
        }
    }
    if (ratio != appliedAspect) {
        appliedAspect = ratio;
        SDL_SetWindowAspectRatio(window, ratio, ratio);
    }
}

void LinuxHost::ApplyCursorKind() {
    if (cursorKind == CursorKind::Hidden) {
        SDL_HideCursor();
        return;
    }
    SDL_ShowCursor();
    if (cursorKind == CursorKind::Arrow && customCursor) {
        SDL_SetCursor(customCursor);
        return;
    }
    SDL_Cursor** slot = &arrowCursor;
    SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_DEFAULT;
    if (cursorKind == CursorKind::Hand) {
        slot = &handCursor;
        shape = SDL_SYSTEM_CURSOR_POINTER;
    } else if (cursorKind == CursorKind::IBeam) {
        slot = &ibeamCursor;
        shape = SDL_SYSTEM_CURSOR_TEXT;
    }
    if (!*slot) *slot = SDL_CreateSystemCursor(shape);
    if (*slot) SDL_SetCursor(*slot);
}

void LinuxHost::SetCursor(CursorKind kind) {
    cursorKind = kind;
    ApplyCursorKind();
}

void LinuxHost::SetCustomCursor(const uint8_t* pixels, int32_t width, int32_t height, int32_t hotX, int32_t hotY) {
    SDL_Cursor* old = customCursor;
    customCursor = nullptr;
    if (width > 0 && height > 0 && pixels) {
        SDL_Surface* surface =
            SDL_CreateSurfaceFrom(width, height, SDL_PIXELFORMAT_RGBA32, const_cast<uint8_t*>(pixels), width * 4);
        if (surface) {
            customCursor =
                SDL_CreateColorCursor(surface, std::clamp(hotX, 0, width - 1), std::clamp(hotY, 0, height - 1));
            SDL_DestroySurface(surface);
        }
    }
    ApplyCursorKind();
    if (old) SDL_DestroyCursor(old);
}

void LinuxHost::SetRelativeMouseMode(bool on) {
    if (wallpaperMode) return;
    relativeMouse = on ? 1 : 0;
    if (window) SDL_SetWindowRelativeMouseMode(window, on);
}

void LinuxHost::OpenUrl(const std::string& url) {
    if (!SDL_OpenURL(url.c_str())) Log::Warning("Could not open %s: %s", url.c_str(), SDL_GetError());
}

void LinuxHost::SetWindowTitle(const std::string& title) {
    if (window) SDL_SetWindowTitle(window, title.c_str());
}

std::string LinuxHost::GetClipboardText() {
    char* text = SDL_GetClipboardText();
    std::string result = text ? std::string(text) : std::string();
    SDL_free(text);
    return result;
}

void LinuxHost::SetClipboardText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::string LinuxHost::GetPreferredLocale() {
    std::string result;
    int count = 0;
    SDL_Locale** locales = SDL_GetPreferredLocales(&count);
    if (locales) {
        for (int i = 0; i < count && locales[i]; ++i) {
            if (!locales[i]->language) continue;
            result = locales[i]->language;
            if (locales[i]->country && locales[i]->country[0]) {
                result += '-';
                result += locales[i]->country;
            }
            break;
        }
        SDL_free(locales);
    }
    if (result.empty() || result == "C") return "en-US";
    return result;
}

void LinuxHost::SetFrameRateLimit(float fps) {
    if (wallpaperMode) {
        fps = fps > 0.0f ? std::min(fps, 30.0f) : 30.0f;
    } else if (fps <= 0.0f) {
        minimumFrameInterval = 0.0;
        return;
    }
    minimumFrameInterval = 1.0 / static_cast<double>(fps);
}

void LinuxHost::SetVSync(bool on) {
    verticalSync = on ? 1 : 0;
    if (glContext) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

bool LinuxHost::IsWindowOccluded() {
    if (!window || wallpaperMode) return false;
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_OCCLUDED) != 0;
}

}  // namespace Veltrane::Platform
