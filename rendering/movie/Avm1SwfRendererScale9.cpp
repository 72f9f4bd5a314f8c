// scale9Grid: the object is drawn once per non-empty cell of its 3 x 3 layout,
// each time mapped from its source cell onto the stretched cell and clipped to
// that cell through the stencil.
#include <cmath>

#include "display/DisplayObject.h"
#include "display/Scale9Mapping.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "base/SwfDiagnostics.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererScale9 {}  // namespace Avm1SwfRendererScale9

bool Avm1SwfRenderer::DrawScale9(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                                 SwfStencilPass pass, bool ignoreBlend, const Gfx::Matrix4x4& matrix,
                                 const Types::ColorTransform& cx) {
    if (object->hasScale9Grid == 0) return false;
    Display::Scale9Mapping layout;
    if (!object->ComputeScale9Mapping(layout)) return false;
    // A mask written in cells must also be cleared in cells, so both mask
    // passes need the deeper clear's budget; otherwise a clear with ordinary
    // scaling would miss the raised pixels outside the plain shape.
    const int32_t needed = pass == SwfStencilPass::Content ? level + 1 : level + 3;
    if (needed >= kMaxStencilLevel) {
        if (diagnostics_ != nullptr) {
            diagnostics_->Warn(Core::SwfDiagnosticCategory::Rendering,
                               "scale9Grid exceeded the stencil buffer's safe nesting depth and was drawn with "
                               "ordinary scaling.");
        }
        return false;
    }
    const Types::Matrix2D own = GetDrawingLocalMatrix(object);
    if (std::fabs(static_cast<double>(own.a) * own.d - static_cast<double>(own.b) * own.c) < 1e-7) return false;
    Gfx::Matrix4x4 local = Gfx::Matrix4x4::Affine2D(own.a, own.b, own.c, own.d, own.tx * 0.05f, own.ty * 0.05f);
    Gfx::Matrix4x4 inverse;
    Gfx::Matrix4x4::Inverse(inverse, local);
    Gfx::Matrix4x4 base =
        Gfx::Matrix4x4::Affine2D(layout.a, layout.b, layout.c, layout.d, layout.tx * 0.05f, layout.ty * 0.05f);
    const Gfx::Matrix4x4 b = matrix * inverse * base;
    Gfx::Matrix4x4 scroll;
    Types::Rect scrollRect;
    if (GetDrawingScrollRect(object, scrollRect)) {
        scroll[12] = -scrollRect.x;
        scroll[13] = -scrollRect.y;
    }
    struct RestoreScale {
        Avm1SwfRenderer* self;
        float x, y;
        ~RestoreScale() {
            self->scale9ScaleX_ = x;
            self->scale9ScaleY_ = y;
        }
    } restore{this, scale9ScaleX_, scale9ScaleY_};
    const float* sx = layout.sourceX;
    const float* sy = layout.sourceY;
    const float* dx = layout.destX;
    const float* dy = layout.destY;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!(sx[j + 1] > sx[j] && sy[i + 1] > sy[i] && dx[j + 1] > dx[j] && dy[i + 1] > dy[i])) continue;
            const float kx = (dx[j + 1] - dx[j]) / (sx[j + 1] - sx[j]);
            const float ky = (dy[i + 1] - dy[i]) / (sy[i + 1] - sy[i]);
            const Gfx::Matrix4x4 clip =
                b * Gfx::Matrix4x4::TranslateScale(dx[j], dy[i], dx[j + 1] - dx[j], dy[i + 1] - dy[i]);
            const Gfx::Matrix4x4 content =
                b * Gfx::Matrix4x4::TranslateScale(dx[j] - sx[j] * kx, dy[i] - sy[i] * ky, kx, ky);
            scale9ScaleX_ = restore.x * (kx > 0 ? kx : 1.0f);
            scale9ScaleY_ = restore.y * (ky > 0 ? ky : 1.0f);
            if (pass == SwfStencilPass::Content) {
                DrawStencilQuad(commands, clip, level, SwfStencilPass::MaskWrite);
                DrawObjectContent(commands, object, level + 1, SwfStencilPass::Content, ignoreBlend, content, cx,
                                  false);
                DrawStencilQuad(commands, clip, level, SwfStencilPass::MaskClear);
            } else if (pass == SwfStencilPass::MaskWrite) {
                DrawStencilQuad(commands, clip, level, SwfStencilPass::MaskWrite);
                DrawObjectByType(commands, object, level + 1, SwfStencilPass::MaskWrite, ignoreBlend, content * scroll,
                                 cx);
                DrawStencilQuad(commands, clip, level, SwfStencilPass::MaskClear);
                DrawStencilQuad(commands, clip, level + 1, SwfStencilPass::MaskClear);
            } else {
                DrawStencilQuad(commands, clip, level + 1, SwfStencilPass::MaskWrite);
                DrawStencilQuad(commands, clip, level + 2, SwfStencilPass::MaskWrite);
                DrawObjectByType(commands, object, level + 2, SwfStencilPass::MaskClear, ignoreBlend, content * scroll,
                                 cx);
                DrawObjectByType(commands, object, level + 1, SwfStencilPass::MaskClear, ignoreBlend, content * scroll,
                                 cx);
                DrawObjectByType(commands, object, level, SwfStencilPass::MaskClear, ignoreBlend, content * scroll, cx);
                DrawStencilQuad(commands, clip, level + 2, SwfStencilPass::MaskClear);
                DrawStencilQuad(commands, clip, level + 1, SwfStencilPass::MaskClear);
            }
        }
    }
    return true;
}

}  // namespace Veltrane::Rendering
