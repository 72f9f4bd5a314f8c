// Bounds, sizes, point conversion and hit tests of display objects.
//
// Display trees can be arbitrarily deep (scripts nest clips in loops), so the
// walks over subtrees and ancestor chains keep their state on the heap
// instead of recursing. Only the button search inside loaded movies
// recurses; it moves to larger stacks and finally stops at the headroom.
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/LargeStackRunner.h"
#include "base/StackGuard.h"
#include "display/ButtonObject.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Scale9Mapping.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"

namespace Veltrane::Display {

namespace BoundsDetail {

// The thread's hit-test pass: point caches are valid while their stamp equals
// the active stamp.
struct HitTestPassState {
    std::int32_t activeStamp = 0;
};
thread_local HitTestPassState hitTestPass;
// Stamps come from one process-wide counter: a pass a deep-stack helper opens
// for a script must never take a stamp that the script thread's caches hold.
std::atomic<std::uint32_t> hitTestPassCounter{0};

// Opens a pass when none is open and closes it on every way out.
class HitTestPassScope {
public:
    HitTestPassScope() {
        if (hitTestPass.activeStamp != 0) return;
        opened_ = true;
        // 0 marks no pass open: the counter skips it when it wraps.
        std::uint32_t stamp = hitTestPassCounter.fetch_add(1, std::memory_order_relaxed) + 1u;
        if (stamp == 0) stamp = hitTestPassCounter.fetch_add(1, std::memory_order_relaxed) + 1u;
        hitTestPass.activeStamp = static_cast<std::int32_t>(stamp);
    }
    ~HitTestPassScope() {
        if (opened_) hitTestPass.activeStamp = 0;
    }
    HitTestPassScope(const HitTestPassScope&) = delete;
    HitTestPassScope& operator=(const HitTestPassScope&) = delete;

private:
    bool opened_ = false;
};

Vector2 ScrollOffset(const DisplayObject* o) { return Vector2{20.0f * o->scrollRect.x, 20.0f * o->scrollRect.y}; }

// Clip layers among |children|; the clip rule only needs to visit them.
void CollectClipLayers(const std::vector<DisplayObject*>& children, std::vector<std::size_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i] != nullptr && children[i]->IsClipLayer()) out.push_back(i);
    }
}

// Whether an earlier clip layer whose range covers child |index| rejects p.
// |clipLayers| may be null, then every earlier child is examined.
bool IsClippedAway(const std::vector<DisplayObject*>& children, std::size_t index,
                   const std::vector<std::size_t>* clipLayers, Vector2 p) {
    DisplayObject* child = children[index];
    auto rejects = [&](DisplayObject* layer) {
        return layer != nullptr && layer->depth < child->depth && child->depth <= layer->clipDepth &&
               layer->HasLeafContent() && !layer->HitTestMask(true, p);
    };
    if (clipLayers != nullptr) {
        for (std::size_t i : *clipLayers) {
            if (i >= index) break;
            if (rejects(children[i])) return true;
        }
        return false;
    }
    for (std::size_t i = 0; i < index; ++i) {
        if (rejects(children[i])) return true;
    }
    return false;
}

bool MaskAccepts(DisplayObject* o, Vector2 p) {
    return o->mask == nullptr || o->mask == o || o->mask->HitTestMask(true, p);
}

// Containers whose content, pointer and mask tests are the container's own:
// the walks below descend into them instead of calling them. Buttons test
// their hit state instead.
bool WalkedAsContainer(DisplayObject* o) { return o->AsContainer() != nullptr && o->AsButton() == nullptr; }

// Pixel rounding of GlobalToLocalSnapped.
double RoundHalfAway(double v) { return std::round(v); }

bool IsTextField(DisplayObject* o) { return std::strcmp(o->GetClassName(), "TextFieldObject") == 0; }

// Floor(v + 0.5) into the bounds range.
std::int32_t RoundBoundsValue(float v) { return TwipsRect::SaturateToInt32(std::floor(static_cast<double>(v) + 0.5)); }

// Continues a recursive search on a fresh large stack when this one runs
// out (the caller waits). The pass is opened first so the helper shares its
// stamp and point caches instead of starting passes of its own. False when
// no deeper stack is available.
template <typename Job>
bool ContinueOnLargerStack(Job&& job) {
    if (!Core::LargeStackRunner::CanRunDeeper()) return false;
    HitTestPassScope pass;
    const std::int32_t stamp = hitTestPass.activeStamp;
    Core::LargeStackRunner::RunDeeper([&job, stamp] {
        const std::int32_t saved = hitTestPass.activeStamp;
        hitTestPass.activeStamp = stamp;
        try {
            job();
        } catch (...) {
            hitTestPass.activeStamp = saved;
            throw;
        }
        hitTestPass.activeStamp = saved;
    });
    return true;
}

}  // namespace BoundsDetail

// --- Bounds ---

