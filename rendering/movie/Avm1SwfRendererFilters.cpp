// Off-screen drawing: the current-target state, filter regions, render bounds
// with filter margins, and the filter chain with its passes (blur, colour
// matrix, drop shadow, glow, bevel, convolution, displacement map).
//
// Every off-screen level draws into temporaries A (depth-stencil, the object's
// content), B and C of its own nesting depth; passes ping-pong between them and
// never draw into their input. Drawing units span the stage extent on every
// target of a frame, so the projection set at the start stays valid inside a
// level: only the viewport and the content matrix change.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/StackGuard.h"
#include "base/SwfDiagnostics.h"
#include "base/SwfPerfScope.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/SurfaceGpuServices.h"
#include "display/SwfBitmapSurface.h"
#include "display/Stage.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/RenderTextureDescriptor.h"
#include "gfx/Shader.h"
#include "gfx/Texture2D.h"
#include "gfx/Texture.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererFilters {

// The largest texture side the regions may use.
constexpr int32_t kMaxRegionSide = 16384;

enum FilterPass : int32_t {
    kBlurPass = 0,
    kColorMatrixPass = 1,
    kGlowPass = 2,
    kBevelPass = 3,
    kGradientBevelPass = 5,
    kConvolutionPass = 6,
    kDisplacementMapPass = 8,
};

int32_t Id(const char* name) { return Gfx::Shader::PropertyToID(name); }

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

float AxisX(const Gfx::Matrix4x4& m) { return std::sqrt(m[0] * m[0] + m[1] * m[1]); }
float AxisY(const Gfx::Matrix4x4& m) { return std::sqrt(m[4] * m[4] + m[5] * m[5]); }

// Blur margins grow with the number of blur iterations, less than linearly.
float BlurMarginFactor(int32_t passes) {
    static constexpr float kFactors[16] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f,
                                           4.2f, 4.4f, 4.6f, 5.0f, 6.0f, 6.0f, 7.0f, 7.0f};
    if (passes <= 0) return 0.0f;
    return kFactors[std::min(passes, 15)];
}

// Halves away from zero, through the float just below one half.
// The sum is taken in float, where 0.5 + 0.49999997 rounds up to 1 (and
// 0.49 + 0.49999997 stays below it).
float RoundOffset(double value) {
    const auto v = static_cast<float>(value);
    if (!std::isfinite(v)) return 0.0f;
    const float sum = v + (v < 0 ? -0.49999997f : 0.49999997f);
    return static_cast<float>(static_cast<int64_t>(std::clamp(sum, -1.0e9f, 1.0e9f)));
}

int32_t PickAwayFromSource(int32_t a, int32_t b, int32_t c, int32_t source, int32_t input) {
    if (a != source && a != input) return a;
    if (b != source && b != input) return b;
    return c;
}

int32_t PickAwayFromInput(int32_t a, int32_t b, int32_t c, int32_t input) {
    if (a != input && a != -1) return a;
    if (b != input && b != -1) return b;
    return c;
}

Gfx::Matrix4x4 LocalMatrix(Display::DisplayObject* object) {
    const Types::Matrix2D m = Avm1SwfRenderer::GetDrawingLocalMatrix(object);
    return Gfx::Matrix4x4::Affine2D(m.a, m.b, m.c, m.d, m.tx * 0.05f, m.ty * 0.05f);
}

void Unite(RenderRect& into, const RenderRect& other, bool& any) {
    if (!any) {
        into = other;
        any = true;
        return;
    }
    const float x0 = std::min(into.x, other.x);
    const float y0 = std::min(into.y, other.y);
    const float x1 = std::max(into.x + into.width, other.x + other.width);
    const float y1 = std::max(into.y + into.height, other.y + other.height);
    into = {x0, y0, x1 - x0, y1 - y0};
}

