#include "display/Stage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Display {

namespace StageDetail {

std::int32_t ToInt32OrMin(double value) {
    if (std::isnan(value) || value < -2147483648.0 || value > 2147483647.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::uint8_t FlagsOfAlign(std::int32_t value) {
    if (value < 1 || value > 8) return 0;
    return static_cast<std::uint8_t>((Stage::kAlignFlagTable >> (8 * (value - 1))) & 0xFF);
}

}  // namespace StageDetail

SwfDragState* SwfDragState::Create() { return GcNew<SwfDragState>(); }

void SwfDragState::Trace(GcTracer& tracer) { tracer.Mark(target); }

Stage::Stage() { registeredRoot = 1; }

Stage::~Stage() = default;

void Stage::Trace(GcTracer& tracer) {
    DisplayObjectContainer::Trace(tracer);
    tracer.Mark(focusedObject);
    tracer.Mark(dragState);
}

const char* Stage::GetClassName() const { return "Stage"; }

void Stage::OnRemoved() {
    SetFocus(nullptr, false);
    DisplayObjectContainer::OnRemoved();
    FocusChanged.Clear();
    FocusLeaving.Clear();
    focusRectQuery = nullptr;
    textFieldVersion = nullptr;
    objectVersion = nullptr;
}

// ---------------------------------------------------------------------------
// Focus

bool Stage::SetFocus(DisplayObject* object, bool force) {
    if (object != nullptr && !force && object->GetStage() != this) return false;
    if (auto* field = dynamic_cast<TextFieldObject*>(object)) field->ApplyAutoSize();
    if (auto* field = dynamic_cast<TextFieldObject*>(focusedObject)) field->ApplyAutoSize();
    if (focusedObject == object) return false;
    if (focusedObject != nullptr) {
        FocusLeaving(focusedObject);
        if (focusedObject == object) return false;
    } else if (object == nullptr) {
        return false;
    }
    DisplayObject* old = focusedObject;
    focusedObject = object;
    drawFocusRect = focusRectQuery ? (focusRectQuery() ? 1 : 0) : 0;
    FocusChanged(old, object);
    ScriptFocusChanged(old, object);
    return true;
}

bool Stage::ClearFocusWithin(DisplayObject* object) {
    if (focusedObject == nullptr || object == nullptr) return false;
    for (DisplayObject* node = focusedObject; node != nullptr; node = node->parent) {
        if (node == object) {
            SetFocus(nullptr, false);
            return true;
        }
    }
    return false;
}

void Stage::SetKeyboardFocusMode(bool on) {
    keyboardFocusMode = on ? 1 : 0;
    if (on) drawFocusRect = focusRectQuery ? (focusRectQuery() ? 1 : 0) : 0;
}

bool Stage::TakeInvalidated() {
    const bool was = invalidated != 0;
    invalidated = 0;
    return was;
}

// ---------------------------------------------------------------------------
// View transform

Vector2 Stage::GetMovieSize() const {
    if (frameRect.xMax < frameRect.xMin || frameRect.yMax < frameRect.yMin) return {0.0f, 0.0f};
    return {static_cast<float>((static_cast<double>(frameRect.xMax) - frameRect.xMin) * 0.05),
            static_cast<float>((static_cast<double>(frameRect.yMax) - frameRect.yMin) * 0.05)};
}

Vector2 Stage::GetStageSize() const {
    if (viewportSet) return viewportSize;
    const Vector2 m = GetMovieSize();
    return {std::max(1.0f, m.x), std::max(1.0f, m.y)};
}

float Stage::GetStageWidth() const {
    if (scaleMode == static_cast<std::int32_t>(StageScaleMode::NoScale) && !hostScaleActive) {
        const float w = GetStageSize().x;
        if (contentsScaleFactor > 0 && contentsScaleFactor != 1.0)
            return static_cast<float>(std::nearbyint(w / contentsScaleFactor));
        return w;
    }
    return GetMovieSize().x;
}

float Stage::GetStageHeight() const {
    if (scaleMode == static_cast<std::int32_t>(StageScaleMode::NoScale) && !hostScaleActive) {
        const float h = GetStageSize().y;
        if (contentsScaleFactor > 0 && contentsScaleFactor != 1.0)
            return static_cast<float>(std::nearbyint(h / contentsScaleFactor));
        return h;
    }
    return GetMovieSize().y;
}

Vector2 Stage::ScreenToTwips(Vector2 p) const {
    return {(p.x - viewOffset.x) / std::max(viewScale.x, 0.000001f) * 20.0f + static_cast<float>(frameRect.xMin),
            (p.y - viewOffset.y) / std::max(viewScale.y, 0.000001f) * 20.0f + static_cast<float>(frameRect.yMin)};
}

Vector2 Stage::TwipsToScreen(Vector2 p) const {
    return {(p.x - static_cast<float>(frameRect.xMin)) * 0.05f * viewScale.x + viewOffset.x,
            (p.y - static_cast<float>(frameRect.yMin)) * 0.05f * viewScale.y + viewOffset.y};
}

TwipsRect Stage::GetVisibleRect() const {
    const Vector2 size = GetStageSize();
    const Vector2 a = ScreenToTwips({0.0f, 0.0f});
    const Vector2 b = ScreenToTwips(size);
    return TwipsRect{StageDetail::ToInt32OrMin(std::floor(std::min(a.x, b.x))),
                     StageDetail::ToInt32OrMin(std::ceil(std::max(a.x, b.x))),
                     StageDetail::ToInt32OrMin(std::floor(std::min(a.y, b.y))),
                     StageDetail::ToInt32OrMin(std::ceil(std::max(a.y, b.y)))};
}

void Stage::SetViewportSize(float width, float height) {
    if (!(width > 0) || !(height > 0)) return;
    viewportSize = {width, height};
    viewportSet = true;
    UpdateViewTransform();
}

void Stage::SetAlign(std::int32_t value) {
    requestedAlign = value;
    requestedAlignFlags = StageDetail::FlagsOfAlign(value);
    effectiveAlign = center ? 0 : requestedAlign;
    effectiveAlignFlags = center ? 0 : requestedAlignFlags;
}

void Stage::SetAlignString(const std::u16string& text) {
    std::uint8_t flags = 0;
    for (char16_t c : text) {
        if (c == u'L' || c == u'l') flags |= kAlignLeft;
        if (c == u'T' || c == u't') flags |= kAlignTop;
        if (c == u'R' || c == u'r') flags |= kAlignRight;
        if (c == u'B' || c == u'b') flags |= kAlignBottom;
    }
    const bool l = flags & kAlignLeft, t = flags & kAlignTop, r = flags & kAlignRight, b = flags & kAlignBottom;
    std::int32_t value = 0;
    if (l && t)
        value = 5;
    else if (t && r)
        value = 6;
    else if (l && b)
        value = 7;
    else if (l || r)
        value = (r && b) ? 8 : (l ? 3 : 4);
    else if (t)
        value = 1;
    else if (b)
        value = 2;
    requestedAlign = value;
    requestedAlignFlags = flags;
    effectiveAlign = center ? 0 : value;
    effectiveAlignFlags = center ? 0 : flags;
}

std::u16string Stage::AlignFlagsToString(std::uint8_t flags) {
    std::u16string out;
    if (flags & kAlignLeft) out.push_back(u'L');
    if (flags & kAlignTop) out.push_back(u'T');
    if (flags & kAlignRight) out.push_back(u'R');
    if (flags & kAlignBottom) out.push_back(u'B');
    return out;
}

std::u16string Stage::GetAlignString() const { return AlignFlagsToString(requestedAlignFlags); }

std::int32_t Stage::ScaleModeFromName(const std::u16string& name) {
    auto same = [&](const char16_t* word) {
        const std::u16string w(word);
        if (w.size() != name.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            char16_t c = name[i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
            char16_t d = w[i];
            if (d >= u'A' && d <= u'Z') d = static_cast<char16_t>(d + 32);
            if (c != d) return false;
        }
        return true;
    };
    if (same(u"noBorder")) return 1;
    if (same(u"exactFit")) return 2;
    if (same(u"noScale")) return 3;
    return 0;
}

void Stage::SetZoom(float newZoom, Vector2 twipsPoint, Vector2 screenPoint) {
    zoom = newZoom > 1.0f ? std::min(newZoom, kMaxZoom) : 1.0f;
    zoomStageAnchor = {(twipsPoint.x - static_cast<float>(frameRect.xMin)) * 0.05f,
                       (twipsPoint.y - static_cast<float>(frameRect.yMin)) * 0.05f};
    zoomScreenAnchor = screenPoint;
    UpdateViewTransform();
}

void Stage::UpdateViewTransform() {
    const Vector2 m = GetMovieSize();
    const Vector2 mc{std::max(1.0f, m.x), std::max(1.0f, m.y)};
    const float d = contentsScaleFactor > 0 ? static_cast<float>(contentsScaleFactor) : 1.0f;
    const Vector2 v = viewportSet ? viewportSize : mc;
    const Vector2 vl{v.x / d, v.y / d};
    const float rx = vl.x / mc.x;
    const float ry = vl.y / mc.y;
    const std::int32_t mode = hostScaleActive ? hostScaleMode : scaleMode;
    Vector2 s;
    switch (mode) {
    case 1:
        s = hostScaleActive ? Vector2{std::min(rx, ry), std::min(rx, ry)} : Vector2{std::max(rx, ry), std::max(rx, ry)};
        break;
    case 2: s = {rx, ry}; break;
    case 3: s = {1.0f, 1.0f}; break;
    default: s = {std::min(rx, ry), std::min(rx, ry)}; break;
    }
    viewScale = {d * s.x, d * s.y};
    const float fx = vl.x - s.x * mc.x;
    const float fy = vl.y - s.y * mc.y;
    std::uint8_t flags = 0;
    if (!hostScaleActive)
        flags = (scaleMode == static_cast<std::int32_t>(StageScaleMode::NoScale) && center) ? requestedAlignFlags
                                                                                            : effectiveAlignFlags;
    const float ox = (flags & kAlignLeft) ? 0.0f : (flags & kAlignRight) ? fx : fx / 2;
    const float oy = (flags & kAlignTop) ? 0.0f : (flags & kAlignBottom) ? fy : fy / 2;
    viewOffset = {d * ox, d * oy};
    if (zoom > 1.0f) {
        const Vector2 scaled{viewScale.x * zoom, viewScale.y * zoom};
        const float cw = mc.x * scaled.x;
        const float ch = mc.y * scaled.y;
        float zx = (v.x - cw) / 2;
        float zy = (v.y - ch) / 2;
        if (cw > v.x) zx = std::clamp(zoomScreenAnchor.x - zoomStageAnchor.x * scaled.x, v.x - cw, 0.0f);
        if (ch > v.y) zy = std::clamp(zoomScreenAnchor.y - zoomStageAnchor.y * scaled.y, v.y - ch, 0.0f);
        viewScale = scaled;
        viewOffset = {zx, zy};
    }

    Vector2 size = m;
    const bool noScale = scaleMode == static_cast<std::int32_t>(StageScaleMode::NoScale) && !hostScaleActive;
    if (noScale) {
        size = {v.x / d, v.y / d};
        if (contentsScaleFactor > 0 && contentsScaleFactor != 1.0)
            size = {std::nearbyint(size.x), std::nearbyint(size.y)};
        else
            size = v;
    }
    if (lastStageSizeValid) {
        const double dx = static_cast<double>(size.x) - lastStageSize.x;
        const double dy = static_cast<double>(size.y) - lastStageSize.y;
        lastStageSize = size;
        if (noScale && dx * dx + dy * dy >= 1e-10) Resized();
    } else {
        lastStageSize = size;
        lastStageSizeValid = true;
    }
    ViewChanged();
}

bool Stage::IsBitmapSizeAllowed(DisplayObject* object, float width, float height) const {
    const double w = std::ceil(std::nearbyint(static_cast<double>(width) * 20.0) / 20.0);
    const double h = std::ceil(std::nearbyint(static_cast<double>(height) * 20.0) / 20.0);
    if (objectVersion && object != nullptr && objectVersion(*object) < 10) return w < 2880 && h < 2880;
    return w < 8191 && h < 8191 && w * h < 16777215.0;
}

// ---------------------------------------------------------------------------
// Dragging

void Stage::StartDrag(DisplayObject* target, bool lockCenter, bool hasBounds, const TwipsRect& bounds, Vector2 point) {
    if (target == nullptr) return;
    SwfDragState* state = SwfDragState::Create();
    state->target = target;
    state->lockCenter = lockCenter ? 1 : 0;
    state->hasBounds = hasBounds ? 1 : 0;
    state->bounds = bounds;
    if (!lockCenter) {
        const Vector2 p = target->parent != nullptr ? target->parent->GlobalToContent(point) : point;
        state->offset = {target->matrix.tx - p.x, target->matrix.ty - p.y};
    }
    dragState = state;
}

void Stage::UpdateDrag(Vector2 point) {
    if (dragState == nullptr || dragState->target == nullptr) return;
    DisplayObject* target = dragState->target;
    if (target->parent == nullptr && target != this) {
        dragState = nullptr;
        return;
    }
    const Vector2 p = target->parent != nullptr ? target->parent->GlobalToContent(point) : point;
    Vector2 position = dragState->lockCenter ? p : Vector2{p.x + dragState->offset.x, p.y + dragState->offset.y};
    const TwipsRect& b = dragState->bounds;
    if (dragState->hasBounds && b.xMax >= b.xMin && b.yMax >= b.yMin) {
        position.x = std::clamp(position.x, static_cast<float>(b.xMin), static_cast<float>(b.xMax));
        position.y = std::clamp(position.y, static_cast<float>(b.yMin), static_cast<float>(b.yMax));
    }
    target->SetX(position.x * 0.05);
    target->SetY(position.y * 0.05);
    target->placementStamp = DisplayList::frameStamp;
}

void Stage::StopDrag() {
    if (dragState != nullptr && dragState->target != nullptr) {
        if (MovieClip* clip = dragState->target->AsMovieClip()) clip->dropTarget = GetDropTarget();
    }
    dragState = nullptr;
}

MovieClip* Stage::GetDropTarget() {
    if (dragState == nullptr || dragState->target == nullptr) return nullptr;
    DisplayObject* target = dragState->target;
    const Matrix2D& m = target->GetRenderMatrix();
    DisplayObject* hit = FindDropTarget(this, target, {m.tx, m.ty});
    for (DisplayObject* node = hit; node != nullptr; node = node->parent)
        if (MovieClip* clip = node->AsMovieClip()) return clip;
    return nullptr;
}

DisplayObject* Stage::FindDropTarget(DisplayObjectContainer* container, DisplayObject* excluded, Vector2 point) {
    if (container == nullptr) return nullptr;
    // Topmost first, depth first, with an explicit stack so deep trees are safe.
    struct Level {
        DisplayObjectContainer* container;
        std::size_t next;  // children still to visit, counting down
    };
    std::vector<Level> stack{{container, container->children.size()}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == 0 || level.next > level.container->children.size()) {
            stack.pop_back();
            continue;
        }
        DisplayObject* child = level.container->children[--level.next];
        if (child == nullptr || child == excluded || !child->visible) continue;
        if (DisplayObjectContainer* inner = child->AsContainer()) {
            stack.push_back({inner, inner->children.size()});
            continue;
        }
        if (child->HitTestPoint(true, point)) return child;
    }
    return nullptr;
}

}  // namespace Veltrane::Display