TwipsRect DisplayObject::ComputeBoundsInSpace(DisplayObject* object, const Matrix2D& space, bool edges) {
    if (object == nullptr) return TwipsRect::Empty;
    // One frame per open container; each keeps its own running union so the
    // result is the same as a recursive walk's.
    struct Frame {
        Matrix2D space;
        TwipsRect bounds;
        DisplayObjectContainer* container;  // null: a button's single state
        DisplayObject* state;
        std::size_t next;
    };
    std::vector<Frame> stack;

    // Leaves and scroll-rectangle objects finish at once (false, |finished|
    // set); containers and buttons get a frame (true).
    auto enter = [&](DisplayObject* o, const Matrix2D& m, TwipsRect& finished) {
        if (o->hasScrollRect) {
            finished = TwipsRect::FromPixelSize(o->scrollRect).Transform(m);
            return false;
        }
        TwipsRect start = TwipsRect::Empty;
        if (Stage* stage = dynamic_cast<Stage*>(o)) start = stage->ComputeViewTransform().Transform(m);
        if (ButtonObject* button = o->AsButton()) {
            stack.push_back(Frame{m, start, nullptr, button->GetCurrentState(), 0});
            return true;
        }
        if (DisplayObjectContainer* container = o->AsContainer()) {
            stack.push_back(Frame{m, start, container, nullptr, 0});
            return true;
        }
        finished = TwipsRect::Union(start, (edges ? o->GetLocalEdgeBounds() : o->GetLocalBounds()).Transform(m));
        return false;
    };

    TwipsRect finished;
    if (!enter(object, space, finished)) return finished;
    for (;;) {
        Frame& top = stack.back();
        DisplayObject* child = nullptr;
        bool more;
        if (top.container != nullptr) {
            more = top.next < top.container->children.size();
            if (more) child = top.container->children[top.next];
        } else {
            more = top.next == 0;
            child = top.state;
        }
        if (more) {
            ++top.next;
            if (child == nullptr) continue;
            const Matrix2D m = Matrix2D::Concat(top.space, child->matrix);
            TwipsRect childBounds;
            if (!enter(child, m, childBounds)) stack.back().bounds = TwipsRect::Union(stack.back().bounds, childBounds);
            continue;
        }
        const TwipsRect done = top.bounds;
        stack.pop_back();
        if (stack.empty()) return done;
        stack.back().bounds = TwipsRect::Union(stack.back().bounds, done);
    }
}

TwipsRect DisplayObjectContainer::GetLocalBounds() { return ComputeBoundsInSpace(this, Matrix2D::Identity(), false); }

TwipsRect DisplayObjectContainer::GetLocalEdgeBounds() {
    return ComputeBoundsInSpace(this, Matrix2D::Identity(), true);
}

TwipsRect DisplayObject::GetBoundsRect() {
    if (hasScrollRect) return TwipsRect::FromPixelSize(scrollRect);
    return GetLocalBounds();
}

TwipsRect DisplayObject::GetEdgeRect() {
    if (hasScrollRect) return TwipsRect::FromPixelSize(scrollRect);
    return GetLocalEdgeBounds();
}

TwipsRect DisplayObject::GetStageBounds() { return MapRectToSpace(GetBoundsRect(), nullptr); }

TwipsRect DisplayObject::GetFocusRectBounds() { return GetStageBounds(); }

TwipsRect DisplayObject::GetVisibleBounds(DisplayObject* target) {
    const TwipsRect local = hasScrollRect ? TwipsRect::FromPixelSize(scrollRect) : GetLocalBounds();
    return MapRectToSpace(local, target);
}

TwipsRect DisplayObject::MapRectToSpace(const TwipsRect& rect, DisplayObject* target) {
    if (rect.IsEmpty()) return rect;
    const float x0 = static_cast<float>(rect.xMin), x1 = static_cast<float>(rect.xMax);
    const float y0 = static_cast<float>(rect.yMin), y1 = static_cast<float>(rect.yMax);
    Vector2 corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (Vector2& c : corners) {
        c = LocalToGlobal(c);
        if (target != nullptr) c = target->GlobalToContent(c);
    }
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        // Kept NaN-propagating so that NaN corners saturate like overflow.
        if (!(corners[i].x >= minX)) minX = corners[i].x;
        if (!(corners[i].x <= maxX)) maxX = corners[i].x;
        if (!(corners[i].y >= minY)) minY = corners[i].y;
        if (!(corners[i].y <= maxY)) maxY = corners[i].y;
    }
    return TwipsRect{BoundsDetail::RoundBoundsValue(minX), BoundsDetail::RoundBoundsValue(maxX),
                     BoundsDetail::RoundBoundsValue(minY), BoundsDetail::RoundBoundsValue(maxY)};
}

// --- Sizes ---

namespace BoundsDetail {

Matrix2D ClampedLinearPart(Matrix2D m) {
    constexpr float kLimit = 32768.0f;
    if (std::fabs(m.a) > kLimit || std::fabs(m.b) > kLimit || std::fabs(m.c) > kLimit || std::fabs(m.d) > kLimit) {
        auto clamp = [](float v) { return v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v); };
        m.a = clamp(m.a);
        m.b = clamp(m.b);
        m.c = clamp(m.c);
        m.d = clamp(m.d);
    }
    return m;
}