RenderRect MapBox(const Gfx::Matrix4x4& m, float x0, float y0, float x1, float y1) {
    const float xs[4] = {x0, x1, x0, x1};
    const float ys[4] = {y0, y0, y1, y1};
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        const float px = m[0] * xs[i] + m[4] * ys[i] + m[12];
        const float py = m[1] * xs[i] + m[5] * ys[i] + m[13];
        minX = std::min(minX, px);
        minY = std::min(minY, py);
        maxX = std::max(maxX, px);
        maxY = std::max(maxY, py);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace Avm1SwfRendererFilters

void Avm1SwfRenderer::SetUpFilterMaterial() {
    filterShader_ = Gfx::Shader::LoadResource("VeltraneFilter");
    if (!filterShader_) filterShader_ = Gfx::Shader::Find("Veltrane/Filter");
    if (!filterShader_) {
        if (diagnostics_ != nullptr) {
            diagnostics_->Error(Core::SwfDiagnosticCategory::Rendering,
                                "Shader 'Veltrane/Filter' was not found. FILTERLIST effects cannot render.");
        }
        return;
    }
    filterMaterial_ = std::make_shared<Gfx::Material>(filterShader_);
    filterMaterial_->name = "Veltrane_FilterChain";
}

void Avm1SwfRenderer::ReleaseFilterResources() {
    ClearFilterOutputCache();
    compositeMaterials_.clear();
    destinationMaterials_.clear();
    filterMaterial_.reset();
    filterShader_.reset();
    kernelTextures_.clear();
    gradientRamps_.clear();
    filterIds_.clear();
    warnedKeys_.clear();
    hasExplicitTarget_ = false;
}

void Avm1SwfRenderer::WarnOnce(const std::string& key, const std::string& message) {
    if (!warnedKeys_.insert(key).second) return;
    if (diagnostics_ != nullptr) diagnostics_->Warn(Core::SwfDiagnosticCategory::Rendering, message);
}

void Avm1SwfRenderer::EndTarget() {
    hasExplicitTarget_ = false;
    filterDepth_ = 0;
    boundsSet_.clear();
}

Avm1SwfRenderer::TargetState Avm1SwfRenderer::SaveTargetState() const {
    TargetState s;
    s.target = target_;
    s.pixelWidth = targetPixelWidth_;
    s.pixelHeight = targetPixelHeight_;
    std::copy(viewport_, viewport_ + 4, s.viewport);
    std::copy(visibleArea_, visibleArea_ + 4, s.visible);
    s.pixelScaleX = pixelScaleX_;
    s.pixelScaleY = pixelScaleY_;
    s.offscreenScaleX = offscreenScaleX_;
    s.offscreenScaleY = offscreenScaleY_;
    return s;
}

void Avm1SwfRenderer::RestoreTargetState(const TargetState& s) {
    target_ = s.target;
    targetPixelWidth_ = s.pixelWidth;
    targetPixelHeight_ = s.pixelHeight;
    std::copy(s.viewport, s.viewport + 4, viewport_);
    std::copy(s.visible, s.visible + 4, visibleArea_);
    pixelScaleX_ = s.pixelScaleX;
    pixelScaleY_ = s.pixelScaleY;
    offscreenScaleX_ = s.offscreenScaleX;
    offscreenScaleY_ = s.offscreenScaleY;
}

void Avm1SwfRenderer::SetTargetViewport(Gfx::CommandBuffer* commands, float x, float y, float width, float height) {
    commands->SetViewport(x, y, width, height);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_VeltraneRasterGrid"), 0, 0, 0, 0);
}

Avm1SwfRenderer::FilterIds Avm1SwfRenderer::GetFilterTargetIds(int32_t depth) {
    while (static_cast<int32_t>(filterIds_.size()) < depth + 1) {
        const std::string n = std::to_string(filterIds_.size());
        filterIds_.push_back({Gfx::Shader::PropertyToID("_VeltraneFilterA" + n),
                              Gfx::Shader::PropertyToID("_VeltraneFilterB" + n),
                              Gfx::Shader::PropertyToID("_VeltraneFilterC" + n)});
    }
    return filterIds_[static_cast<size_t>(depth)];
}

std::shared_ptr<Gfx::Material> Avm1SwfRenderer::GetCompositeMaterial(uint8_t blend, int32_t level) {
    if (!filterShader_) return nullptr;
    const uint64_t key = static_cast<uint32_t>(level) | (static_cast<uint64_t>(blend) << 32);
    auto found = compositeMaterials_.find(key);
    if (found != compositeMaterials_.end()) return found->second;
    auto material = std::make_shared<Gfx::Material>(filterShader_);
    material->name = "Veltrane_FilterComposite_" + BlendModeName(blend) + "_" + std::to_string(level);
    ApplyBlendState(*material, blend);
    ApplyStencilState(*material, level, SwfStencilPass::Content);
    compositeMaterials_.emplace(key, material);
    return material;
}

bool Avm1SwfRenderer::LayoutRegion(FilterRegion& region, bool clamp, const RenderRect& bounds) const {
    region = FilterRegion{};
    float ax = bounds.x, ay = bounds.y;
    float bx = bounds.x + bounds.width, by = bounds.y + bounds.height;
    if (clamp) {
        bx = std::min(bx, visibleArea_[0] + visibleArea_[2]);
        by = std::min(by, visibleArea_[1] + visibleArea_[3]);
        ax = std::max(ax, visibleArea_[0]);
        ay = std::max(ay, visibleArea_[1]);
    }
    if (!(ax < bx) || !(ay < by)) return false;
    const float fx = std::max(pixelScaleX_, 0.0001f);
    const float fy = std::max(pixelScaleY_, 0.0001f);
    const float sizeX = bx - ax;
    const float sizeY = by - ay;
    const auto limit = static_cast<float>(Avm1SwfRendererFilters::kMaxRegionSide);
    if (!clamp && (limit < sizeX * fx + 2 || limit < sizeY * fy + 2)) return false;
    float mx = std::min(fx, limit / sizeX);
    float my = std::min(fy, limit / sizeY);
    if (pixelBudget_ > 0) {
        const double area = static_cast<double>(my) * sizeY * static_cast<double>(mx) * sizeX;
        if (area > pixelBudget_) {
            const auto k = static_cast<float>(std::sqrt(pixelBudget_ / area));
            mx *= k;
            my *= k;
        }
    }
    const float originX = std::floor(ax * mx + 1.0f / 64.0f) / mx;
    const float originY = std::floor(ay * my + 1.0f / 64.0f) / my;
    const float farX = std::ceil(bx * mx - 1.0f / 64.0f) / mx;
    const float farY = std::ceil(by * my - 1.0f / 64.0f) / my;
    auto pixels = [](float v) {
        const float r = std::nearbyint(v);
        if (!(r >= 1.0f)) return 1;
        return r > static_cast<float>(Avm1SwfRendererFilters::kMaxRegionSide) ? Avm1SwfRendererFilters::kMaxRegionSide
                                                                              : static_cast<int32_t>(r);
    };
    region.pixelWidth = pixels((farX - originX) * mx);
    region.pixelHeight = pixels((farY - originY) * my);
    region.originX = originX;
    region.originY = originY;
    region.localWidth = static_cast<float>(region.pixelWidth) / mx;
    region.localHeight = static_cast<float>(region.pixelHeight) / my;
    region.pixelScaleX = mx;
    region.pixelScaleY = my;
    region.targetPixelScaleX = static_cast<float>(region.pixelWidth) / stageExtentX_;
    region.targetPixelScaleY = static_cast<float>(region.pixelHeight) / stageExtentY_;
    region.quadMatrix = Gfx::Matrix4x4::TranslateScale(originX, originY, region.localWidth, region.localHeight);
    const float cx = stageExtentX_ / region.localWidth;
    const float cy = stageExtentY_ / region.localHeight;
    region.contentMatrix = Gfx::Matrix4x4::TranslateScale(-originX * cx, -originY * cy, cx, cy);
    region.targetQuadMatrix = Gfx::Matrix4x4::TranslateScale(0, 0, stageExtentX_, stageExtentY_);
    return true;
}

Gfx::Matrix4x4 Avm1SwfRenderer::SnapToPixels(Display::DisplayObject* object, const Gfx::Matrix4x4& matrix) {
    boundsSet_.clear();
    RenderRect bounds;
    if (!ComputeRenderBounds(object, bounds, false, false, matrix)) return matrix;
    const double fx = std::max(pixelScaleX_, 0.0001f);
    const double fy = std::max(pixelScaleY_, 0.0001f);
    const double gx = std::nearbyint(bounds.x * fx * 20.0) / 20.0;
    const double gy = std::nearbyint(bounds.y * fy * 20.0) / 20.0;
    const auto dx = static_cast<float>((std::round(gx) - gx) / fx);
    const auto dy = static_cast<float>((std::round(gy) - gy) / fy);
    if (dx == 0 && dy == 0) return matrix;
    return Gfx::Matrix4x4::Translation(dx, dy, 0) * matrix;
}

void Avm1SwfRenderer::FilterScale(Display::DisplayObject* object, const Gfx::Matrix4x4& matrix, float& x,
                                  float& y) const {
    x = Avm1SwfRendererFilters::AxisX(matrix);
    y = Avm1SwfRendererFilters::AxisY(matrix);
    if (object == nullptr || drawRoot_ != nullptr) return;
    const Types::Matrix2D& c = object->GetConcatenatedMatrix();
    const float ox = std::sqrt(c.a * c.a + c.b * c.b);
    const float oy = std::sqrt(c.c * c.c + c.d * c.d);
    if (ox > 0.000001f) x /= ox;
    if (oy > 0.000001f) y /= oy;
}

bool Avm1SwfRenderer::IsIdentityColorMatrix(const std::vector<float>& m) {
    if (m.size() < 20) return false;
    for (size_t i = 0; i < 20; ++i) {
        const bool diagonal = i == 0 || i == 6 || i == 12 || i == 18;
        if (diagonal) {
            if (!(std::fabs(m[i] - 1.0f) <= 0.000001f)) return false;
        } else if (std::isfinite(m[i]) && std::fabs(m[i]) > 0.000001f) {
            return false;
        }
    }
    return true;
}

bool Avm1SwfRenderer::IsEffectiveFilter(const Tags::SwfFilter* f) {
    if (f == nullptr) return false;
    if (f->Type == Tags::SwfFilterType::ColorMatrix && IsIdentityColorMatrix(f->Values)) return false;
    if (f->Type == Tags::SwfFilterType::Blur) {
        const bool x = std::isfinite(f->BlurX) && f->BlurX > 1;
        const bool y = std::isfinite(f->BlurY) && f->BlurY > 1;
        if (f->Passes <= 0 || (!x && !y)) return false;
    }
    return true;
}

bool Avm1SwfRenderer::HasEffectiveFilters(const std::vector<std::shared_ptr<Tags::SwfFilter>>& filters) {
    return std::any_of(filters.begin(), filters.end(), [](const auto& f) { return IsEffectiveFilter(f.get()); });
}

void Avm1SwfRenderer::ExpandBoundsByFilters(RenderRect& rect,
                                            const std::vector<std::shared_ptr<Tags::SwfFilter>>& filters, float scaleX,
                                            float scaleY) {
    const float bx = std::isfinite(scaleX) && scaleX >= 0 ? scaleX : 0.0f;
    const float by = std::isfinite(scaleY) && scaleY >= 0 ? scaleY : 0.0f;
    for (const std::shared_ptr<Tags::SwfFilter>& filter : filters) {
        const Tags::SwfFilter* f = filter.get();
        if (!IsEffectiveFilter(f)) continue;
        const float factor = Avm1SwfRendererFilters::BlurMarginFactor(f->Passes);
        const float mx =
            factor * std::max(0.0f, (std::max(0.0f, Avm1SwfRendererFilters::Finite(f->BlurX)) - 1) * bx + 1);
        const float my =
            factor * std::max(0.0f, (std::max(0.0f, Avm1SwfRendererFilters::Finite(f->BlurY)) - 1) * by + 1);
        const float distance = Avm1SwfRendererFilters::Finite(f->Distance);
        const double angle = Avm1SwfRendererFilters::Finite(f->Angle);
        float left = mx, right = mx, top = my, bottom = my;
        switch (static_cast<int>(f->Type)) {
        case 0:
        case 4: {
            const float d = distance * scaleY;
            const auto dx = static_cast<float>(std::cos(angle) * d);
            const auto dy = static_cast<float>(std::sin(angle) * d);
            left += std::max(0.0f, -dx);
            right += std::max(0.0f, dx);
            top += std::max(0.0f, -dy);
            bottom += std::max(0.0f, dy);
            break;
        }
        case 3:
        case 7: {
            const float d = std::fabs(distance * scaleY);
            const auto dx = static_cast<float>(std::fabs(std::cos(angle) * d));
            const auto dy = static_cast<float>(std::fabs(std::sin(angle) * d));
            left += dx;
            right += dx;
            top += dy;
            bottom += dy;
            break;
        }
        case 5:
            left = right = std::max(0.0f, (static_cast<float>(f->MatrixX) - 1) * 0.5f);
            top = bottom = std::max(0.0f, (static_cast<float>(f->MatrixY) - 1) * 0.5f);
            break;
        case 6:
        case 8: left = right = top = bottom = 0; break;
        default: break;
        }
        rect.x -= left;
        rect.y -= top;
        rect.width += left + right;
        rect.height += top + bottom;
    }
}

bool Avm1SwfRenderer::ComputeRenderBounds(Display::DisplayObject* object, RenderRect& out, bool includeFilters,
                                          bool force, const Gfx::Matrix4x4& matrix) {
    out = RenderRect{};
    if (object == nullptr) return false;
    if (!force && object->visible == 0) return false;
    if (!boundsSet_.insert(object).second) return false;
    // A tree deeper than the native stack allows has no bounds.
    if (!Core::StackGuard::HasHeadroom()) {
        boundsSet_.erase(object);
        return false;
    }
    bool result = false;
    float scaleX = 0, scaleY = 0;
    // The concatenated matrix behind the filter scale costs a walk to the root:
    // only objects with filters pay it.
    const bool filtered = includeFilters && HasEffectiveFilters(object->filters);
    if (filtered) FilterScale(object, matrix, scaleX, scaleY);
    if (object->hasScrollRect != 0) {
        const Types::Rect& s = object->scrollRect;
        if (s.width > 0 && s.height > 0) {
            out = Avm1SwfRendererFilters::MapBox(matrix, 0, 0, s.width, s.height);
            if (filtered) ExpandBoundsByFilters(out, object->filters, scaleX, scaleY);
            result = out.width > 0 && out.height > 0;
        }
        boundsSet_.erase(object);
        return result;
    }
    if (Display::ButtonObject* button = object->AsButton()) {
        Display::DisplayObject* state = button->GetCurrentState();
        if (state != nullptr) {
            result = ComputeRenderBounds(state, out, true, false, matrix * Avm1SwfRendererFilters::LocalMatrix(state));
        }
    } else if (Display::DisplayObjectContainer* container = object->AsContainer()) {
        bool any = false;
        for (Display::DisplayObject* child : container->children) {
            if (child == nullptr || child->visible == 0) continue;
            RenderRect r;
            if (ComputeRenderBounds(child, r, true, false, matrix * Avm1SwfRendererFilters::LocalMatrix(child)))
                Avm1SwfRendererFilters::Unite(out, r, any);
        }
        result = any;
    } else {
        const Types::TwipsRect b = object->GetLocalRenderBounds();
        const double w = (static_cast<double>(b.xMax) - b.xMin) * 0.05;
        const double h = (static_cast<double>(b.yMax) - b.yMin) * 0.05;
        if (b.xMax >= b.xMin && b.yMax >= b.yMin && w > 0 && h > 0) {
            out =
                Avm1SwfRendererFilters::MapBox(matrix, b.xMin * 0.05f, b.yMin * 0.05f, b.xMax * 0.05f, b.yMax * 0.05f);
            result = out.width > 0 && out.height > 0;
        }
    }
    if (result && filtered) ExpandBoundsByFilters(out, object->filters, scaleX, scaleY);
    boundsSet_.erase(object);
    return result;
}

bool Avm1SwfRenderer::TryGetRenderBounds(Display::DisplayObject* object, const Gfx::Matrix4x4& matrix,
                                         RenderRect& out) {
    out = RenderRect{};
    if (object == nullptr || dynamic_cast<Display::Stage*>(object) != nullptr || object->hasScrollRect != 0)
        return false;
    boundsSet_.clear();
    const bool result = ComputeRenderBounds(object, out, true, true, matrix);
    boundsSet_.clear();
    return result;
}

Avm1SwfRenderer::FilterTargets Avm1SwfRenderer::EnterFilterLevel(Gfx::CommandBuffer* commands,
                                                                 const FilterRegion& region, bool withB, bool withC) {
    const int32_t depth = filterDepth_;
    filterDepth_ = depth + 1;
    FilterTargets targets;
    targets.ids = GetFilterTargetIds(depth);
    targets.b = withB;
    targets.c = withC;
    Gfx::RenderTextureDescriptor withDepth(region.pixelWidth, region.pixelHeight, 0, 24);
    withDepth.msaaSamples = std::max(1, antiAliasingSamples_);
    commands->GetTemporaryRT(targets.ids.a, withDepth, 1);
    Gfx::RenderTextureDescriptor plain(region.pixelWidth, region.pixelHeight, 0, 0);
    if (withB) commands->GetTemporaryRT(targets.ids.b, plain, 1);
    if (withC) commands->GetTemporaryRT(targets.ids.c, plain, 1);
    target_ = Gfx::RenderTargetIdentifier(targets.ids.a);
    targetPixelWidth_ = region.pixelWidth;
    targetPixelHeight_ = region.pixelHeight;
    viewport_[0] = 0;
    viewport_[1] = 0;
    viewport_[2] = static_cast<float>(region.pixelWidth);
    viewport_[3] = static_cast<float>(region.pixelHeight);
    visibleArea_[0] = 0;
    visibleArea_[1] = 0;
    visibleArea_[2] = stageExtentX_;
    visibleArea_[3] = stageExtentY_;
    pixelScaleX_ = region.targetPixelScaleX;
    pixelScaleY_ = region.targetPixelScaleY;
    offscreenScaleX_ *= std::max(0.0001f, std::fabs(region.contentMatrix[0]));
    offscreenScaleY_ *= std::max(0.0001f, std::fabs(region.contentMatrix[5]));
    commands->SetRenderTarget(target_);
    SetTargetViewport(commands, viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    const float clear[4] = {0, 0, 0, 0};
    commands->ClearRenderTarget(7, clear, 0, 1.0f);
    return targets;
}

void Avm1SwfRenderer::LeaveFilterLevel(Gfx::CommandBuffer* commands, const FilterTargets& targets,
                                       const TargetState& saved) {
    RestoreTargetState(saved);
    filterDepth_ = std::max(0, filterDepth_ - 1);
    if (targets.c) commands->ReleaseTemporaryRT(targets.ids.c);
    if (targets.b) commands->ReleaseTemporaryRT(targets.ids.b);
    commands->ReleaseTemporaryRT(targets.ids.a);
}

void Avm1SwfRenderer::BindFilterSource(Gfx::CommandBuffer* commands, int32_t id, const FilterRegion& region) {
    commands->SetGlobalTexture(Avm1SwfRendererFilters::Id("_MainTex"), Gfx::RenderTargetIdentifier(id));
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_SourceTexelSize"), 1.0f / region.pixelWidth,
                              1.0f / region.pixelHeight, static_cast<float>(region.pixelWidth),
                              static_cast<float>(region.pixelHeight));
}

void Avm1SwfRenderer::DrawFilterPass(Gfx::CommandBuffer* commands, int32_t id, const FilterRegion& region,
                                     int32_t shaderPass) {
    commands->SetRenderTarget(Gfx::RenderTargetIdentifier(id));
    SetTargetViewport(commands, 0, 0, static_cast<float>(region.pixelWidth), static_cast<float>(region.pixelHeight));
    commands->DrawMesh(unitQuad_, region.targetQuadMatrix, filterMaterial_, 0, shaderPass, nullptr);
    ++drawCalls_;
    ++filterPasses_;
}

int32_t Avm1SwfRenderer::RenderBlurFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                          const FilterRegion& region, int32_t passes, float sizeX, float sizeY) {
    int32_t source = input;
    for (int32_t i = 0; i < passes; ++i) {
        for (int axis = 0; axis < 2; ++axis) {
            const float size = axis == 0 ? sizeX : sizeY;
            if (!(size > 1)) continue;
            const int32_t destination = Avm1SwfRendererFilters::PickAwayFromSource(ids.a, ids.b, ids.c, source, input);
            BindFilterSource(commands, source, region);
            commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_BlurDirection"), axis == 0 ? 1.0f : 0.0f,
                                      axis == 0 ? 0.0f : 1.0f, 0, 0);
            commands->SetGlobalFloat(Avm1SwfRendererFilters::Id("_BlurSize"), std::min(255.0f, size));
            DrawFilterPass(commands, destination, region, Avm1SwfRendererFilters::kBlurPass);
            source = destination;
        }
    }
    return source;
}

