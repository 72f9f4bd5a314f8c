#include "app/VeltraneApp.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "VeltraneVersion.h"
#include "core/shell/LaunchOptions.h"
#include "core/shell/SWFPlayer.h"
#include "gfx/FrameClock.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/GpuTimer.h"
#include "gfx/SystemInfo.h"
#include "platform/Host.h"
#include "platform/HttpTransfer.h"
#include "platform/Log.h"
#include "platform/ScreenMetrics.h"
#include "platform/Wallpaper.h"

namespace Veltrane {

namespace VeltraneAppDetail {

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Whether the option takes the next argument as its value.
bool TakesValue(const std::string& key) {
  static const char* const kIgnoringCase[] = {
      "-swf", "-flashvars", "-veltrane-bench", "-veltrane-bench-record", "-veltrane-embedded-source",
      "-veltrane-movie-url", "-veltrane-play-record", "-veltrane-save-id", "-veltrane-soak", "-veltrane-soak-swf",
      "-veltrane-open-game", "-veltrane-host-input"};
  static const char* const kExact[] = {
      "--proxy", "-P", "--parameter", "--base", "--quality", "--align", "--scale", "--letterbox",
      "--player-version", "--player-runtime", "--frame-rate", "--config", "--profile", "--load-behavior",
      "--storage", "--width", "--height", "--graphics", "--power", "--open-url-mode",
      "--filesystem-access-mode", "--gamepad-button", "--socket-allow", "--tcp-connections", "--avm2-optimizer",
      "--save-directory", "--cache-directory"};
  for (const char* option : kIgnoringCase) {
    if (EqualsIgnoringCase(key, option)) return true;
  }
  for (const char* option : kExact) {
    if (key == option) return true;
  }
  return false;
}

}  // namespace VeltraneAppDetail

std::string FindNamedMovie(const std::vector<std::string>& args) {
  std::string named, positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() >= 2 && arg[0] == '-') {
      if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) continue;
      if (!VeltraneAppDetail::TakesValue(arg)) continue;
      if (i + 1 < args.size() &&
          (VeltraneAppDetail::EqualsIgnoringCase(arg, "-swf") ||
           VeltraneAppDetail::EqualsIgnoringCase(arg, "-veltrane-movie-url"))) {
        named = args[i + 1];
      }
      ++i;
    } else if (!arg.empty() && arg[0] != '-') {
      positional = arg;
    }
  }
  return named.empty() ? positional : named;
}

std::string FindProxySetting(const std::vector<std::string>& args) {
  std::string proxy;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--proxy" && i + 1 < args.size()) {
      proxy = args[++i];
    } else if (args[i].rfind("--proxy=", 0) == 0) {
      proxy = args[i].substr(8);
    }
  }
  if (!proxy.empty()) return proxy;
  for (const char* name : {"VELTRANE_PROXY", "http_proxy", "HTTP_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && value[0]) return value;
  }
  return {};
}

VeltraneApp::VeltraneApp() = default;
VeltraneApp::~VeltraneApp() = default;

bool VeltraneApp::Initialize(Platform::Host& host, const std::vector<std::string>& args) {
  host_ = &host;
  args_ = args;
  const std::string proxy = FindProxySetting(args_);
  if (!proxy.empty()) Platform::HttpProxy = proxy;
  Log::Info("%s %s starting", Platform::ProductName(), VELTRANE_VERSION_TEXT);
  startTime_ = host.GetTime();
  ScreenMetrics::Refresh(host);
  Gfx::GLState::SetBackbufferSize(ScreenMetrics::width, ScreenMetrics::height);
  Gfx::SystemInfo::ProbeDevice();

  // The player shell: it reads "-swf" (program path first); a lone movie path becomes "-swf" here.
  std::vector<std::string> launch{"veltrane"};
  launch.insert(launch.end(), args_.begin(), args_.end());
  const std::string movie = FindNamedMovie(args_);
  if (!movie.empty() && !Core::FindLaunchOptionValue(launch, "-swf") &&
      !Core::FindLaunchOptionValue(launch, "-veltrane-movie-url")) {
    launch.emplace_back("-swf");
    launch.push_back(movie);
  }
  shell_ = std::make_unique<Core::SWFPlayer>(std::move(launch));
  shell_->presentationChanged = [this](const Core::PresentationSize& size) {
    if (host_) host_->ResizeWindow(size.width, size.height, 0);
  };
  shell_->Initialize();
  // The command-line movie opens on the first frame, once the window is placed; a conformance
  // run opens it here, so that a movie that cannot open ends the process with a failure status.
  if (shell_->conformTarget > 0) {
    startMoviePending_ = false;
    if (!shell_->OpenStartMovie() && shell_->QuitRequested()) return false;
  }
  return true;
}

void VeltraneApp::HandleEvent(const Platform::Event& event) {
  if (!host_) return;
  if (event.type == Platform::EventKind::Quit) {
    host_->RequestQuit();
  } else if (event.type == Platform::EventKind::Resized) {
    ScreenMetrics::Refresh(*host_);
  }
}

void VeltraneApp::Frame() {
  if (!host_) return;
  Gfx::GpuTimer::BeginFrame();
  ScreenMetrics::Refresh(*host_);

  const double now = host_->GetTime();
  const double delta = hasLastFrameTime_ ? std::max(now - lastFrameTime_, 0.0) : 0.0;
  hasLastFrameTime_ = true;
  lastFrameTime_ = now;
  FrameClock::FrameDeltaTime = static_cast<float>(std::min(delta, 1.0 / 3.0));
  FrameClock::FrameTime += FrameClock::FrameDeltaTime;
  FrameClock::ApplicationTime = static_cast<float>(now - startTime_);
  Gfx::GLState::SetBackbufferSize(ScreenMetrics::width, ScreenMetrics::height);

  Gfx::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  Gfx::glViewport(0, 0, ScreenMetrics::width, ScreenMetrics::height);
  Gfx::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  Gfx::glDepthMask(GL_TRUE);
  Gfx::glStencilMask(0xFF);
  Gfx::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  Gfx::glClearStencil(0);
  Gfx::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The calls above went behind the state cache.
  Gfx::GLState::Reset();

  if (shell_) {
    if (startMoviePending_) {
      startMoviePending_ = false;
      shell_->OpenStartMovie();
    }
    shell_->Update(delta);
    if (shell_->QuitRequested()) host_->RequestQuit();
  }

  ++frameCount_;
  Gfx::GpuTimer::EndFrame();
}

int64_t VeltraneApp::NextFrameDelay() { return 0; }

void VeltraneApp::FillAudio(float* samples, int32_t frameCount) {
  if (samples && frameCount > 0) std::memset(samples, 0, static_cast<size_t>(frameCount) * 2 * sizeof(float));
}

void VeltraneApp::Shutdown() {
  shell_.reset();
  host_ = nullptr;
}

}  // namespace Veltrane