double SpanPixels(std::int32_t lo, std::int32_t hi) {
    return static_cast<double>(static_cast<std::int64_t>(hi) - lo) / 20.0;
}

}  // namespace BoundsDetail

double DisplayObject::GetWidth() {
    const TwipsRect b = ComputeBoundsInSpace(this, BoundsDetail::ClampedLinearPart(matrix), false);
    if (b.IsEmpty()) return 0.0;
    return BoundsDetail::SpanPixels(b.xMin, b.xMax);
}

double DisplayObject::GetHeight() {
    const TwipsRect b = ComputeBoundsInSpace(this, BoundsDetail::ClampedLinearPart(matrix), false);
    if (b.IsEmpty()) return 0.0;
    return BoundsDetail::SpanPixels(b.yMin, b.yMax);
}

float DisplayObject::GetPlainWidth() {
    const TwipsRect b = ComputeBoundsInSpace(this, matrix, false);
    if (b.IsEmpty()) return 0.0f;
    return static_cast<float>(static_cast<std::int64_t>(b.xMax) - b.xMin) * 0.05f;
}

float DisplayObject::GetPlainHeight() {
    const TwipsRect b = ComputeBoundsInSpace(this, matrix, false);
    if (b.IsEmpty()) return 0.0f;
    return static_cast<float>(static_cast<std::int64_t>(b.yMax) - b.yMin) * 0.05f;
}

void DisplayObject::SetWidth(double width) {
    const TwipsRect b = ComputeBoundsInSpace(this, Matrix2D::Identity(), false);
    const bool empty = b.IsEmpty();
    const double w0 = empty ? 0.0 : BoundsDetail::SpanPixels(b.xMin, b.xMax);
    const double h0 = empty ? 0.0 : BoundsDetail::SpanPixels(b.yMin, b.yMax);
    const double rx = w0 == 0.0 ? 0.0 : width / w0;
    const double ry = w0 == 0.0 ? 0.0 : width / h0;
    if (!decompositionValid) ComputeDecomposition();
    const double r = rotationDegrees * 0.017453292519943295;
    const double s = std::fabs(std::sin(r));
    const double sx = scaleXPercent / 100.0;
    const double sy = std::fabs(scaleYPercent / 100.0);
    if (w0 != 0.0 && h0 != 0.0 && s < 1e-12) {
        SetScaleXPercent(rx * 100.0);
        if (scaleYPercent < 0.0) SetScaleYPercent(sy * 100.0);
        return;
    }
    const double c = std::fabs(std::cos(r));
    const double k = h0 / w0;
    const double newX = k * (rx * c + ry * s) / ((c + k * s) * (s + k * c));
    const double newY = (sy * k * c + std::fabs(std::sin(r) * sx)) / (s + k * c);
    SetScaleXPercent(std::isfinite(newX) ? newX * 100.0 : 0.0);
    SetScaleYPercent(std::isfinite(newY) ? newY * 100.0 : 0.0);
}

void DisplayObject::SetHeight(double height) {
    const TwipsRect b = ComputeBoundsInSpace(this, Matrix2D::Identity(), false);
    const bool empty = b.IsEmpty();
    const double w0 = empty ? 0.0 : BoundsDetail::SpanPixels(b.xMin, b.xMax);
    const double h0 = empty ? 0.0 : BoundsDetail::SpanPixels(b.yMin, b.yMax);
    const double rx = h0 == 0.0 ? 0.0 : height / w0;
    const double ry = h0 == 0.0 ? 0.0 : height / h0;
    if (!decompositionValid) ComputeDecomposition();
    const double r = rotationDegrees * 0.017453292519943295;
    const double s = std::fabs(std::sin(r));
    const double sx = std::fabs(scaleXPercent / 100.0);
    const double sy = scaleYPercent / 100.0;
    if (w0 != 0.0 && h0 != 0.0 && s < 1e-12) {
        SetScaleYPercent(ry * 100.0);
        if (scaleXPercent < 0.0) SetScaleXPercent(sx * 100.0);
        return;
    }
    const double c = std::fabs(std::cos(r));
    const double k = w0 / h0;
    const double newX = (std::fabs(std::sin(r) * sy) + sx * c * k) / (s + c * k);
    const double newY = k * (rx * s + ry * c) / ((k * s + c) * (s + k * c));
    SetScaleXPercent(std::isfinite(newX) ? newX * 100.0 : 0.0);
    SetScaleYPercent(std::isfinite(newY) ? newY * 100.0 : 0.0);
}

