// Root of the display list of a player window.
#pragma once

#include <functional>

#include "display/DisplayObjectContainer.h"

namespace Veltrane::Display {

class MovieClip;
class TextFieldObject;

class Stage : public DisplayObjectContainer {
public:
  Stage();
  ~Stage() override;

  void Trace(GcTracer& tracer) override;
  const char* GetClassName() const override;

  // Sets or clears the focused interactive object.
  void SetFocus(DisplayObject* object, std::int32_t flag);
  // Clears the focus when it lies on |object| or inside it; true when it did.
  bool ClearFocusWithin(DisplayObject* object);
  // The part of the Stage visible in the viewport, in Stage twips.
  TwipsRect ComputeViewTransform();

  DisplayObject* focusedObject = nullptr;
  // Installed by the ActionScript 1/2 layer: whether a movie clip has button event handlers.
  std::function<bool(MovieClip*)> buttonClipPredicate;
  // May name another object whose content decides a button clip's hit test.
  std::function<DisplayObject*(MovieClip*)> hitAreaResolver;
  // The SWF version that decides a text field's layout rules; unset counts as recent.
  std::function<std::int32_t(TextFieldObject&)> textFieldVersion;
  // Device pixels per Stage pixel; 0 until the player publishes one.
  double contentsScaleFactor = 0.0;
  // Visible area in Stage twips, kept by the player shell.
  TwipsRect viewRect{0, 0, 0, 0};
};

}  // namespace Veltrane::Display
