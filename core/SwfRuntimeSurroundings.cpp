// The surroundings monitor: samples the bands around the stage every half
// second and decides, with hysteresis, whether the movie paints them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/SwfRuntime.h"
#include "display/BitmapObject.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "platform/Log.h"

namespace Veltrane::Core {

namespace {

constexpr float kInterval = 0.5f;
constexpr std::int32_t kMaxDepth = 64;
constexpr std::size_t kMaxCandidates = 4096;
constexpr float kMargin = 20.0f;

bool Valid(const Types::TwipsRect& r) { return r.xMax >= r.xMin && r.yMax >= r.yMin; }

bool Overlaps(const Types::TwipsRect& r, const Types::Rect& band) {
    return static_cast<float>(r.xMin)<band.x + band.width&& static_cast<float>(r.xMax)> band.x &&
           static_cast<float>(r.yMin)<band.y + band.height&& static_cast<float>(r.yMax)> band.y;
}

}  // namespace

bool SwfRuntime::SurroundingsTraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VELTRANE_SURROUNDINGS_TRACE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void SwfRuntime::CollectSurroundingsArt(Display::DisplayObject* object, std::int32_t depth, float alpha) {
    Surroundings& s = surroundings;
    if (object == nullptr || depth > kMaxDepth || object->visible == 0 || s.artObjects.size() > kMaxCandidates ||
        object->clipDepth > 0 || object->maskOwner != nullptr || object->mask != nullptr || object->hasScrollRect)
        return;
    alpha *= std::clamp(object->colorTransform.alphaMultiplier, 0.0f, 1.0f);
    if (alpha < 0.05f) return;
    if (Display::DisplayObjectContainer* container = object->AsContainer()) {
        // No clip layer yet: nothing lies under one (timeline depths may be 0 or negative).
        std::int32_t clipTop = std::numeric_limits<std::int32_t>::min();
        const std::vector<Display::DisplayObject*> children = container->children;
        for (Display::DisplayObject* child : children) {
            if (child == nullptr) continue;
            if (child->clipDepth > 0) {
                clipTop = std::max(clipTop, child->clipDepth);
                continue;
            }
            if (child->depth <= clipTop) continue;
            CollectSurroundingsArt(child, depth + 1, alpha);
        }
        return;
    }
    if (dynamic_cast<Display::ShapeObject*>(object) == nullptr &&
        dynamic_cast<Display::BitmapObject*>(object) == nullptr)
        return;
    const Types::TwipsRect bounds = object->GetStageBounds();
    if (!Valid(bounds)) return;
    const bool touches =
        std::any_of(s.bands.begin(), s.bands.end(), [&](const Types::Rect& band) { return Overlaps(bounds, band); });
    if (!touches) return;
    s.artObjects.push_back(object);
    s.artBounds.push_back(bounds);
    s.artAlpha.push_back(alpha);
}

SwfRuntime::SurroundingsVerdict SwfRuntime::MeasureSurroundingsCoverage() {
    Surroundings& s = surroundings;
    const Types::TwipsRect r = stage->frameRect;
    const Types::TwipsRect v = stage->GetVisibleRect();
    const float xMin = static_cast<float>(r.xMin), xMax = static_cast<float>(r.xMax);
    const float yMin = static_cast<float>(r.yMin), yMax = static_cast<float>(r.yMax);
    const float w = xMax - xMin, h = yMax - yMin;
    const float vxMin = static_cast<float>(v.xMin), vxMax = static_cast<float>(v.xMax);
    const float vyMin = static_cast<float>(v.yMin), vyMax = static_cast<float>(v.yMax);
    s.bands.clear();
    auto band = [&](float x0, float x1, float y0, float y1) {
        s.bands.push_back(Types::Rect{x0, y0, x1 - x0, y1 - y0});
    };
    if (xMin - vxMin > kMargin) band(std::min(vxMin, xMin - w), xMin, vyMin, vyMax);
    if (vxMax - xMax > kMargin) band(xMax, std::max(vxMax, xMax + w), vyMin, vyMax);
    if (yMin - vyMin > kMargin) band(xMin, xMax, std::min(vyMin, yMin - h), yMin);
    if (vyMax - yMax > kMargin) band(xMin, xMax, yMax, std::max(vyMax, yMax + h));
    if (s.bands.empty()) return SurroundingsVerdict::None;

    s.artObjects.clear();
    s.artBounds.clear();
    s.artAlpha.clear();
    CollectSurroundingsArt(stage, 0, 1.0f);
    s.backdropShare = 0.0f;
    s.artShare = 0.0f;
    if (s.artObjects.empty()) return SurroundingsVerdict::NotCovered;

    const float scale = std::max(0.001f, std::min(stage->viewScale.x, stage->viewScale.y));
    const float step = std::max(1.0f, 480.0f / scale);
    std::int64_t all = 0, backdrop = 0, art = 0;
    for (const Types::Rect& b : s.bands) {
        const int columns = std::clamp(static_cast<int>(std::ceil(b.width / step)), 2, 24);
        const int rows = std::clamp(static_cast<int>(std::ceil(b.height / step)), 2, 24);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const Types::Vector2 p{
                    b.x + (static_cast<float>(column) + 0.5f) * b.width / static_cast<float>(columns),
                    b.y + (static_cast<float>(row) + 0.5f) * b.height / static_cast<float>(rows)};
                ++all;
                for (std::size_t i = s.artObjects.size(); i-- > 0;) {
                    const Types::TwipsRect& a = s.artBounds[i];
                    if (!Valid(a) || p.x < static_cast<float>(a.xMin) || p.x > static_cast<float>(a.xMax) ||
                        p.y < static_cast<float>(a.yMin) || p.y > static_cast<float>(a.yMax))
                        continue;
                    if (!s.artObjects[i]->HitTestPoint(true, p)) continue;
                    const bool spans = static_cast<float>(a.xMin) <= b.x + kMargin &&
                                       static_cast<float>(a.xMax) >= b.x + b.width - kMargin &&
                                       static_cast<float>(a.yMin) <= b.y + kMargin &&
                                       static_cast<float>(a.yMax) >= b.y + b.height - kMargin;
                    if (spans && s.artAlpha[i] >= 0.95f) {
                        ++backdrop;
                        break;
                    }
                    if (!spans) {
                        ++art;
                        break;
                    }
                }
            }
        }
    }
    if (all > 0) {
        s.backdropShare = static_cast<float>(backdrop) / static_cast<float>(all);
        s.artShare = static_cast<float>(art) / static_cast<float>(all);
    }
    if (SurroundingsTraceEnabled()) {
        Types::TwipsRect reach = s.artBounds.front();
        for (const Types::TwipsRect& a : s.artBounds) {
            reach.xMin = std::min(reach.xMin, a.xMin);
            reach.xMax = std::max(reach.xMax, a.xMax);
            reach.yMin = std::min(reach.yMin, a.yMin);
            reach.yMax = std::max(reach.yMax, a.yMax);
        }
        auto px = [](std::int32_t twips) { return static_cast<long>(std::lround(twips / 20.0)); };
        Log::Info("[surroundings] art %d reaches x %ld..%ld y %ld..%ld stage %ld..%ld x %ld..%ld view %ld..%ld",
                  static_cast<int>(s.artObjects.size()), px(reach.xMin), px(reach.xMax), px(reach.yMin), px(reach.yMax),
                  px(r.xMin), px(r.xMax), px(r.yMin), px(r.yMax), px(v.xMin), px(v.xMax));
    }
    return static_cast<double>(backdrop) >= 0.97 * static_cast<double>(all) ? SurroundingsVerdict::Covered
                                                                            : SurroundingsVerdict::NotCovered;
}