int32_t Avm1SwfRenderer::RenderColorMatrixFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                                 const FilterRegion& region, const Tags::SwfFilter& filter) {
    if (filter.Values.size() < 20) {
        WarnOnce("color-matrix-payload", "ColorMatrixFilter has fewer than 20 coefficients and was left unchanged.");
        return input;
    }
    const int32_t destination = Avm1SwfRendererFilters::PickAwayFromInput(ids.a, ids.b, ids.c, input);
    float c[20];
    for (int i = 0; i < 20; ++i) c[i] = Avm1SwfRendererFilters::Finite(filter.Values[static_cast<size_t>(i)]);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrix0"), c[0], c[1], c[2], c[3]);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrix1"), c[5], c[6], c[7], c[8]);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrix2"), c[10], c[11], c[12], c[13]);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrix3"), c[15], c[16], c[17], c[18]);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrixOffset"), c[4] / 255, c[9] / 255, c[14] / 255,
                              c[19] / 255);
    BindFilterSource(commands, input, region);
    DrawFilterPass(commands, destination, region, Avm1SwfRendererFilters::kColorMatrixPass);
    return destination;
}

int32_t Avm1SwfRenderer::ApplyColorTransformStep(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                                 const FilterRegion& region, const Types::ColorTransform& cx) {
    const int32_t destination = Avm1SwfRendererFilters::PickAwayFromInput(ids.a, ids.b, ids.c, input);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrix0"), cx.redMultiplier, 0, 0, 0);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrix1"), 0, cx.greenMultiplier, 0, 0);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrix2"), 0, 0, cx.blueMultiplier, 0);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrix3"), 0, 0, 0, cx.alphaMultiplier);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ColorMatrixOffset"), cx.redOffset, cx.greenOffset,
                              cx.blueOffset, cx.alphaOffset);
    commands->SetGlobalFloat(Avm1SwfRendererFilters::Id("_ColorMatrixKeepClear"), 1);
    BindFilterSource(commands, input, region);
    DrawFilterPass(commands, destination, region, Avm1SwfRendererFilters::kColorMatrixPass);
    commands->SetGlobalFloat(Avm1SwfRendererFilters::Id("_ColorMatrixKeepClear"), 0);
    return destination;
}

