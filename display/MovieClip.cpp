#include "display/MovieClip.h"

#include "base/GcTracer.h"

namespace Veltrane::Display {

MovieClip::MovieClip() = default;

MovieClip::~MovieClip() = default;

void MovieClip::Trace(GcTracer& tracer) {
  DisplayObjectContainer::Trace(tracer);
  tracer.Mark(hitArea);
}

const char* MovieClip::GetClassName() const { return "MovieClip"; }
MovieClip* MovieClip::AsMovieClip() { return this; }
bool MovieClip::HasTimeline() const { return true; }
void MovieClip::AdvanceFrame() { DisplayObjectContainer::AdvanceFrame(); }
void MovieClip::OnRemoved() { DisplayObjectContainer::OnRemoved(); }

}  // namespace Veltrane::Display
