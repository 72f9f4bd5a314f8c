// Turns the input manager's touch contacts into the gestures of the Flash gesture model:
// two-finger tap, pan, zoom, rotate, press-and-tap and swipe. Positions are stage twips.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/Matrix2D.h"
#include "base/MulticastEvent.h"

namespace Veltrane::Display {
class Stage;
}

namespace Veltrane::Input {

struct SwfTouchContactState;

enum class SwfGestureKind : int32_t {
    None = 0,
    TwoFingerTap = 1,
    Pan = 2,
    Zoom = 3,
    Rotate = 4,
    PressAndTap = 5,
    Swipe = 6
};
enum class SwfGesturePhase : int32_t { Begin = 0, Update = 1, End = 2, All = 3 };

struct SwfGestureEventData {
    int32_t kind = 0;
    int32_t phase = 0;
    Types::Vector2 position;
    Types::Vector2 screenPosition;
    float scale = 1.0f;
    float rotation = 0.0f;
    Types::Vector2 offset;
    int32_t touchCount = 0;
    bool canceled = false;
    Types::Vector2 tapPosition;
};

class SwfGestureRecognizer {
public:
    explicit SwfGestureRecognizer(Display::Stage* stage);

    void Update(const std::map<int32_t, std::shared_ptr<SwfTouchContactState>>& contacts);
    void Cancel();
    // Degrees in -180 to 180.
    static float NormalizeAngle(float degrees);

    std::function<double()> clock;
    MulticastEvent<const SwfGestureEventData&> GestureRecognized;

private:
    struct Sample {
        Types::Vector2 position;
        double time = 0.0;
    };
    void UpdateSingleTouch();
    void UpdateMultiTouch();
    void EndGesture(bool canceled);
    void CheckSwipe();
    float DistanceFromStart(int32_t id) const;
    double StartTime(int32_t id) const;
    double Now() const;
    void SortActive();
    SwfGestureEventData Make(int32_t kind, int32_t phase, Types::Vector2 position, float scale, float rotation,
                             Types::Vector2 offset) const;
    void Emit(int32_t kind, int32_t phase, Types::Vector2 position, float scale, float rotation, Types::Vector2 offset);

    Display::Stage* stage_;
    std::map<int32_t, std::shared_ptr<SwfTouchContactState>> touches_;
    std::vector<int32_t> activeTouchIds_;
    int32_t state_ = 0;
    Types::Vector2 gestureStartCenter_;
    Types::Vector2 gestureCenter_;
    float startDistance_ = 0.0f, startAngle_ = 0.0f, lastDistance_ = 0.0f, lastAngle_ = 0.0f;
    double gestureStartTime_ = 0.0;
    bool swipeTracking_ = false;
    int32_t swipeTouchId_ = 0;
    bool multiTouchSeen_ = false;
    Sample swipeStart_, swipePrevious_, swipeLast_;
    std::map<int32_t, Sample> touchStarts_;
    int32_t pressTouchId_ = 0, tapTouchId_ = 0;
    Types::Vector2 pressPosition_, tapPosition_;
};

}  // namespace Veltrane::Input