Rect DisplayObject::GetPixelBounds(const std::optional<Matrix2D>& space) {
    if (!space && GetStage() == nullptr) return Rect{};
    if (BoundsDetail::IsTextField(this)) {
        const Vector2 origin = LocalToGlobal(Vector2{0.0f, 0.0f});
        return Rect{std::trunc(origin.x / 20.0f), std::trunc(origin.y / 20.0f), 0.0f, 0.0f};
    }
    const TwipsRect b = hasScrollRect ? TwipsRect::FromPixelSize(scrollRect) : GetLocalBounds();
    if (b.IsEmpty()) return Rect{};
    const float x0 = static_cast<float>(b.xMin), x1 = static_cast<float>(b.xMax);
    const float y0 = static_cast<float>(b.yMin), y1 = static_cast<float>(b.yMax);
    Vector2 corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (Vector2& c : corners) {
        c = space ? space->TransformPoint(c) : LocalToGlobal(c);
        minX = std::fmin(minX, c.x);
        maxX = std::fmax(maxX, c.x);
        minY = std::fmin(minY, c.y);
        maxY = std::fmax(maxY, c.y);
    }
    const double x = std::trunc(std::rint(minX) / 20.0);
    const double y = std::trunc(std::rint(minY) / 20.0);
    const double w = std::ceil(std::rint(maxX) / 20.0) - x;
    const double h = std::ceil(std::rint(maxY) / 20.0) - y;
    return Rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
}

// --- Point conversion ---

Vector2 DisplayObject::LocalToGlobal(Vector2 p) {
    for (DisplayObject* node = this;;) {
        if (node->matrix3D) return node->LocalToGlobal3D(p);
        Scale9Mapping mapping;
        p = node->ComputeScale9Mapping(mapping) ? mapping.Map(p) : node->matrix.TransformPoint(p);
        DisplayObject* up = node->parent;
        if (up == nullptr) return p;
        if (up->hasScrollRect) {
            const Vector2 s = BoundsDetail::ScrollOffset(up);
            p.x -= s.x;
            p.y -= s.y;
        }
        node = up;
    }
}

Vector2 DisplayObject::ContentToGlobal(Vector2 p) {
    if (hasScrollRect) {
        const Vector2 s = BoundsDetail::ScrollOffset(this);
        p.x -= s.x;
        p.y -= s.y;
    }
    return LocalToGlobal(p);
}

namespace BoundsDetail {

// From the parent's content space to |o|'s local space (2-D objects only).
Vector2 ParentContentToLocal(DisplayObject* o, Vector2 q) {
    Scale9Mapping mapping;
    if (o->ComputeScale9Mapping(mapping)) return mapping.Unmap(q);
    return o->matrix.Invert().TransformPoint(q);
}

bool LookUpPointCache(DisplayObject* o, Vector2 p, Vector2& value) {
    const PointCache* cache = o->pointCache.get();
    if (cache == nullptr || cache->passStamp != hitTestPass.activeStamp) return false;
    for (std::int32_t i = 0; i < cache->count; ++i) {
        if (cache->keys[i].x == p.x && cache->keys[i].y == p.y) {
            value = cache->values[i];
            return true;
        }
    }
    return false;
}

void StoreInPointCache(DisplayObject* o, Vector2 p, Vector2 value) {
    if (!o->pointCache) o->pointCache = std::make_unique<PointCache>();
    PointCache& cache = *o->pointCache;
    if (cache.passStamp != hitTestPass.activeStamp) {
        cache.passStamp = hitTestPass.activeStamp;
        cache.count = 0;
        cache.nextSlot = 0;
    }
    cache.keys[cache.nextSlot] = p;
    cache.values[cache.nextSlot] = value;
    cache.nextSlot = cache.nextSlot == 2 ? 0 : cache.nextSlot + 1;
    if (cache.count < 3) ++cache.count;
}

}  // namespace BoundsDetail

Vector2 DisplayObject::GlobalToLocal(Vector2 p) {
    if (matrix3D) return GlobalToLocal3D(p);
    const Vector2 q = parent != nullptr ? parent->GlobalToContent(p) : p;
    return BoundsDetail::ParentContentToLocal(this, q);
}

Vector2 DisplayObject::GlobalToContent(Vector2 p) {
    const bool caching = BoundsDetail::hitTestPass.activeStamp != 0;
    // Climb until an object whose content point is known (cached) or can be
    // computed from the Stage point alone, then come back down.
    thread_local std::vector<DisplayObject*> chainStorage;
    const std::size_t base = chainStorage.size();
    Vector2 q = p;
    for (DisplayObject* node = this; node != nullptr; node = node->parent) {
        Vector2 cached;
        if (caching && BoundsDetail::LookUpPointCache(node, p, cached)) {
            q = cached;
            break;
        }
        chainStorage.push_back(node);
        if (node->matrix3D) break;
    }
    // Entries are read by index: 3-D conversions may convert points themselves.
    for (std::size_t i = chainStorage.size(); i-- > base;) {
        DisplayObject* node = chainStorage[i];
        Vector2 local = node->matrix3D ? node->GlobalToLocal3D(p) : BoundsDetail::ParentContentToLocal(node, q);
        if (node->hasScrollRect) {
            const Vector2 s = BoundsDetail::ScrollOffset(node);
            local.x += s.x;
            local.y += s.y;
        }
        if (caching) BoundsDetail::StoreInPointCache(node, p, local);
        q = local;
    }
    chainStorage.resize(base);
    return q;
}