void SwfRuntime::UpdateSurroundings(float dt) {
    if (stage == nullptr || stage->hostScaleActive == 0 || (stage->hostScaleMode != 0 && stage->hostScaleMode != 3))
        return;
    Surroundings& s = surroundings;
    const float tick = dt > 0.0f ? dt : 0.0f;
    s.clock += tick;
    s.evaluationTimer += tick;
    if (s.evaluationTimer < kInterval) return;
    const float e = s.evaluationTimer;
    s.evaluationTimer = 0.0f;
    const SurroundingsVerdict verdict = MeasureSurroundingsCoverage();
    if (SurroundingsTraceEnabled()) {
        const char* covered = verdict == SurroundingsVerdict::None      ? "-"
                              : verdict == SurroundingsVerdict::Covered ? "True"
                                                                        : "False";
        Log::Info(
            "[surroundings] %.1f s covered %s (%ld %%, game art %ld %%) paints %s streak %d damping %d share %.2f",
            s.clock, covered, std::lround(s.backdropShare * 100.0f), std::lround(s.artShare * 100.0f),
            paintsSurroundings ? "True" : "False", s.streak, s.damping, static_cast<double>(s.share));
    }
    if (verdict == SurroundingsVerdict::None) return;
    const bool covered = verdict == SurroundingsVerdict::Covered;
    const float c = covered ? 1.0f : 0.0f;
    const float weight = std::min(e, 1.0f);
    if (s.share >= 0.0f)
        s.share += weight / 20.0f * (c - s.share);
    else if (covered)
        s.share = 1.0f;
    if (covered == paintsSurroundings) {
        s.streak = 0;
        s.stableTime += weight;
        if (s.damping > 0 && s.stableTime >= 30.0f) {
            --s.damping;
            s.stableTime = 0.0f;
        }
        return;
    }
    ++s.streak;
    const std::int32_t needed =
        !s.decided
            ? 2
            : std::max(2, static_cast<std::int32_t>(std::ceil(std::pow(2.0, s.damping) / static_cast<double>(weight))));
    if (s.streak < needed || (covered && s.share < 0.9f)) return;
    paintsSurroundings = covered;
    if (s.decided) s.damping = std::min(s.damping + 1, 3);
    s.decided = true;
    s.streak = 0;
    s.stableTime = 0.0f;
    if (SurroundingsTraceEnabled()) Log::Info("[surroundings] %.1f s bars %s", s.clock, covered ? "off" : "on");
}

}  // namespace Veltrane::Core
