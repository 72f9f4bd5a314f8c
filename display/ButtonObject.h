// ActionScript button: up, over, down and hit state containers.
#pragma once

#include <array>

#include "display/DisplayObjectContainer.h"

namespace Veltrane::Display {

class ButtonObject : public DisplayObjectContainer {
public:
  static constexpr std::int32_t kUpState = 0;
  static constexpr std::int32_t kOverState = 1;
  static constexpr std::int32_t kDownState = 2;
  static constexpr std::int32_t kHitState = 3;

  ButtonObject();
  ~ButtonObject() override;

  void Trace(GcTracer& tracer) override;
  const char* GetClassName() const override;
  ButtonObject* AsButton() override;
  // Whether the hit state contains the point.
  bool HitTestContent(bool shapeFlag, Vector2 stagePoint) override;
  void AdvanceFrame() override;
  void OnRemoved() override;

  // The displayed state container, or null.
  DisplayObjectContainer* GetCurrentState() const;

  std::array<DisplayObjectContainer*, 4> states{};
  std::int32_t currentState = kUpState;
};

}  // namespace Veltrane::Display