bool DisplayObject::TryGlobalToLocal(Vector2 p, Vector2& result) {
    for (DisplayObject* node = this; node != nullptr; node = node->parent) {
        if (node->matrix3D) continue;
        const Matrix2D& m = node->matrix;
        if (std::fabs(m.a * m.d - m.b * m.c) < 1e-12f) {
            result = Vector2{0.0f, 0.0f};
            return false;
        }
    }
    result = GlobalToContent(p);
    return true;
}

Vector2 DisplayObject::GlobalToLocalSnapped(Vector2 p) {
    const Matrix2D r = GetRenderMatrix();
    double scaleFactor = 1.0;
    if (Stage* stage = GetStage(); stage != nullptr && stage->contentsScaleFactor > 0.0)
        scaleFactor = stage->contentsScaleFactor;
    const double s = scaleFactor / 20.0;
    const double px = BoundsDetail::RoundHalfAway(BoundsDetail::RoundHalfAway(p.x) * s);
    const double py = BoundsDetail::RoundHalfAway(BoundsDetail::RoundHalfAway(p.y) * s);
    const double a = r.a * s, b = r.b * s, c = r.c * s, d = r.d * s;
    const double det = a * d - b * c;
    if (std::fabs(det) <= 1.1920929e-7) return Vector2{static_cast<float>(px), static_cast<float>(py)};
    const double tx = std::nearbyint(BoundsDetail::RoundHalfAway(r.tx) * scaleFactor / 20.0);
    const double ty = std::nearbyint(BoundsDetail::RoundHalfAway(r.ty) * scaleFactor / 20.0);
    auto solve = [&](double x, double y, double& u, double& v) {
        u = (d * x - c * y) / det;
        v = (a * y - b * x) / det;
    };
    double pu, pv, tu, tv;
    solve(px, py, pu, pv);
    solve(tx, ty, tu, tv);
    return Vector2{static_cast<float>(BoundsDetail::RoundHalfAway(pu) - BoundsDetail::RoundHalfAway(tu)),
                   static_cast<float>(BoundsDetail::RoundHalfAway(pv) - BoundsDetail::RoundHalfAway(tv))};
}

// --- Hit tests of a plain object ---

bool DisplayObject::IsInsideScrollRect(Vector2 p) {
    if (!hasScrollRect) return true;
    const Vector2 local = GlobalToLocal(p);
    const float x = local.x * 0.05f, y = local.y * 0.05f;
    return x >= 0.0f && x <= scrollRect.width && y >= 0.0f && y <= scrollRect.height;
}

bool DisplayObject::PassesHitClip(Vector2 p) {
    return visible && IsInsideScrollRect(p) && BoundsDetail::MaskAccepts(this, p);
}

bool DisplayObject::HitTestPoint(bool shapeFlag, Vector2 stagePoint) {
    // One pass for the whole test, so each object converts the point once.
    BoundsDetail::HitTestPassScope pass;
    return PassesHitClip(stagePoint) && HitTestContent(shapeFlag, stagePoint);
}

bool DisplayObject::HitTestContent(bool, Vector2 stagePoint) {
    Vector2 local;
    if (!TryGlobalToLocal(stagePoint, local)) return false;
    const TwipsRect b = GetLocalBounds();
    if (b.IsEmpty()) return false;
    return local.x >= static_cast<float>(b.xMin) && local.x <= static_cast<float>(b.xMax) &&
           local.y >= static_cast<float>(b.yMin) && local.y <= static_cast<float>(b.yMax);
}

bool DisplayObject::IsClipLayer() const { return clipDepth > 0 && depth < clipDepth; }

bool DisplayObject::IsUsedAsMask() const { return maskOwner != nullptr && maskOwner->mask == this; }

bool DisplayObject::HasLeafContent() {
    if (AsContainer() == nullptr) return true;
    std::vector<DisplayObjectContainer*> pending{AsContainer()};
    while (!pending.empty()) {
        DisplayObjectContainer* container = pending.back();
        pending.pop_back();
        for (DisplayObject* child : container->children) {
            if (child == nullptr) continue;
            DisplayObjectContainer* inner = child->AsContainer();
            if (inner == nullptr) return true;
            pending.push_back(inner);
        }
    }
    return false;
}

bool DisplayObject::HitTestBoundsAt(bool shapeFlag, Vector2 p) {
    BoundsDetail::HitTestPassScope pass;
    if (parent != nullptr && IsUsedAsMask()) return false;
    if (!IsInsideScrollRect(p)) return false;
    if (!BoundsDetail::MaskAccepts(this, p)) return false;
    return HitTestPointer(shapeFlag, p);
}

// --- Hit tests of a container ---

namespace BoundsDetail {

// One container being walked from its top child down.
struct HitFrame {
    DisplayObjectContainer* container;
    std::size_t next;  // children below this index remain
    std::vector<std::size_t> clipLayers;
};

HitFrame MakeHitFrame(DisplayObjectContainer* c) {
    HitFrame f{c, c->children.size(), {}};
    CollectClipLayers(c->children, f.clipLayers);
    return f;
}

// Takes the next child of the innermost frame, popping finished frames.
// False when the walk is over.
bool NextHitChild(std::vector<HitFrame>& stack, std::size_t& index) {
    while (!stack.empty()) {
        HitFrame& top = stack.back();
        if (top.next == 0 || top.next > top.container->children.size()) {
            stack.pop_back();
            continue;
        }
        index = --top.next;
        return true;
    }
    return false;
}

}  // namespace BoundsDetail