int32_t Avm1SwfRenderer::RenderShadowOrGlowFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                                  const FilterRegion& region, const Tags::SwfFilter& filter,
                                                  float sizeX, float sizeY, float scaleY, int32_t passes) {
    const int32_t blurred = RenderBlurFilter(commands, input, ids, region, passes, sizeX, sizeY);
    const int32_t destination = Avm1SwfRendererFilters::PickAwayFromSource(ids.a, ids.b, ids.c, blurred, input);
    BindFilterSource(commands, input, region);
    commands->SetGlobalTexture(Avm1SwfRendererFilters::Id("_AuxTex"), Gfx::RenderTargetIdentifier(blurred));
    const Types::Color32 c = filter.Color;
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_EffectColor"), c.r / 255.0f, c.g / 255.0f, c.b / 255.0f,
                              c.a / 255.0f);
    commands->SetGlobalFloat(Avm1SwfRendererFilters::Id("_EffectStrength"),
                             std::max(0.0f, Avm1SwfRendererFilters::Finite(filter.Strength)));
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_FilterFlags"), filter.Inner ? 1.0f : 0.0f,
                              filter.Knockout ? 1.0f : 0.0f, filter.CompositeSource ? 1.0f : 0.0f, 0);
    float ox = 0, oy = 0;
    if (filter.Type == Tags::SwfFilterType::DropShadow) {
        const double d = static_cast<double>(Avm1SwfRendererFilters::Finite(filter.Distance)) *
                         Avm1SwfRendererFilters::Finite(scaleY);
        const double angle = Avm1SwfRendererFilters::Finite(filter.Angle);
        const float dx = Avm1SwfRendererFilters::RoundOffset(std::cos(angle) * d * region.pixelScaleX);
        const float dy = Avm1SwfRendererFilters::RoundOffset(std::sin(angle) * d * region.pixelScaleY);
        ox = -dx / static_cast<float>(std::max(1, region.pixelWidth));
        oy = dy / static_cast<float>(std::max(1, region.pixelHeight));
    }
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_EffectOffset"), ox, oy, 0, 0);
    DrawFilterPass(commands, destination, region, Avm1SwfRendererFilters::kGlowPass);
    return destination;
}

