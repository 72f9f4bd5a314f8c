// The application the process entry drives: it publishes the host's facts,
// creates the player shell and ticks it every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"

namespace Veltrane {

namespace Core {
class SWFPlayer;
}

class VeltraneApp final : public Platform::Application {
 public:
  VeltraneApp();
  ~VeltraneApp() override;

  bool Initialize(Platform::Host& host, const std::vector<std::string>& args) override;
  void HandleEvent(const Platform::Event& event) override;
  void Frame() override;
  int64_t NextFrameDelay() override;
  void FillAudio(float* samples, int32_t frameCount) override;
  void Shutdown() override;

  // Frames run so far.
  int32_t FrameCount() const { return frameCount_; }

 private:
  Platform::Host* host_ = nullptr;
  std::vector<std::string> args_;
  double startTime_ = 0.0;
  double lastFrameTime_ = 0.0;
  bool hasLastFrameTime_ = false;
  int32_t frameCount_ = 0;
  std::unique_ptr<Core::SWFPlayer> shell_;
  bool startMoviePending_ = true;
};

// The movie named by "-swf" or "-veltrane-movie-url", else the last argument
// that is neither an option nor an option's value; empty for none.
std::string FindNamedMovie(const std::vector<std::string>& args);

// The proxy named by "--proxy" (separate or inline value), else the first
// non-empty of VELTRANE_PROXY, http_proxy and HTTP_PROXY; empty for none.
std::string FindProxySetting(const std::vector<std::string>& args);

}  // namespace Veltrane
