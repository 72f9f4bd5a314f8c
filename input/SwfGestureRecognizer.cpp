#include "input/SwfGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Exception.h"
#include "display/Stage.h"
#include "input/SwfInputManager.h"

namespace Veltrane::Input {

using Types::Vector2;

namespace GestureDetail {

constexpr double kTapSeconds = static_cast<double>(0.3f);
constexpr double kSwipeSeconds = static_cast<double>(0.6f);
constexpr uint8_t kCanceledPhase = 4;

float Length(Vector2 v) {
    return static_cast<float>(std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y));
}

}  // namespace GestureDetail

SwfGestureRecognizer::SwfGestureRecognizer(Display::Stage* stage) : stage_(stage) {
    if (stage == nullptr) throw ArgumentNullException("stage");
}

float SwfGestureRecognizer::NormalizeAngle(float d) {
    if (!std::isfinite(d)) return 0.0f;
    float a = d - std::floor(d / 360.0f) * 360.0f;
    a = std::clamp(a, 0.0f, 360.0f);
    return a > 180.0f ? a - 360.0f : a;
}

double SwfGestureRecognizer::Now() const { return clock ? static_cast<double>(static_cast<float>(clock())) : 0.0; }

double SwfGestureRecognizer::StartTime(int32_t id) const {
    auto it = touchStarts_.find(id);
    return it == touchStarts_.end() ? std::numeric_limits<double>::max() : it->second.time;
}

float SwfGestureRecognizer::DistanceFromStart(int32_t id) const {
    auto start = touchStarts_.find(id);
    auto touch = touches_.find(id);
    if (start == touchStarts_.end() || touch == touches_.end()) return 0.0f;
    const Vector2 p = touch->second->stagePosition;
    return GestureDetail::Length(Vector2{p.x - start->second.position.x, p.y - start->second.position.y});
}

void SwfGestureRecognizer::SortActive() {
    std::stable_sort(activeTouchIds_.begin(), activeTouchIds_.end(),
                     [this](int32_t a, int32_t b) { return StartTime(a) < StartTime(b); });
}

SwfGestureEventData SwfGestureRecognizer::Make(int32_t kind, int32_t phase, Vector2 position, float scale,
                                               float rotation, Vector2 offset) const {
    SwfGestureEventData e;
    e.kind = kind;
    e.phase = phase;
    e.position = position;
    e.screenPosition = stage_->TwipsToScreen(position);
    e.scale = scale;
    e.rotation = rotation;
    e.offset = offset;
    e.touchCount = static_cast<int32_t>(activeTouchIds_.size());
    return e;
}

void SwfGestureRecognizer::Emit(int32_t kind, int32_t phase, Vector2 position, float scale, float rotation,
                                Vector2 offset) {
    GestureRecognized.Invoke(Make(kind, phase, position, scale, rotation, offset));
}

void SwfGestureRecognizer::Update(const std::map<int32_t, std::shared_ptr<SwfTouchContactState>>& contacts) {
    touches_.clear();
    bool anyCanceled = false;
    for (const auto& [id, contact] : contacts) {
        if (!contact) continue;
        touches_[id] = contact;
        anyCanceled = anyCanceled || contact->devicePhase == GestureDetail::kCanceledPhase;
    }
    activeTouchIds_.clear();
    for (const auto& [id, contact] : touches_) {
        if (contact->devicePhase != GestureDetail::kCanceledPhase) activeTouchIds_.push_back(id);
    }
    SortActive();
    std::erase_if(touchStarts_, [this](const auto& entry) {
        return std::find(activeTouchIds_.begin(), activeTouchIds_.end(), entry.first) == activeTouchIds_.end();
    });
    const double now = Now();
    for (int32_t id : activeTouchIds_) {
        if (touchStarts_.find(id) == touchStarts_.end()) touchStarts_[id] = Sample{touches_[id]->stagePosition, now};
    }
    SortActive();
    if (activeTouchIds_.size() == 1) {
        UpdateSingleTouch();
    } else if (activeTouchIds_.size() >= 2) {
        UpdateMultiTouch();
    } else {
        if (state_ != 0) {
            EndGesture(anyCanceled);
        } else if (swipeTracking_) {
            CheckSwipe();
        }
        swipeTracking_ = false;
        swipeTouchId_ = 0;
        multiTouchSeen_ = false;
    }
}

