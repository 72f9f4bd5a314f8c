// Motion history and interpolated drawing state; scale-9 grid mapping.
#include <cmath>
#include <vector>

#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/Scale9Mapping.h"

namespace Veltrane::Display {

namespace MotionDetail {

// Which states a query draws between.
struct StatePick {
    bool interpolate = false;  // false: |result| is the answer
    int from = 0;              // 0 older, 1 recorded, 2 current
    int to = 0;
    int result = 2;
};

constexpr int kOlder = 0;
constexpr int kRecorded = 1;
constexpr int kCurrent = 2;

StatePick PickStates(bool has3D, std::uint64_t stamp, std::uint64_t previousStamp, std::uint64_t placementStamp) {
    StatePick pick;
    if (has3D) return pick;
    const std::uint64_t frame = DisplayList::frameStamp;
    const std::uint64_t previousFrame = DisplayList::previousFrameStamp;
    if (stamp == frame) {
        // Changed again during the current frame: draw between the states of the
        // two frames before, or hold the end of the previous frame.
        if (previousStamp == previousFrame && placementStamp != previousFrame) {
            pick.interpolate = true;
            pick.from = kOlder;
            pick.to = kRecorded;
        } else {
            pick.result = kRecorded;
        }
        return pick;
    }
    if (stamp == previousFrame && placementStamp != previousFrame) {
        pick.interpolate = true;
        pick.from = kRecorded;
        pick.to = kCurrent;
    }
    return pick;
}

float Fraction() {
    const float t = DisplayList::interpolationFraction;
    if (!(t > 0.0f)) return 0.0f;  // also NaN
    return t > 1.0f ? 1.0f : t;
}

double LengthSquared(double x, double y) { return x * x + y * y; }

// Pointer position at the first look in the current movie frame and in the
// frame before, for the pointer displacement between frames.
struct PointerFrames {
    std::uint64_t stamp = 0;
    float x = 0.0f;
    float y = 0.0f;
    float lastX = 0.0f;
    float lastY = 0.0f;
};
PointerFrames pointerFrames;

Vector2 PointerDisplacementSinceLastFrame() {
    PointerFrames& f = pointerFrames;
    if (f.stamp != DisplayList::frameStamp) {
        const bool first = f.stamp == 0;
        f.lastX = first ? DisplayList::pointerX : f.x;
        f.lastY = first ? DisplayList::pointerY : f.y;
        f.x = DisplayList::pointerX;
        f.y = DisplayList::pointerY;
        f.stamp = DisplayList::frameStamp;
    }
    return Vector2{std::fabs(DisplayList::pointerX - f.lastX), std::fabs(DisplayList::pointerY - f.lastY)};
}

// Adds the scroll offset of |o| (interpolated when it has a history) to the
// translation of |m|.
void ApplyInterpolatedScroll(DisplayObject* o, Matrix2D& m) {
    if (!o->hasScrollRect) return;
    Rect r = o->scrollRect;
    if (o->scrollHistory) {
        if (const std::optional<Rect> interpolated = o->GetInterpolatedScrollRect()) r = *interpolated;
    }
    const float sx = -20.0f * r.x;
    const float sy = -20.0f * r.y;
    m.tx += m.a * sx + m.c * sy;
    m.ty += m.b * sx + m.d * sy;
}

bool WantsInterpolatedLocal(const DisplayObject* o) {
    return o->historyStamp >= DisplayList::previousFrameStamp && o->placementStamp != DisplayList::frameStamp;
}

// The interpolated local matrix of |o| with the pointer-follow correction,
// given its parent's interpolated concatenated matrix.
Matrix2D InterpolatedLocal(DisplayObject* o, const Matrix2D& parentConcatenated) {
    if (DisplayList::pointerMoved && o->placementStamp != DisplayList::frameStamp &&
        o->followCheckedStamp != DisplayList::previousFrameStamp)
        o->UpdatePointerFollow();
    Matrix2D m = WantsInterpolatedLocal(o) ? o->GetInterpolatedMatrix() : o->matrix;
    if (o->followCountX <= 2 && o->followCountY <= 2) return m;
    // Dragged along with the pointer: draw at the live pointer plus the offset
    // kept so far, hiding a frame of latency.
    Vector2 s = parentConcatenated.TransformPoint(Vector2{m.tx, m.ty});
    if (o->followCountX > 2) s.x = DisplayList::pointerX + o->followOffsetX;
    if (o->followCountY > 2) s.y = DisplayList::pointerY + o->followOffsetY;
    const Vector2 local = parentConcatenated.Invert().TransformPoint(s);
    m.tx = local.x;
    m.ty = local.y;
    return m;
}

// Interpolated concatenated matrix while drawing, from the root down: deep
// trees cost no native stack.
Matrix2D InterpolatedConcatenated(DisplayObject* o) {
    thread_local std::vector<DisplayObject*> chain;
    const std::size_t base = chain.size();
    for (DisplayObject* node = o; node != nullptr; node = node->parent) chain.push_back(node);
    Matrix2D m = Matrix2D::Identity();
    bool first = true;
    for (std::size_t i = chain.size(); i-- > base;) {
        DisplayObject* node = chain[i];
        const Matrix2D& parentMatrix = first ? Matrix2D::Identity() : m;
        const Matrix2D local = (WantsInterpolatedLocal(node) || node->followingPointer)
                                   ? InterpolatedLocal(node, parentMatrix)
                                   : node->matrix;
        m = first ? local : Matrix2D::Concat(m, local);
        first = false;
        ApplyInterpolatedScroll(node, m);
    }
    chain.resize(base);
    return m;
}

}  // namespace MotionDetail

void DisplayObject::RecordMatrixHistory(const Matrix2D& oldMatrix) {
    // A second change in the same frame keeps the end state of the previous frame.
    if (historyStamp == DisplayList::frameStamp) return;
    previousHistoryStamp = historyStamp;
    olderMatrix = previousMatrix;
    previousMatrix = oldMatrix;
    historyStamp = DisplayList::frameStamp;
    DisplayList::movedThisFrame = 1;
}

void DisplayObject::RecordColorHistory(const ColorTransform& oldColorTransform) {
    if (!colorHistory) {
        colorHistory = std::make_unique<ColorHistory>();
        colorHistory->recorded = ColorTransform{0, 0, 0, 0, 0, 0, 0, 0};
        colorHistory->older = colorHistory->recorded;
    }
    ColorHistory& h = *colorHistory;
    if (h.stamp == DisplayList::frameStamp) return;
    h.previousStamp = h.stamp;
    h.older = h.recorded;
    h.recorded = oldColorTransform;
    h.stamp = DisplayList::frameStamp;
    DisplayList::movedThisFrame = 1;
}

void DisplayObject::RecordScrollHistory(Vector2 oldScrollPosition) {
    if (!scrollHistory) scrollHistory = std::make_unique<ScrollHistory>();
    ScrollHistory& h = *scrollHistory;
    if (h.stamp == DisplayList::frameStamp) return;
    h.previousStamp = h.stamp;
    h.olderX = h.x;
    h.olderY = h.y;
    h.x = oldScrollPosition.x;
    h.y = oldScrollPosition.y;
    h.stamp = DisplayList::frameStamp;
    DisplayList::movedThisFrame = 1;
}

Matrix2D DisplayObject::GetInterpolatedMatrix() {
    const MotionDetail::StatePick pick =
        MotionDetail::PickStates(matrix3D != nullptr, historyStamp, previousHistoryStamp, placementStamp);
    const Matrix2D* states[3] = {&olderMatrix, &previousMatrix, &matrix};
    if (!pick.interpolate) return *states[pick.result];
    const Matrix2D& f = *states[pick.from];
    const Matrix2D& t = *states[pick.to];

    bool polar = false;
    Vector2 pivot{0.0f, 0.0f};
    const bool sameLinear = f.a == t.a && f.b == t.b && f.c == t.c && f.d == t.d;
    if (!sameLinear) {
        // Polar when both columns turn by less than 60 degrees and neither
        // matrix flips orientation relative to the other.
        const double detF = static_cast<double>(f.a) * f.d - static_cast<double>(f.b) * f.c;
        const double detT = static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c;
        auto columnClose = [](double fx, double fy, double tx, double ty) {
            const double dot = fx * tx + fy * ty;
            return dot > 0.0 &&
                   dot * dot > 0.25 * MotionDetail::LengthSquared(fx, fy) * MotionDetail::LengthSquared(tx, ty);
        };
        polar = detF * detT > 0.0 && columnClose(f.a, f.b, t.a, t.b) && columnClose(f.c, f.d, t.c, t.d);
        if (!polar) {
            // The linear part jumps; move the bounds' centre in a straight line
            // when it travels less than the origin does.
            const TwipsRect b = GetLocalBounds();
            if (!b.IsEmpty()) {
                const Vector2 centre{static_cast<float>((static_cast<double>(b.xMin) + b.xMax) / 2.0),
                                     static_cast<float>((static_cast<double>(b.yMin) + b.yMax) / 2.0)};
                const Vector2 tc = t.TransformPoint(centre);
                const Vector2 fc = f.TransformPoint(centre);
                if (MotionDetail::LengthSquared(tc.x - fc.x, tc.y - fc.y) <
                    MotionDetail::LengthSquared(t.tx - f.tx, t.ty - f.ty))
                    pivot = centre;
            }
        }
    }

    const Vector2 fromPivot = f.TransformPoint(pivot);
    const Vector2 toPivot = t.TransformPoint(pivot);
    const float dx = toPivot.x - fromPivot.x;
    const float dy = toPivot.y - fromPivot.y;
    if (DisplayList::teleportDistanceSquared > 0.0f) {
        const Matrix2D p = parent != nullptr ? parent->GetRenderMatrix() : Matrix2D::Identity();
        const double sx = static_cast<double>(p.a) * dx + static_cast<double>(p.c) * dy;
        const double sy = static_cast<double>(p.b) * dx + static_cast<double>(p.d) * dy;
        if (MotionDetail::LengthSquared(sx, sy) > DisplayList::teleportDistanceSquared) return t;
    }
    ++DisplayList::interpolatedValueCount;
    const float k = MotionDetail::Fraction();

    Matrix2D r = t;
    if (polar) {
        auto blendColumn = [k](float fx, float fy, float tx, float ty, float& outX, float& outY) {
            double x = fx + (static_cast<double>(tx) - fx) * k;
            double y = fy + (static_cast<double>(ty) - fy) * k;
            const double length = std::sqrt(x * x + y * y);
            if (length > 1e-6) {
                const double fl = std::sqrt(MotionDetail::LengthSquared(fx, fy));
                const double tl = std::sqrt(MotionDetail::LengthSquared(tx, ty));
                const double wanted = fl + (tl - fl) * k;
                x *= wanted / length;
                y *= wanted / length;
            }
            outX = static_cast<float>(x);
            outY = static_cast<float>(y);
        };
        blendColumn(f.a, f.b, t.a, t.b, r.a, r.b);
        blendColumn(f.c, f.d, t.c, t.d, r.c, r.d);
    }
    // The pivot moves in a straight line.
    r.tx = fromPivot.x + dx * k - (r.a * pivot.x + r.c * pivot.y);
    r.ty = fromPivot.y + dy * k - (r.b * pivot.x + r.d * pivot.y);
    return r;
}

bool DisplayObject::UpdatePointerFollow() {
    followCheckedStamp = DisplayList::previousFrameStamp;
    const bool moved = historyStamp == DisplayList::previousFrameStamp;
    const Vector2 d = MotionDetail::PointerDisplacementSinceLastFrame();
    const bool counting = followCountX != 0 || followCountY != 0;
    constexpr float kPointerStep = 42.0f;  // twips
    constexpr float kOffsetSlack = 21.0f;  // twips
    if (matrix3D || (!counting && !moved) || (!counting && !(d.x > kPointerStep) && !(d.y > kPointerStep))) {
        followingPointer = 0;
        followCountX = 0;
        followCountY = 0;
        return moved || counting;
    }
    const Matrix2D& concatenated = GetConcatenatedMatrix();
    const float gx = concatenated.tx - DisplayList::pointerX;
    const float gy = concatenated.ty - DisplayList::pointerY;
    if (followingPointer) {
        auto track = [&](float g, float pointerStep, float& offset, std::uint8_t& count) {
            if (std::fabs(g - offset) > kOffsetSlack) {
                count = 0;
                offset = g;
            } else if (pointerStep > kPointerStep && count < 255) {
                ++count;
            }
        };
        track(gx, d.x, followOffsetX, followCountX);
        track(gy, d.y, followOffsetY, followCountY);
    } else {
        followCountX = 0;
        followCountY = 0;
        followOffsetX = gx;
        followOffsetY = gy;
    }
    const bool nowCounting = followCountX != 0 || followCountY != 0;
    followingPointer = (moved || nowCounting) ? 1 : 0;
    if (nowCounting) ++DisplayList::followingPointerCount;
    return followingPointer != 0;
}

Matrix2D DisplayObject::GetInterpolatedLocalMatrix() {
    const Matrix2D parentMatrix =
        parent != nullptr ? parent->GetInterpolatedConcatenatedMatrix() : Matrix2D::Identity();
    return MotionDetail::InterpolatedLocal(this, parentMatrix);
}

Matrix2D DisplayObject::GetInterpolatedConcatenatedMatrix() {
    if (DisplayList::interpolationFraction < 0.0f) return GetRenderMatrix();
    return MotionDetail::InterpolatedConcatenated(this);
}

std::optional<Rect> DisplayObject::GetInterpolatedScrollRect() {
    if (!hasScrollRect) return std::nullopt;
    Rect r = scrollRect;
    if (!scrollHistory || placementStamp == DisplayList::frameStamp) return r;
    const ScrollHistory& h = *scrollHistory;
    const MotionDetail::StatePick pick =
        MotionDetail::PickStates(matrix3D != nullptr, h.stamp, h.previousStamp, placementStamp);
    const Vector2 states[3] = {{h.olderX, h.olderY}, {h.x, h.y}, {scrollRect.x, scrollRect.y}};
    if (!pick.interpolate) {
        r.x = states[pick.result].x;
        r.y = states[pick.result].y;
        return r;
    }
    const Vector2 f = states[pick.from];
    const Vector2 t = states[pick.to];
    const float dx = t.x - f.x;
    const float dy = t.y - f.y;
    if (DisplayList::teleportDistanceSquared > 0.0f) {
        const Matrix2D& m = GetConcatenatedMatrix();
        const double sx = 20.0 * (static_cast<double>(m.a) * dx + static_cast<double>(m.c) * dy);
        const double sy = 20.0 * (static_cast<double>(m.b) * dx + static_cast<double>(m.d) * dy);
        if (MotionDetail::LengthSquared(sx, sy) > DisplayList::teleportDistanceSquared) {
            r.x = t.x;
            r.y = t.y;
            return r;
        }
    }
    ++DisplayList::interpolatedValueCount;
    const float k = MotionDetail::Fraction();
    r.x = f.x + dx * k;
    r.y = f.y + dy * k;
    return r;
}

ColorTransform DisplayObject::GetInterpolatedColorTransform() {
    if (!colorHistory || placementStamp == DisplayList::frameStamp) return colorTransform;
    const ColorHistory& h = *colorHistory;
    const MotionDetail::StatePick pick =
        MotionDetail::PickStates(matrix3D != nullptr, h.stamp, h.previousStamp, placementStamp);
    const ColorTransform* states[3] = {&h.older, &h.recorded, &colorTransform};
    if (!pick.interpolate) return *states[pick.result];
    const ColorTransform& f = *states[pick.from];
    const ColorTransform& t = *states[pick.to];
    const float fv[8] = {f.redMultiplier, f.greenMultiplier, f.blueMultiplier, f.alphaMultiplier,
                         f.redOffset,     f.greenOffset,     f.blueOffset,     f.alphaOffset};
    const float tv[8] = {t.redMultiplier, t.greenMultiplier, t.blueMultiplier, t.alphaMultiplier,
                         t.redOffset,     t.greenOffset,     t.blueOffset,     t.alphaOffset};
    // An offset jumping by more than half the range is a flash meant to happen
    // at once; multipliers (fades) always blend.
    for (int i = 4; i < 8; ++i) {
        if (std::fabs(tv[i] - fv[i]) > 0.5f) return t;
    }
    ++DisplayList::interpolatedValueCount;
    const float k = MotionDetail::Fraction();
    float v[8];
    for (int i = 0; i < 8; ++i) v[i] = fv[i] + (tv[i] - fv[i]) * k;
    return ColorTransform{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

bool DisplayObject::ComputeScale9Mapping(Scale9Mapping& mapping) {
    if (!hasScale9Grid) {
        mapping = Scale9Mapping{};
        return false;
    }
    return Scale9Mapping::TryCompute(scale9Grid, GetLocalBounds(), matrix, mapping);
}

}  // namespace Veltrane::Display