bool DisplayObjectContainer::HitTestContent(bool shapeFlag, Vector2 stagePoint) {
    std::vector<BoundsDetail::HitFrame> stack;
    stack.push_back(BoundsDetail::MakeHitFrame(this));
    std::size_t i = 0;
    while (BoundsDetail::NextHitChild(stack, i)) {
        const BoundsDetail::HitFrame& top = stack.back();
        const std::vector<DisplayObject*>& list = top.container->children;
        DisplayObject* child = list[i];
        if (child == nullptr || !child->PassesHitClip(stagePoint) || child->IsClipLayer() || child->IsUsedAsMask() ||
            BoundsDetail::IsClippedAway(list, i, &top.clipLayers, stagePoint))
            continue;
        if (BoundsDetail::WalkedAsContainer(child)) {
            stack.push_back(BoundsDetail::MakeHitFrame(child->AsContainer()));
            continue;
        }
        if (child->HitTestContent(shapeFlag, stagePoint)) return true;
    }
    return false;
}

bool DisplayObjectContainer::HitTestPointer(bool shapeFlag, Vector2 stagePoint) {
    // The children's HitTestBoundsAt would open it; one pass serves the walk.
    BoundsDetail::HitTestPassScope pass;
    std::vector<BoundsDetail::HitFrame> stack;
    stack.push_back(BoundsDetail::MakeHitFrame(this));
    std::size_t i = 0;
    while (BoundsDetail::NextHitChild(stack, i)) {
        const BoundsDetail::HitFrame& top = stack.back();
        const std::vector<DisplayObject*>& list = top.container->children;
        DisplayObject* child = list[i];
        if (child == nullptr || child->IsClipLayer() || child->IsUsedAsMask() ||
            !child->IsInsideScrollRect(stagePoint) || !BoundsDetail::MaskAccepts(child, stagePoint) ||
            BoundsDetail::IsClippedAway(list, i, &top.clipLayers, stagePoint))
            continue;
        // Beyond these candidate rules, HitTestBoundsAt only adds the child's
        // own pointer test; visibility plays no part on this path.
        if (BoundsDetail::WalkedAsContainer(child)) {
            stack.push_back(BoundsDetail::MakeHitFrame(child->AsContainer()));
            continue;
        }
        if (child->HitTestPointer(shapeFlag, stagePoint)) return true;
    }
    return false;
}

bool DisplayObjectContainer::HitTestMask(bool shapeFlag, Vector2 stagePoint) {
    std::vector<BoundsDetail::HitFrame> stack;
    stack.push_back(BoundsDetail::HitFrame{this, children.size(), {}});
    std::size_t i = 0;
    while (BoundsDetail::NextHitChild(stack, i)) {
        DisplayObject* child = stack.back().container->children[i];
        if (child == nullptr) continue;
        if (BoundsDetail::WalkedAsContainer(child)) {
            DisplayObjectContainer* inner = child->AsContainer();
            stack.push_back(BoundsDetail::HitFrame{inner, inner->children.size(), {}});
            continue;
        }
        if (child->HitTestMask(shapeFlag, stagePoint)) return true;
    }
    return false;
}

// --- Pointer targets ---

DisplayObject* DisplayObject::GetTopmostObjectAt(Vector2 p) {
    BoundsDetail::HitTestPassScope pass;
    if (!HitTestBoundsAt(true, p)) return nullptr;
    DisplayObject* target = nullptr;
    FindPointerTarget(p, target);
    return target;
}

