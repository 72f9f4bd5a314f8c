// The one-line notice the shell puts in the middle of the window: a text is
// fully visible for 3 s, then fades out over half a second; a new text
// replaces the current one. This holds the state and works out what a frame
// draws; the drawing itself (panel and label through the shell's overlay GUI)
// belongs to the shell.
#pragma once

#include <cstdint>
#include <string>

namespace Veltrane::Core {

// What one frame draws of the notice.
struct SwfNoticeFrame {
    bool visible = false;
    float textAlpha = 0.0f;
    // The panel is black with this alpha.
    float panelAlpha = 0.0f;
    std::int32_t fontSize = 15;
    // Added to the measured text size to give the panel.
    float paddingX = 40.0f;
    float paddingY = 22.0f;
    // The font size changed since the last frame: the style is built again.
    bool rebuildStyle = false;
};

class SwfNotice {
public:
    static constexpr float kOpaqueSeconds = 3.0f;
    static constexpr float kShownSeconds = 3.5f;
    // The overlay depth the notice draws at.
    static constexpr std::int32_t kOverlayDepth = -1200;

    // |now| is the application's frame time in seconds.
    void Show(const std::string& newText, float now);
    void Hide() { shownAt = -1.0f; }
    bool IsUp() const { return shownAt >= 0.0f; }

    // The frame at |now|, for a screen of that DPI (0 when unknown) and height.
    // A notice whose time is up is hidden here.
    SwfNoticeFrame Frame(float now, float screenDpi, float screenHeight);
    // Panel position for a panel of size (w, h): centred, not clamped.
    static void PanelOrigin(float screenWidth, float screenHeight, float w, float h, float& x, float& y);
    static float Scale(float screenDpi, float screenHeight);

    std::string text;
    float shownAt = -1.0f;
    std::int32_t styleFontSize = 0;
};

// The texts the shell shows through the notice.
namespace SwfNoticeTexts {
inline constexpr const char* FullScreenExit = "Press Esc to exit full screen mode.";
inline constexpr const char* OutputCopied = "The output is on the clipboard.";
inline constexpr const char* NoScreensaverMovie =
    "No movie is chosen for the screensaver. Open one in Veltrane Player, then Settings > Screensaver > Use This "
    "Movie.";
inline constexpr const char* ScreensaverMovieGonePrefix = "The screensaver's movie is not there any more: ";
inline constexpr const char* ScreensaverChosen =
    "This movie is the screensaver now. Press OK in Windows' Screen Saver Settings to keep it.";
inline constexpr const char* NoWallpaper = "This movie cannot be a wallpaper.";
inline constexpr const char* WallpaperSet = "This movie is your desktop wallpaper now.";
inline constexpr const char* WallpaperRemoved = "The desktop has its own wallpaper again.";
inline constexpr const char* NoScreenSaver = "This movie cannot be a screen saver.";
inline constexpr const char* ScreenSaverKept = "Choose Veltrane in the list to make this movie the screen saver.";
// "Could not open " + name + ": the file is not there." and "Could not open " + name + ": " + error + "."
std::string CouldNotOpenMissing(const std::string& name);
std::string CouldNotOpen(const std::string& name, const std::string& error);
}  // namespace SwfNoticeTexts

}  // namespace Veltrane::Core