int32_t Avm1SwfRenderer::RenderBevelFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                           const FilterRegion& region, const Tags::SwfFilter& filter, float sizeX,
                                           float sizeY, float scaleY, int32_t passes, bool gradient) {
    std::shared_ptr<Gfx::Texture2D> ramp;
    if (gradient) {
        ramp = GetGradientRampTexture(filter);
        if (!ramp) return input;
    }
    const int32_t blurred = RenderBlurFilter(commands, input, ids, region, passes, sizeX, sizeY);
    const int32_t destination = Avm1SwfRendererFilters::PickAwayFromSource(ids.a, ids.b, ids.c, blurred, input);
    const double d =
        static_cast<double>(Avm1SwfRendererFilters::Finite(filter.Distance)) * Avm1SwfRendererFilters::Finite(scaleY);
    const double angle = Avm1SwfRendererFilters::Finite(filter.Angle);
    const float dx = Avm1SwfRendererFilters::RoundOffset(std::cos(angle) * d * region.pixelScaleX);
    const float dy = Avm1SwfRendererFilters::RoundOffset(std::sin(angle) * d * region.pixelScaleY);
    BindFilterSource(commands, input, region);
    commands->SetGlobalTexture(Avm1SwfRendererFilters::Id("_AuxTex"), Gfx::RenderTargetIdentifier(blurred));
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_EffectOffset"),
                              dx / static_cast<float>(std::max(1, region.pixelWidth)),
                              -dy / static_cast<float>(std::max(1, region.pixelHeight)), 0, 0);
    commands->SetGlobalFloat(Avm1SwfRendererFilters::Id("_EffectStrength"),
                             std::max(0.0f, Avm1SwfRendererFilters::Finite(filter.Strength)));
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_FilterFlags"), filter.Inner ? 1.0f : 0.0f,
                              filter.Knockout ? 1.0f : 0.0f, filter.CompositeSource ? 1.0f : 0.0f,
                              filter.OnTop ? 1.0f : 0.0f);
    // The record holds the shadow colour first, as the tag does.
    const Types::Color32 h = filter.HighlightColor;
    const Types::Color32 s = filter.Color;
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_HighlightColor"), h.r / 255.0f, h.g / 255.0f, h.b / 255.0f,
                              h.a / 255.0f);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_ShadowColor"), s.r / 255.0f, s.g / 255.0f, s.b / 255.0f,
                              s.a / 255.0f);
    if (gradient) {
        commands->SetGlobalTexture(Avm1SwfRendererFilters::Id("_RampTex"),
                                   Gfx::RenderTargetIdentifier(static_cast<Gfx::Texture*>(ramp.get())));
    }
    DrawFilterPass(commands, destination, region,
                   gradient ? Avm1SwfRendererFilters::kGradientBevelPass : Avm1SwfRendererFilters::kBevelPass);
    return destination;
}