namespace BoundsDetail {

// A container whose children the pointer search is going through.
struct PointerFrame {
    DisplayObject* container = nullptr;
    // Copied: these tests run no script, but a subclass test could still
    // touch the child list.
    std::vector<DisplayObject*> list;
    std::vector<std::size_t> clipLayers;
    bool indexClips = false;
    std::size_t next = 0;              // children below this index remain, top first
    bool hit = false;                  // something was hit without giving a target
    DisplayObject* pending = nullptr;  // the child being searched
};

// What a frame asks for next: a child to search, or its own result.
struct PointerStep {
    DisplayObject* descend = nullptr;
    bool hit = false;
    DisplayObject* target = nullptr;
};

// Starts the search of |o|: true when it pushed a frame; otherwise |hit| and
// |target| are o's result.
bool EnterPointerFrame(DisplayObject* o, Vector2 p, std::vector<PointerFrame>& stack, bool& hit,
                       DisplayObject*& target) {
    hit = false;
    target = nullptr;
    if (!o->PassesHitClip(p)) return false;
    if (o->AsButton() != nullptr) {
        // The pointer finds a button by its hit area, not by what it shows.
        if (o->HitTestPointer(true, p)) {
            hit = true;
            target = o->mouseEnabled ? o : nullptr;
        }
        return false;
    }
    DisplayObjectContainer* c = o->AsContainer();
    if (c == nullptr) return false;
    PointerFrame f;
    f.container = o;
    f.list = c->children;
    // Large containers list their clip layers once, so the clip rule visits only them.
    f.indexClips = f.list.size() >= 8;
    if (f.indexClips) CollectClipLayers(f.list, f.clipLayers);
    f.next = f.list.size();
    stack.push_back(std::move(f));
    return true;
}

bool IsPointerCandidate(const PointerFrame& f, std::size_t i, Vector2 p) {
    DisplayObject* c = f.list[i];
    return c != nullptr && c->PassesHitClip(p) && !c->IsClipLayer() && !c->IsUsedAsMask() &&
           !IsClippedAway(f.list, i, f.indexClips ? &f.clipLayers : nullptr, p);
}

// What container |x| reports for a target |t| found below it.
DisplayObject* PointerResultFor(DisplayObject* x, DisplayObject* t) {
    if (x->mouseChildren) return t;
    return x->mouseEnabled ? x : nullptr;
}

// Continues frame |f|, first taking in the result of its pending child when
// |haveChild| is set.
// The object whose content stands in for |clip|'s own: its hit area, else the
// one a script named through the stage's resolver.
DisplayObject* HitAreaFor(MovieClip* clip, Stage* stage) {
    if (clip->hitArea != nullptr) return clip->hitArea;
    if (stage == nullptr || !stage->hitAreaResolver) return nullptr;
    DisplayObject* area = stage->hitAreaResolver(clip);
    return area != clip ? area : nullptr;
}

PointerStep ResumePointerFrame(PointerFrame& f, Vector2 p, Stage* stage, bool haveChild, bool childHit,
                               DisplayObject* childTarget) {
    DisplayObject* x = f.container;
    auto finish = [](bool hit, DisplayObject* target) {
        PointerStep step;
        step.hit = hit;
        step.target = target;
        return step;
    };
    if (haveChild) {
        DisplayObject* child = f.pending;
        f.pending = nullptr;
        if (childHit && childTarget == nullptr) {
            f.hit = true;
        } else if (childHit) {
            MovieClip* clip = child->AsMovieClip();
            if (childTarget == child && clip != nullptr && clip->isMovieRoot) {
                // A movie's root clip hands its hits to the container holding it.
                if (x->mouseEnabled) return finish(true, x);
            } else {
                return finish(true, PointerResultFor(x, childTarget));
            }
        }
    }
    // Pass 1: containers and interactive objects.
    while (f.next > 0) {
        const std::size_t i = --f.next;
        DisplayObject* child = f.list[i];
        if (child == nullptr || (child->AsContainer() == nullptr && !child->IsInteractive())) continue;
        if (!IsPointerCandidate(f, i, p)) continue;
        MovieClip* clip = child->AsMovieClip();
        if (clip != nullptr && clip->loadedMovieRoot) {
            if (DisplayObject* found = child->FindButtonTarget(p)) return finish(true, found);
            if (child->HitTestContent(true, p)) f.hit = true;
            continue;
        }
        if (child->AsContainer() != nullptr) {
            f.pending = child;
            PointerStep step;
            step.descend = child;
            return step;
        }
        if (!child->HitTestContent(true, p)) continue;
        if (!child->mouseEnabled) {
            f.hit = true;
            continue;
        }
        return finish(true, PointerResultFor(x, child));
    }
    // A hit area replaces the clip's own content.
    MovieClip* selfClip = x->AsMovieClip();
    if (DisplayObject* area = selfClip != nullptr ? HitAreaFor(selfClip, stage) : nullptr) {
        if (!area->HitTestBoundsAt(true, p)) return finish(false, nullptr);
        return finish(true, x->mouseEnabled ? x : nullptr);
    }
    // Pass 2: shapes, bitmaps and static text are never targets themselves.
    for (std::size_t i = f.list.size(); i-- > 0;) {
        DisplayObject* child = f.list[i];
        if (child == nullptr || child->AsContainer() != nullptr || child->IsInteractive()) continue;
        if (!IsPointerCandidate(f, i, p) || !child->HitTestContent(true, p)) continue;
        f.hit = true;
        if (x->mouseEnabled) return finish(true, x);
    }
    if (!f.hit) return finish(false, nullptr);
    return finish(true, x->mouseEnabled ? x : nullptr);
}

}  // namespace BoundsDetail

bool DisplayObject::FindPointerTarget(Vector2 p, DisplayObject*& target) {
    std::vector<BoundsDetail::PointerFrame> stack;
    bool hit = false;
    if (!BoundsDetail::EnterPointerFrame(this, p, stack, hit, target)) return hit;
    // Looked up once: every frame of the search shares the stage's hit-area resolver.
    Stage* stage = GetStage();
    bool haveChild = false, childHit = false;
    DisplayObject* childTarget = nullptr;
    for (;;) {
        const BoundsDetail::PointerStep step =
            BoundsDetail::ResumePointerFrame(stack.back(), p, stage, haveChild, childHit, childTarget);
        haveChild = false;
        if (step.descend != nullptr) {
            // Either a frame for the child is now on top, or its result is known.
            if (!BoundsDetail::EnterPointerFrame(step.descend, p, stack, childHit, childTarget)) haveChild = true;
            continue;
        }
        stack.pop_back();
        if (stack.empty()) {
            target = step.target;
            return step.hit;
        }
        haveChild = true;
        childHit = step.hit;
        childTarget = step.target;
    }
}