void SwfGestureRecognizer::UpdateMultiTouch() {
    multiTouchSeen_ = true;
    const int32_t t0 = activeTouchIds_[0], t1 = activeTouchIds_[1];
    const Vector2 p0 = touches_[t0]->stagePosition, p1 = touches_[t1]->stagePosition;
    const Vector2 centre{(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f};
    const float distance = GestureDetail::Length(Vector2{p1.x - p0.x, p1.y - p0.y});
    const float angle = static_cast<float>(std::atan2(p1.y - p0.y, p1.x - p0.x) * 57.29578);
    const double now = Now();
    const Vector2 zero{};
    const auto panBegin = [&] {
        state_ = 2;
        Emit(2, 0, centre, 1.0f, 0.0f, zero);
    };
    if (state_ == 0) {
        gestureStartCenter_ = gestureCenter_ = centre;
        startDistance_ = lastDistance_ = distance;
        startAngle_ = lastAngle_ = angle;
        gestureStartTime_ = now;
        const double d = StartTime(t1) - StartTime(t0);
        if (d <= 0.15) {
            state_ = 1;
        } else if (DistanceFromStart(t0) > 200.0f) {
            panBegin();
        } else {
            state_ = 5;
            pressTouchId_ = t0;
            tapTouchId_ = t1;
            pressPosition_ = p0;
            tapPosition_ = p1;
        }
    } else if (state_ == 1) {
        if (!(DistanceFromStart(t0) <= 200.0f && DistanceFromStart(t1) <= 200.0f &&
              now - gestureStartTime_ <= GestureDetail::kTapSeconds)) {
            panBegin();
        }
    } else if (state_ == 5) {
        if (t1 == tapTouchId_ && DistanceFromStart(t0) <= 200.0f && DistanceFromStart(t1) <= 200.0f &&
            now - gestureStartTime_ <= 0.5) {
            tapPosition_ = p1;
        } else {
            panBegin();
        }
    }
    if (state_ == 2) {
        const float dd = std::fabs(distance - startDistance_);
        const float da = std::fabs(NormalizeAngle(angle - startAngle_));
        int32_t next = 2;
        if (dd > 15.0f && dd > startDistance_ * da * 0.01f) {
            next = 3;
        } else if (da > 15.0f && da > dd / std::max(1.0f, startDistance_) * 57.3f) {
            next = 4;
        }
        if (next != 2) {
            Emit(2, 2, gestureCenter_, 1.0f, 0.0f, zero);
            state_ = next;
            startDistance_ = lastDistance_;
            startAngle_ = lastAngle_;
            Emit(next, 0, centre, 1.0f, 0.0f, zero);
        }
    }
    if (state_ == 2 || state_ == 3 || state_ == 4) {
        float scale = 1.0f, rotation = 0.0f;
        if (state_ == 4) {
            rotation = NormalizeAngle(angle - lastAngle_);
            lastAngle_ = angle;
        } else if (state_ == 3) {
            scale = lastDistance_ <= 0.001f ? 1.0f : distance / lastDistance_;
            lastDistance_ = distance;
        }
        const Vector2 offset{centre.x - gestureCenter_.x, centre.y - gestureCenter_.y};
        gestureCenter_ = centre;
        Emit(state_, 1, centre, scale, rotation, offset);
    }
}

void SwfGestureRecognizer::UpdateSingleTouch() {
    const int32_t t = activeTouchIds_[0];
    const Vector2 p = touches_[t]->stagePosition;
    const double now = Now();
    if (state_ != 0) multiTouchSeen_ = true;
    switch (state_) {
    case 1:
        if (DistanceFromStart(t) > 200.0f) state_ = 0;
        break;
    case 2: EndGesture(false); break;
    case 5: {
        if (t == pressTouchId_ && now - gestureStartTime_ <= 0.5 && DistanceFromStart(t) <= 200.0f) {
            SwfGestureEventData e = Make(5, 3, pressPosition_, 1.0f, 0.0f, Vector2{});
            e.touchCount = 2;
            e.tapPosition = tapPosition_;
            GestureRecognized.Invoke(e);
        }
        state_ = 0;
        break;
    }
    default: break;
    }
    if (swipeTracking_ && swipeTouchId_ == t) {
        swipePrevious_ = swipeLast_;
    } else {
        swipeTracking_ = true;
        swipeTouchId_ = t;
        swipeStart_ = swipePrevious_ = Sample{p, now};
    }
    swipeLast_ = Sample{p, now};
}

void SwfGestureRecognizer::EndGesture(bool canceled) {
    if (state_ == 1 && !canceled) {
        if (Now() - gestureStartTime_ <= GestureDetail::kTapSeconds) {
            SwfGestureEventData e = Make(1, 3, gestureStartCenter_, 1.0f, 0.0f, Vector2{});
            e.touchCount = 2;
            GestureRecognized.Invoke(e);
        }
    } else if (state_ != 0 && state_ != 5) {
        SwfGestureEventData e = Make(state_, 2, gestureCenter_, 1.0f, 0.0f, Vector2{});
        e.canceled = canceled;
        GestureRecognized.Invoke(e);
    }
    state_ = 0;
}

void SwfGestureRecognizer::CheckSwipe() {
    const Vector2 stroke{swipeLast_.position.x - swipeStart_.position.x,
                         swipeLast_.position.y - swipeStart_.position.y};
    const double duration = swipeLast_.time - swipeStart_.time;
    const double step = swipeLast_.time - swipePrevious_.time;
    const float lastMove = GestureDetail::Length(
        Vector2{swipeLast_.position.x - swipePrevious_.position.x, swipeLast_.position.y - swipePrevious_.position.y});
    const bool slow = !(step > 0.0 && lastMove / step >= 500.0);
    const float ax = std::fabs(stroke.x), ay = std::fabs(stroke.y);
    if (GestureDetail::Length(stroke) >= 50.0f && !multiTouchSeen_ && duration >= 0.0 &&
        duration <= GestureDetail::kSwipeSeconds && !slow && (ax >= 2.0f * ay || ay >= 2.0f * ax)) {
        SwfGestureEventData e = Make(6, 3, swipeLast_.position, 1.0f, 0.0f, stroke);
        e.touchCount = 0;
        GestureRecognized.Invoke(e);
    }
}

void SwfGestureRecognizer::Cancel() {
    EndGesture(true);
    swipeTracking_ = false;
    swipeTouchId_ = 0;
    multiTouchSeen_ = false;
    touches_.clear();
    activeTouchIds_.clear();
}

}  // namespace Veltrane::Input