int32_t Avm1SwfRenderer::RenderConvolutionFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                                 const FilterRegion& region, const Tags::SwfFilter& filter) {
    // Each side is limited on its own and the product taken in 64 bits: a
    // 32-bit product of two large sides can wrap to a small count and pass.
    const int64_t w = filter.MatrixX;
    const int64_t h = filter.MatrixY;
    const int64_t n = w * h;
    if (w < 1 || h < 1 || w > 1024 || h > 1024 || n > 1024 || static_cast<int64_t>(filter.Values.size()) < n) {
        WarnOnce(
            "convolution-payload",
            "ConvolutionFilter requires a valid non-empty kernel of at most 1024 cells; this malformed filter was left "
            "unchanged.");
        return input;
    }
    std::string key(reinterpret_cast<const char*>(filter.Values.data()), static_cast<size_t>(n) * sizeof(float));
    key += std::to_string(w) + "x" + std::to_string(h);
    std::shared_ptr<Gfx::Texture2D> texture;
    auto known = kernelTextures_.find(key);
    if (known != kernelTextures_.end()) {
        texture = known->second;
    } else {
        // The cache is bounded: past 256 kernels it starts again.
        if (kernelTextures_.size() >= 256) kernelTextures_.clear();
        std::vector<float> weights(static_cast<size_t>(n));
        for (size_t i = 0; i < weights.size(); ++i) weights[i] = Avm1SwfRendererFilters::Finite(filter.Values[i]);
        // One float channel; the matrix's first row is the texture's row 0.
        texture = std::make_shared<Gfx::Texture2D>(static_cast<int32_t>(w), static_cast<int32_t>(h), 4, false, true);
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        texture->LoadRawTextureData(weights.data(), weights.size() * sizeof(float));
        texture->Apply(false, false);
        kernelTextures_.emplace(key, texture);
    }
    const int32_t destination = Avm1SwfRendererFilters::PickAwayFromInput(ids.a, ids.b, ids.c, input);
    commands->SetGlobalTexture(Avm1SwfRendererFilters::Id("_KernelTex"),
                               Gfx::RenderTargetIdentifier(static_cast<Gfx::Texture*>(texture.get())));
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_KernelInfo"), static_cast<float>(w), static_cast<float>(h),
                              static_cast<float>(n), 0);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_KernelDivisorBias"),
                              Avm1SwfRendererFilters::Finite(filter.Divisor),
                              Avm1SwfRendererFilters::Finite(filter.Bias) / 255.0f, 0, 0);
    const Types::Color32 d = filter.DefaultColor;
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_KernelDefaultColor"), d.r / 255.0f, d.g / 255.0f,
                              d.b / 255.0f, d.a / 255.0f);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_KernelFlags"), filter.Clamp ? 1.0f : 0.0f,
                              filter.PreserveAlpha ? 1.0f : 0.0f, 0, 0);
    BindFilterSource(commands, input, region);
    DrawFilterPass(commands, destination, region, Avm1SwfRendererFilters::kConvolutionPass);
    return destination;
}

