#pragma once

// Paints the recorded frames of the overlays into the bound framebuffer:
// rounded boxes with borders, tinted textures and labels of the built-in face.
// Needs a current GL context; the GL objects are made on the first paint and
// released with the painter (on the context's thread).

#include <cstdint>
#include <vector>

#include "core/shell/SwfOverlayGui.h"

namespace Veltrane::Core {

class SwfOverlayPainter {
public:
    SwfOverlayPainter() = default;
    ~SwfOverlayPainter();
    SwfOverlayPainter(const SwfOverlayPainter&) = delete;
    SwfOverlayPainter& operator=(const SwfOverlayPainter&) = delete;

    // Draws the overlays' last frames over a window of width x height pixels,
    // higher depths first. The graphics layer's state cache is reset afterwards.
    void Paint(const std::vector<const SwfOverlayGui*>& overlays, std::int32_t width, std::int32_t height);
    // False when the program could not be built (the overlays then draw nothing).
    bool Usable() const { return !failed_; }

private:
    bool EnsureProgram();
    void DrawQuads(const std::vector<float>& vertices);
    void PaintElement(const SwfOverlayElement& element, std::int32_t width, std::int32_t height);
    void PaintLabel(const SwfOverlayElement& element, std::int32_t height);
    static void Scissor(const SwfGuiRect& rect, std::int32_t height);

    std::uint32_t program_ = 0;
    std::uint32_t vertexArray_ = 0;
    std::uint32_t buffer_ = 0;
    std::int32_t screenLocation_ = -1;
    std::int32_t modeLocation_ = -1;
    std::int32_t fillLocation_ = -1;
    std::int32_t borderLocation_ = -1;
    std::int32_t rectLocation_ = -1;
    std::int32_t radiusLocation_ = -1;
    std::int32_t borderWidthLocation_ = -1;
    std::int32_t textureLocation_ = -1;
    bool failed_ = false;
};

}  // namespace Veltrane::Core