DisplayObject* DisplayObject::FindButtonTarget(Vector2 p) {
    if (!Core::StackGuard::HasHeadroom()) {
        DisplayObject* found = nullptr;
        BoundsDetail::ContinueOnLargerStack([&] { found = FindButtonTarget(p); });
        return found;
    }
    if (!HitTestBoundsAt(true, p)) return nullptr;
    if (ButtonObject* button = AsButton()) {
        if (!mouseEnabled) return nullptr;
        if (DisplayObjectContainer* state = button->GetCurrentState()) {
            const std::vector<DisplayObject*> list = state->children;
            for (std::size_t i = list.size(); i-- > 0;) {
                DisplayObject* child = list[i];
                if (child == nullptr || !child->visible || child->AsContainer() == nullptr) continue;
                if (DisplayObject* found = child->FindButtonTarget(p)) return found;
            }
        }
        return HitTestPointer(true, p) ? this : nullptr;
    }
    if (MovieClip* clip = AsMovieClip(); clip != nullptr && mouseEnabled) {
        Stage* stage = GetStage();
        if (stage != nullptr && stage->buttonClipPredicate && stage->buttonClipPredicate(clip) && HitTestButtonClip(p))
            return this;
    }
    DisplayObjectContainer* self = AsContainer();
    if (self == nullptr) return nullptr;
    const std::vector<DisplayObject*> list = self->children;
    std::vector<std::size_t> clipLayers;
    BoundsDetail::CollectClipLayers(list, clipLayers);
    for (std::size_t i = list.size(); i-- > 0;) {
        DisplayObject* child = list[i];
        if (child == nullptr || child->IsClipLayer() || child->IsUsedAsMask()) continue;
        if (!child->HitTestBoundsAt(true, p) || BoundsDetail::IsClippedAway(list, i, &clipLayers, p)) continue;
        if (child->AsContainer() != nullptr) {
            if (DisplayObject* found = child->FindButtonTarget(p)) return found;
            continue;
        }
        if (child->IsInteractive() && child->mouseEnabled && child->HitTestContent(true, p)) return child;
    }
    return nullptr;
}

bool DisplayObject::HitTestButtonClip(Vector2 p) {
    MovieClip* clip = AsMovieClip();
    Stage* stage = GetStage();
    if (clip != nullptr && stage != nullptr && stage->hitAreaResolver) {
        DisplayObject* area = stage->hitAreaResolver(clip);
        if (area != nullptr && area != this) return area->HitTestBoundsAt(true, p);
    }
    return HitTestContent(true, p);
}

std::vector<DisplayObject*> DisplayObject::GetTopmostAt(Vector2 p) {
    BoundsDetail::HitTestPassScope pass;
    std::vector<DisplayObject*> result;
    if (!HitTestBoundsAt(true, p)) return result;
    CollectObjectsUnderPoint(p, result);
    return result;
}

void DisplayObject::CollectObjectsUnderPoint(Vector2 p, std::vector<DisplayObject*>& out) {
    struct Frame {
        DisplayObjectContainer* container;
        std::size_t next;  // bottom first
        std::vector<std::size_t> clipLayers;
    };
    auto searched = [](DisplayObject* o) -> DisplayObjectContainer* {
        if (ButtonObject* button = o->AsButton()) return button->GetCurrentState();
        return o->AsContainer();
    };
    auto frameFor = [](DisplayObjectContainer* c) {
        Frame f{c, 0, {}};
        BoundsDetail::CollectClipLayers(c->children, f.clipLayers);
        return f;
    };
    DisplayObjectContainer* start = searched(this);
    if (start == nullptr) return;
    std::vector<Frame> stack;
    stack.push_back(frameFor(start));
    while (!stack.empty()) {
        Frame& top = stack.back();
        DisplayObjectContainer* container = top.container;
        const std::vector<DisplayObject*>& list = container->children;
        if (top.next >= list.size()) {
            stack.pop_back();
            continue;
        }
        const std::size_t i = top.next++;
        DisplayObject* child = list[i];
        if (child == nullptr || !child->PassesHitClip(p) || child->IsClipLayer() || child->IsUsedAsMask() ||
            BoundsDetail::IsClippedAway(list, i, &top.clipLayers, p))
            continue;
        if (child->AsButton() != nullptr || child->AsContainer() != nullptr) {
            if (DisplayObjectContainer* inner = searched(child)) stack.push_back(frameFor(inner));
            continue;
        }
        if (!child->HitTestContent(true, p)) continue;
        // A container's drawing layer stands for the container itself.
        out.push_back(DisplayObjectContainer::IsDrawingShape(child) ? container : child);
    }
}

}  // namespace Veltrane::Display