int32_t Avm1SwfRenderer::RenderDisplacementMapFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                                     const FilterRegion& region, const Tags::SwfFilter& filter,
                                                     float scaleX, float scaleY) {
    // Without a usable map the filter does nothing, silently.
    Display::SwfBitmapSurface* surface = filter.MapBitmap.get();
    if (surface == nullptr || surface->disposed || surface->emptyPlaceholder) return input;
    std::shared_ptr<Gfx::Texture> map = surface->GetSamplingTexture();
    if (!map) return input;
    const int32_t mapWidth = Display::LogicalTextureWidth(map.get());
    const int32_t mapHeight = Display::LogicalTextureHeight(map.get());
    if (mapWidth <= 0 || mapHeight <= 0) return input;
    const int32_t destination = Avm1SwfRendererFilters::PickAwayFromInput(ids.a, ids.b, ids.c, input);
    BindFilterSource(commands, input, region);
    commands->SetGlobalTexture(Avm1SwfRendererFilters::Id("_DisplacementMapTex"),
                               Gfx::RenderTargetIdentifier(map, 0, -1, 0));
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_DisplacementMapInfo"), static_cast<float>(mapWidth),
                              static_cast<float>(mapHeight), static_cast<float>(filter.MapPointX),
                              static_cast<float>(filter.MapPointY));
    const float fx = std::max(0.0001f, Avm1SwfRendererFilters::Finite(scaleX));
    const float fy = std::max(0.0001f, Avm1SwfRendererFilters::Finite(scaleY));
    const float w = std::max(0.0001f, Avm1SwfRendererFilters::Finite(region.localWidth));
    const float h = std::max(0.0001f, Avm1SwfRendererFilters::Finite(region.localHeight));
    // Map steps to texture units of the region; the image's own pixels address the map.
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_DisplacementScale"),
                              Avm1SwfRendererFilters::Finite(filter.ScaleX) * fx / (256.0f * w),
                              Avm1SwfRendererFilters::Finite(filter.ScaleY) * fy / (256.0f * h), w / fx, h / fy);
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_DisplacementComponents"),
                              static_cast<float>(filter.ComponentX), static_cast<float>(filter.ComponentY), 0, 0);
    commands->SetGlobalFloat(Avm1SwfRendererFilters::Id("_DisplacementMode"), static_cast<float>(filter.MapMode));
    const Types::Color32 c = filter.Color;
    commands->SetGlobalVector(Avm1SwfRendererFilters::Id("_DisplacementColor"), c.r / 255.0f, c.g / 255.0f,
                              c.b / 255.0f, c.a / 255.0f);
    DrawFilterPass(commands, destination, region, Avm1SwfRendererFilters::kDisplacementMapPass);
    return destination;
}

int32_t Avm1SwfRenderer::RunFilterList(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                       const FilterRegion& region,
                                       const std::vector<std::shared_ptr<Tags::SwfFilter>>& filters, float scaleX,
                                       float scaleY) {
    int32_t current = input;
    for (const std::shared_ptr<Tags::SwfFilter>& entry : filters) {
        const Tags::SwfFilter* f = entry.get();
        if (!IsEffectiveFilter(f)) continue;
        const float px = Avm1SwfRendererFilters::Finite(std::max(0.0f, region.pixelScaleX * scaleX));
        const float py = Avm1SwfRendererFilters::Finite(std::max(0.0f, region.pixelScaleY * scaleY));
        const float sizeX = std::max(0.0f, (std::max(0.0f, Avm1SwfRendererFilters::Finite(f->BlurX)) - 1) * px + 1);
        const float sizeY = std::max(0.0f, (std::max(0.0f, Avm1SwfRendererFilters::Finite(f->BlurY)) - 1) * py + 1);
        const int32_t quality = std::clamp(f->Passes, 0, 31);
        const int id = static_cast<int>(f->Type);
        switch (id) {
        case 0:
        case 2:
            current = RenderShadowOrGlowFilter(commands, current, ids, region, *f, sizeX, sizeY, scaleY, quality);
            break;
        case 1: current = RenderBlurFilter(commands, current, ids, region, quality, sizeX, sizeY); break;
        case 3:
        case 7:
            current = RenderBevelFilter(commands, current, ids, region, *f, sizeX, sizeY, scaleY, quality, id == 7);
            break;
        case 4:
            current = RenderGradientGlowFilter(commands, current, ids, region, *f, sizeX, sizeY, scaleY, quality);
            break;
        case 5: current = RenderConvolutionFilter(commands, current, ids, region, *f); break;
        case 6: current = RenderColorMatrixFilter(commands, current, ids, region, *f); break;
        case 8: current = RenderDisplacementMapFilter(commands, current, ids, region, *f, scaleX, scaleY); break;
        default:
            WarnOnce("unknown-" + std::to_string(id),
                     "Unsupported FILTERLIST id " + std::to_string(id) + " was left unchanged.");
            break;
        }
    }
    return current;
}

