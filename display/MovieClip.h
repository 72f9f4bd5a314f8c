// Display object with a timeline: sprites, the main timeline and loaded movies.
#pragma once

#include <optional>
#include <string>

#include "display/DisplayObjectContainer.h"

namespace Veltrane::Display {

class MovieClip : public DisplayObjectContainer {
public:
  MovieClip();
  ~MovieClip() override;

  void Trace(GcTracer& tracer) override;
  const char* GetClassName() const override;
  MovieClip* AsMovieClip() override;
  bool HasTimeline() const override;
  void AdvanceFrame() override;
  void OnRemoved() override;

  // Roots a movie loaded into it; its target path is "_root".
  std::uint8_t loadedMovieRoot = 0;
  // Root of a movie: the main timeline or loaded content.
  std::uint8_t movieRoot = 0;
  // For clips placed on the Stage as levels.
  std::optional<std::u16string> levelName;
  // Replaces the clip's own content in pointer tests.
  DisplayObject* hitArea = nullptr;
};

}  // namespace Veltrane::Display