bool Avm1SwfRenderer::DrawWithFilters(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                                      const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx) {
    if (object == nullptr || !HasEffectiveFilters(object->filters)) return false;
    Core::SwfPerfScope scope(Core::SwfPerfCategory::FilterRender);
    if (!filterMaterial_ || !hasExplicitTarget_) {
        object->renderFlag = 0;
        WarnOnce("missing-target-context",
                 "A filtered object was rendered without an explicit parent target; the object is drawn unfiltered so "
                 "the target cannot be corrupted.");
        return false;
    }
    const Gfx::Matrix4x4 m = SnapToPixels(object, matrix);
    boundsSet_.clear();
    RenderRect bounds;
    // renderFlag: the object is shown from a filtered image (the script's cacheAsBitmap reads it).
    object->renderFlag = 0;
    if (!ComputeRenderBounds(object, bounds, true, false, m)) return true;
    // An image too large for a bitmap is not filtered: the caller draws the object plain.
    if (!BitmapSizeAllowed(object, bounds)) return false;
    const float right = std::min(bounds.x + bounds.width, visibleArea_[0] + visibleArea_[2]);
    const float bottom = std::min(bounds.y + bounds.height, visibleArea_[1] + visibleArea_[3]);
    if (!(right > std::max(bounds.x, visibleArea_[0])) || !(bottom > std::max(bounds.y, visibleArea_[1]))) return true;
    object->renderFlag = 1;
    const uint8_t own = object == drawRoot_ ? 0 : object->blendMode;
    const uint8_t blend = own >= 2 ? own : inheritedBlend_;
    // The colour transform applies to the filtered image. Unless the image is
    // blended through a copy of the destination, it is applied as the image is
    // put back, and the cache keeps the image without it: a change of colour
    // alone then runs no filter again.
    const bool colourAtComposite = DestinationBlendKind(blend) < 0;
    FilterRegion region;
    std::shared_ptr<FilterOutputEntry> entry;
    uint64_t signature = 0;
    if (inFrame_) {
        // The object's own position is not part of the signature: a moved
        // object is re-placed from its cached image.
        if (colourAtComposite) {
            signatureColourLeftOut_ = object;
            signature = ComputeContentSignature(object, false, m, Types::ColorTransform());
            signatureColourLeftOut_ = nullptr;
            // Images with and without the colour transform never match.
            signature ^= 0x9E3779B97F4A7C15ull;
        } else {
            signature = ComputeContentSignature(object, false, m, cx);
        }
        if (!volatileContent_) {
            auto found = filterOutputs_.find(object);
            if (found != filterOutputs_.end() && found->second->valid && found->second->signature == signature) {
                found->second->lastUsed = frameStamp_;
                DrawFilterOutput(commands, *found->second, m, object, level, cx);
                return true;
            }
            if (LayoutRegion(region, false, bounds))
                entry = AcquireFilterOutputEntry(object, region.pixelWidth, region.pixelHeight);
        }
    }
    if (!entry && !LayoutRegion(region, true, bounds)) {
        object->renderFlag = 0;
        return true;
    }
    float scaleX = 1, scaleY = 1;
    FilterScale(object, m, scaleX, scaleY);
    const TargetState saved = SaveTargetState();
    const uint8_t savedBlend = inheritedBlend_;
    const FilterTargets targets = EnterFilterLevel(commands, region, true, true);
    struct Leave {
        Avm1SwfRenderer* self;
        Gfx::CommandBuffer* commands;
        const FilterTargets& targets;
        const TargetState& saved;
        uint8_t blend;
        bool done = false;
        ~Leave() {
            self->inheritedBlend_ = blend;
            if (!done) self->LeaveFilterLevel(commands, targets, saved);
        }
    } leave{this, commands, targets, saved, savedBlend};
    // The object's own blend mode applies when the image is put back.
    inheritedBlend_ = 0;
    DrawObjectContent(commands, object, 0, SwfStencilPass::Content, true, region.contentMatrix * m,
                      Types::ColorTransform(), true);
    int32_t result = RunFilterList(commands, targets.ids.a, targets.ids, region, object->filters, scaleX, scaleY);
    const bool identity = cx.redMultiplier == 1 && cx.greenMultiplier == 1 && cx.blueMultiplier == 1 &&
                          cx.alphaMultiplier == 1 && cx.redOffset == 0 && cx.greenOffset == 0 && cx.blueOffset == 0 &&
                          cx.alphaOffset == 0;
    if (!identity && !colourAtComposite) result = ApplyColorTransformStep(commands, result, targets.ids, region, cx);
    if (entry) {
        commands->Blit(Gfx::RenderTargetIdentifier(result),
                       Gfx::RenderTargetIdentifier(static_cast<Gfx::Texture*>(entry->texture.get())));
        entry->signature = signature;
        entry->valid = true;
        entry->lastUsed = frameStamp_;
        entry->quadMatrix = region.quadMatrix;
        entry->translation[0] = m[12];
        entry->translation[1] = m[13];
    }
    RestoreTargetState(saved);
    const int32_t kind = DestinationBlendKind(blend);
    if (kind >= 0) {
        // Modes that need the destination's colour blend through a copy of it.
        DrawWithDestinationBlend(commands, Gfx::RenderTargetIdentifier(result), region.quadMatrix, kind, level,
                                 1.0f / region.pixelWidth, 1.0f / region.pixelHeight,
                                 static_cast<float>(region.pixelWidth), static_cast<float>(region.pixelHeight));
        leave.done = true;
        LeaveFilterLevel(commands, targets, saved);
        return true;
    }
    commands->SetRenderTarget(target_);
    SetTargetViewport(commands, viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    BindFilterSource(commands, result, region);
    if (auto material = GetCompositeMaterial(blend == 2 ? 0 : blend, level)) {
        commands->DrawMesh(unitQuad_, region.quadMatrix, material, 0, kFilterCompositePass, CompositeColour(cx));
        ++drawCalls_;
    }
    leave.done = true;
    LeaveFilterLevel(commands, targets, saved);
    return true;
}

}  // namespace Veltrane::Rendering
