#include "app/VeltraneApp.h"

#include <algorithm>
#include <limits>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VeltraneVersion.h"
#include "base/AppServices.h"
#include "base/LoadTiming.h"
#include "base/PlayerPrefs.h"
#include "base/GcHeap.h"
#include "base/Profiler.h"
#include "app/InputScript.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "core/SwfRuntime.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"
#include "core/shell/LaunchOptions.h"
#include "core/shell/SWFPlayer.h"
#include "gfx/FrameClock.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/GpuTimer.h"
#include "gfx/ProgramBinaryCache.h"
#include "gfx/ProgramVariants.h"
#include "gfx/RenderTexture.h"
#include "gfx/SystemInfo.h"
#include "platform/CrashReporter.h"
#include "platform/Host.h"
#include "platform/HttpTransfer.h"
#include "platform/Log.h"
#include "platform/ScreenMetrics.h"
#include "platform/Wallpaper.h"
#include "os/SharedObjectStore.h"

namespace Veltrane {

namespace VeltraneAppDetail {

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Whether the option takes the next argument as its value.
bool TakesValue(const std::string& key) {
    static const char* const kIgnoringCase[] = {"-swf",
                                                "-flashvars",
                                                "-veltrane-bench",
                                                "-veltrane-bench-record",
                                                "-veltrane-embedded-source",
                                                "-veltrane-movie-url",
                                                "-veltrane-play-record",
                                                "-veltrane-save-id",
                                                "-veltrane-soak",
                                                "-veltrane-soak-swf",
                                                "-veltrane-open-game",
                                                "-veltrane-host-input"};
    static const char* const kExact[] = {"--proxy",
                                         "-P",
                                         "--parameter",
                                         "--base",
                                         "--quality",
                                         "--align",
                                         "--scale",
                                         "--letterbox",
                                         "--player-version",
                                         "--player-runtime",
                                         "--frame-rate",
                                         "--config",
                                         "--profile",
                                         "--load-behavior",
                                         "--storage",
                                         "--width",
                                         "--height",
                                         "--graphics",
                                         "--power",
                                         "--open-url-mode",
                                         "--filesystem-access-mode",
                                         "--gamepad-button",
                                         "--socket-allow",
                                         "--tcp-connections",
                                         "--avm2-optimizer",
                                         "--save-directory",
                                         "--cache-directory"};
    for (const char* option : kIgnoringCase) {
        if (EqualsIgnoringCase(key, option)) return true;
    }
    for (const char* option : kExact) {
        if (key == option) return true;
    }
    return false;
}

// The shader warm-up's share of each frame.
constexpr double kShaderWarmUpMilliseconds = 4.0;

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace VeltraneAppDetail

namespace VeltraneAppDetail {

bool StartsIgnoringCase(const std::string& text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return text.size() >= length && EqualsIgnoringCase(text.substr(0, length), prefix);
}

std::string EscapeParameter(const std::string& text, bool escapeEquals) {
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '&' || c == '+' || (escapeEquals && c == '=')) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%00" stays as written: a NUL byte would cut the path short further down.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            const char byte = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            if (byte != 0) {
                out += byte;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace VeltraneAppDetail

NormalisedArguments NormaliseArguments(const std::vector<std::string>& input) {
    using namespace VeltraneAppDetail;
    NormalisedArguments result;
    std::string flashVars, parameters, positional;
    bool movieNamed = false;
    for (size_t i = 0; i < input.size(); ++i) {
        const std::string& arg = input[i];
        std::string key = arg;
        std::string inlineValue;
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0) {
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                key = arg.substr(0, equals);
                inlineValue = arg.substr(equals + 1);
                hasInline = true;
            }
        }
        if (key == "--full-screen" || key == "--fullscreen" || EqualsIgnoringCase(key, "-fullscreen")) {
            result.fullScreen = true;
            continue;
        }
        if (arg.size() >= 2 && arg[0] == '-' && TakesValue(key)) {
            std::string value;
            if (hasInline) {
                value = inlineValue;
            } else if (i + 1 < input.size()) {
                value = input[++i];
            } else {
                continue;
            }
            if (key == "-P" || key == "--parameter") {
                const size_t equals = value.find('=');
                const std::string name = value.substr(0, equals);
                const std::string text = equals == std::string::npos ? std::string() : value.substr(equals + 1);
                if (!name.empty()) {
                    if (!parameters.empty()) parameters += '&';
                    parameters += EscapeParameter(name, true) + "=" + EscapeParameter(text, false);
                }
            } else if (key == "--proxy") {
                result.proxy = value;
            } else if (EqualsIgnoringCase(key, "-flashvars")) {
                flashVars = value;
            } else if (key.rfind("--", 0) == 0) {
                // Accepted for compatibility; this player has no use for it.
            } else {
                if (EqualsIgnoringCase(key, "-swf") || EqualsIgnoringCase(key, "-veltrane-movie-url"))
                    movieNamed = true;
                result.args.push_back(key);
                result.args.push_back(value);
            }
            continue;
        }
        if (arg.rfind("--", 0) == 0) continue;
        if (!arg.empty() && arg[0] == '-') {
            result.args.push_back(arg);
            continue;
        }
        positional = arg;
    }
    if (!positional.empty() && !movieNamed) {
        if (StartsIgnoringCase(positional, "http://") || StartsIgnoringCase(positional, "https://")) {
            result.args.emplace_back("-veltrane-movie-url");
            result.args.push_back(positional);
        } else {
            result.args.emplace_back("-swf");
            if (StartsIgnoringCase(positional, "file://")) {
                std::string rest = positional.substr(7);
                if (rest.size() > 9 && StartsIgnoringCase(rest, "localhost/")) rest = rest.substr(9);
                result.args.push_back(PercentDecode(rest));
            } else {
                result.args.push_back(positional);
            }
        }
    }
    if (!parameters.empty()) flashVars += (flashVars.empty() ? "" : "&") + parameters;
    if (!flashVars.empty()) {
        result.args.emplace_back("-flashvars");
        result.args.push_back(flashVars);
    }
    return result;
}

bool IsDroppedMovie(const std::string& path) {
    if (path.size() < 5) return false;
    return VeltraneAppDetail::EqualsIgnoringCase(path.substr(path.size() - 4), ".swf");
}

std::string CrashTestMode(const std::string& arg) {
    static const std::string kSwitch = "-veltrane-crash-test";
    if (arg.compare(0, kSwitch.size(), kSwitch) != 0) return {};
    if (arg.size() > kSwitch.size() + 1 && arg[kSwitch.size()] == '=') return arg.substr(kSwitch.size() + 1);
    return "fault";
}

std::string ProgramCacheFolder(const std::function<const char*(const char*)>& environment) {
    const char* off = environment("VELTRANE_PROGRAM_CACHE");
    if (off != nullptr && std::strcmp(off, "0") == 0) return {};
    const char* cache = environment("XDG_CACHE_HOME");
    // The XDG rule: a relative value is ignored.
    if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/veltrane/programs";
    const char* home = environment("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/veltrane/programs";
    return {};
}

VeltraneApp::VeltraneApp() = default;
VeltraneApp::~VeltraneApp() = default;

std::string FindNamedMovie(const std::vector<std::string>& args) {
    std::string named, positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() >= 2 && arg[0] == '-') {
            if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) continue;
            if (!VeltraneAppDetail::TakesValue(arg)) continue;
            if (i + 1 < args.size() && (VeltraneAppDetail::EqualsIgnoringCase(arg, "-swf") ||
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

// Start-up steps that wait for subsystems this build lacks: the audio mixer's
// output rate (5), the UI resource loader and toolkit (6, 14), the keyboard
// layout kind (16: the host cannot tell it; the input state's keyboard serves),
// and the opening boot sequence (17). The back-button handling (23) has no
// meaning on this platform.
bool VeltraneApp::Initialize(Platform::Host& host, const std::vector<std::string>& args) {
    host_ = &host;
    NormalisedArguments normalised = NormaliseArguments(args);
    args_ = std::move(normalised.args);
    const std::string proxy = normalised.proxy.empty() ? FindProxySetting({}) : normalised.proxy;
    if (!proxy.empty()) Platform::HttpProxy = proxy;
    Log::Info("%s %s starting", Platform::ProductName(), VELTRANE_VERSION_TEXT);
    CrashReporter::SetHost(&host);
    Platform::Host* target = &host;
    AppServices::quitHook = [target] { target->RequestQuit(); };
    AppServices::PersistentDataPath = host.GetUserDataPath();
    AppServices::DataPath = host.GetDataPath();
    AppServices::DocumentsPath = host.GetDocumentsPath();
    AppServices::ValidationSavesPath = host.GetDataPath();
    startTime_ = host.GetTime();
    ScreenMetrics::Refresh(host);
    Gfx::GLState::SetBackbufferSize(ScreenMetrics::width, ScreenMetrics::height);
    Gfx::SystemInfo::ProbeDevice();
    CrashReporter::RefreshSystemHeader();
    // The game library offers a pending report to the user; until it exists the
    // report is named in the log once per run and stays for the library.
    if (const auto report = CrashReporter::LoadPendingReport()) {
        Log::Warning("A crash report of an earlier run is waiting: %s", report->reason.c_str());
    }

    // The shader warm-up list: the variants earlier runs built, prepared a few each frame.
    if (const char* list = std::getenv("VELTRANE_SHADER_LIST")) Gfx::LoadShaderVariantList(list);
    // Linked programs of earlier runs, under the XDG cache folder ("VELTRANE_PROGRAM_CACHE=0" turns it off).
    Gfx::ProgramBinaryCache::SetFolder(ProgramCacheFolder([](const char* name) { return std::getenv(name); }));

    for (const std::string& arg : args_) {
        const std::string mode = CrashTestMode(arg);
        if (!mode.empty()) host.PostToMainThread([mode] { CrashReporter::RunCrashTest(mode); });
    }

    if (normalised.fullScreen) {
        host.PostToMainThread([target] { target->SetFullscreen(true); });
    }

    // The collector sees the process's footprint. The shell pins its runtime, so it needs no root of its own.
    GcHeap::Instance().memoryProbe = [] { return Profiler::GetProcessFootprint(); };

    // Movies that are not ActionScript 3 run their scripts on the ActionScript 1/2 machine.
    Avm1::Avm1ScriptMachineHost::Install();
    // The device layer counts pointer rows from the bottom of the window.
    InputSystem::SetWindowHeightProvider([] { return ScreenMetrics::height; });
    // The input devices the host offers: touch, gamepads and the input method's switch.
    InputSystem::SetTouchSupported(host.HasTouchScreen());
    InputSystem::SetGamepadProviders(
        [target] { return target->GetGamepadCount(); },
        [target](int32_t index, Platform::GamepadState& state) { return target->GetGamepadState(index, state); });
    InputSystem::SetImeHandler([target](bool enabled) { target->SetImeEnabled(enabled); });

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
    // The window gets room for the menu bar above the movie (none in a conformance run, which shows no bar).
    shell_->presentationChanged = [this](const Core::PresentationSize& size) {
        if (!host_ || !shell_) return;
        const bool bar = shell_->OverlaysEnabled() && !shell_->conformMode;
        host_->ResizeWindow(size.width, size.height, bar ? Core::SWFPlayer::kMenuBarBaseHeight : 0);
    };
    shell_->setFullScreen = [this](bool on) {
        if (host_) host_->SetFullscreen(on);
    };
    shell_->isFullScreen = [this] { return host_ && host_->IsFullscreen(); };
    // The shell's own pointer; the UI resources that could hold a picture of it do not exist yet.
    shell_->loadDefaultCursor = [] { return std::optional<Core::CursorImage>(Core::DefaultArrowCursor()); };
    shell_->setPlatformCursor = [this](const Core::CursorImage* image, int32_t hotX, int32_t hotY) {
        if (!host_) return;
        if (!image) return host_->SetCursor(Platform::CursorKind::Arrow);
        host_->SetCustomCursor(reinterpret_cast<const uint8_t*>(image->pixels.data()), image->width, image->height,
                               hotX, hotY);
    };
    shell_->setClipboardText = [this](const std::string& text) {
        if (host_) host_->SetClipboardText(text);
    };
    shell_->setWindowTitle = [this](const std::string& title) {
        if (host_) host_->SetWindowTitle(title);
    };
    shell_->openUrl = [this](const std::string& url) {
        if (host_) host_->OpenUrl(url);
    };
    // The shell's shortcuts and Escape in full screen keep their keys from the movie.
    shell_->reserveKey = [this](std::int32_t keyCode, bool reserved) {
        Core::SwfRuntime* runtime = shell_ ? shell_->Runtime() : nullptr;
        if (runtime != nullptr && runtime->movieInput != nullptr)
            runtime->movieInput->SetReservedKey(keyCode, reserved);
    };
    shell_->showOpenDialog = [this](const Core::MovieFileFilter& filter, std::function<void(const std::string&)> done) {
        if (!host_) return done(std::string());
        host_->ShowOpenFileDialog({Platform::FileDialogFilter{filter.name, filter.extensions}},
                                  [done](const std::string& path, std::vector<uint8_t>) { done(path); });
    };
    // Menus, the menu bar and notices are painted over the movie.
    shell_->EnableOverlays();
    shell_->Initialize();
    // The collector holds back while the movie has input waiting to be delivered.
    GcHeap::Instance().busyProbe = [this] {
        Core::SwfRuntime* runtime = shell_ ? shell_->Runtime() : nullptr;
        const Input::SwfInputManager* input = runtime ? runtime->movieInput : nullptr;
        return input != nullptr &&
               (!input->pendingKeyDowns.empty() || !input->pendingKeyUps.empty() || !input->touchEventQueue.empty());
    };
    // The command-line movie opens on the first frame, once the window is placed; a conformance
    // run opens it here, so that a movie that cannot open ends the process with a failure status.
    if (shell_->conformTarget > 0) {
        // A conformance run takes its input script whatever the window's focus.
        Input::SwfInputManager::SetAlwaysFocused(true);
        startMoviePending_ = false;
        if (!shell_->OpenStartMovie() && shell_->QuitRequested()) return false;
    } else if (std::find(args_.begin(), args_.end(), "-veltrane-direct-game") != args_.end() &&
               std::find(args_.begin(), args_.end(), "-veltrane-wallpaper") == args_.end()) {
        // A direct start opens its movie now. One that cannot open leaves the window up with its message, as
        // the first frame's open would. The wallpaper asks the desktop first and opens its movie later.
        startMoviePending_ = false;
        if (shell_->OpenStartMovie() && shell_->HasMovie()) {
            Log::Info("VELTRANE_GAME_READY %s %.2f fps", shell_->IsActionScript3() ? "AVM2" : "AVM1",
                      static_cast<double>(shell_->Presentation().frameRate));
        }
    }
    return true;
}

// Kinds that wait for the player shell: focus and suspension reach it (2 to
// 5), and dropped or opened movies are opened by it (18, 20).
void VeltraneApp::HandleEvent(const Platform::Event& event) {
    if (!host_) return;
    using Platform::EventKind;
    switch (event.type) {
    case EventKind::Quit: host_->RequestQuit(); return;
    case EventKind::Resized: ScreenMetrics::Refresh(*host_); break;
    case EventKind::FocusGained:
        focused_ = true;
        if (shell_) shell_->windowFocused = true;
        break;
    case EventKind::FocusLost:
        focused_ = false;
        if (shell_) shell_->windowFocused = false;
        break;
    case EventKind::Minimised:
        // A minimised window may be closed without coming back: the movie's saves are written now.
        if (shell_) shell_->SetSuspended(true);
        Script::SharedObjectStore::WaitForPendingSaves();
        break;
    case EventKind::Restored:
        if (shell_) shell_->SetSuspended(false);
        break;
    case EventKind::FileDropped:
        // Only movie files are taken from a drop; anything else is left alone without a message.
        if (shell_ && IsDroppedMovie(event.path)) {
            startMoviePending_ = false;
            shell_->OpenSource(event.path);
        }
        return;
    case EventKind::OpenRequest:
        if (shell_) {
            startMoviePending_ = false;
            shell_->OpenSource(event.path);
        }
        return;
    default: break;
    }
    // The shell's shortcuts and menus see the keys and the mouse the same tick the movie does.
    if (shell_ &&
        (event.type == EventKind::KeyDown || event.type == EventKind::KeyUp || event.type == EventKind::FocusLost ||
         ((event.type == EventKind::PointerMoved || event.type == EventKind::PointerDown ||
           event.type == EventKind::PointerUp || event.type == EventKind::PointerLeft) &&
          event.pointerKind == 0))) {
        shell_->QueueKeyEvent(event);
    }
    RouteEvent(event);
}

void VeltraneApp::RouteEvent(const Platform::Event& event) {
    using Platform::EventKind;
    // The live input state and the keyboard device take every routed event
    // once the input layer joins the build.
    auto isPointer = [](EventKind kind) {
        return (kind >= EventKind::PointerMoved && kind <= EventKind::PointerCancel) || kind == EventKind::PointerLeft;
    };
    // A move replaces the latest pending move of the same pointer when nothing
    // else of that pointer came in between.
    if (event.type == EventKind::PointerMoved) {
        for (size_t i = pendingEvents_.size(); i-- > 0;) {
            Platform::Event& pending = pendingEvents_[i];
            if (!isPointer(pending.type) || pending.pointerKind != event.pointerKind ||
                pending.pointerId != event.pointerId) {
                continue;
            }
            if (pending.type == EventKind::PointerMoved && pending.modifiers == event.modifiers) {
                pending = event;
                return;
            }
            break;
        }
    }
    pendingEvents_.push_back(event);
}

void VeltraneApp::LoadInputScript() {
    inputScriptLoaded_ = true;
    const char* value = std::getenv("VELTRANE_INPUT_SCRIPT");
    if (!value || !value[0]) return;
    inputScript_ = std::make_unique<InputScript>(InputScript::Parse(InputScript::ReadSource(value)));
    Log::Info("VELTRANE_INPUT_SCRIPT: %d events", static_cast<int>(inputScript_->Size()));
}

void VeltraneApp::EndPhase(int phase) {
    const int64_t now = VeltraneAppDetail::SteadyNowNs();
    phases_.seconds[static_cast<size_t>(phase)] += static_cast<double>(now - phaseMark_) / 1e9;
    phaseMark_ = now;
}

// Frame steps that wait for subsystems this build lacks: the session
// recorder (8), the back button and keyboard device (10, 11), the UI toolkit
// (12, 22, 24), the boot sequence's frame-rate limit (15), the stats overlay
// and the library (17, 20), the settings panel and the runtime observer (18,
// 21), and the pooled render textures' trimming (25).
void VeltraneApp::Frame() {
    if (!host_) return;
    const int64_t frameStart = VeltraneAppDetail::SteadyNowNs();
    if (lastFrameStart_ != 0) {
        frameIntervals_[static_cast<size_t>(frameIntervalIndex_)] = frameStart - lastFrameStart_;
        frameIntervalIndex_ = (frameIntervalIndex_ + 1) % static_cast<int>(frameIntervals_.size());
    }
    lastFrameStart_ = frameStart;
    if (phaseMark_ == 0) phaseMark_ = frameStart;
    Gfx::GpuTimer::BeginFrame();
    EndPhase(0);  // GL wait
    const int64_t workStart = phaseMark_;
    Gfx::WarmUpShaderVariants(VeltraneAppDetail::kShaderWarmUpMilliseconds);
    ScreenMetrics::Refresh(*host_);

    const double now = host_->GetTime();
    const double delta = hasLastFrameTime_ ? std::max(now - lastFrameTime_, 0.0) : 0.0;
    hasLastFrameTime_ = true;
    lastFrameTime_ = now;
    FrameClock::FrameDeltaTime = static_cast<float>(std::min(delta, 1.0 / 3.0));
    FrameClock::FrameTime += FrameClock::FrameDeltaTime;
    FrameClock::ApplicationTime = static_cast<float>(now - startTime_);
    Gfx::GLState::SetBackbufferSize(ScreenMetrics::width, ScreenMetrics::height);

    if (!inputScriptLoaded_) LoadInputScript();
    if (inputScript_) {
        inputScript_->DeliverDue(host_->GetTime() - startTime_, [this](const Platform::Event& event) {
            if (host_) HandleEvent(event);
        });
    }
    // The device layer takes the routed events; the movie's input manager
    // reads it when the shell ticks the movie.
    const double inputTime = host_->GetTime() - startTime_;
    for (const Platform::Event& event : pendingEvents_) InputSystem::QueueHostEvent(event, inputTime);
    InputSystem::Update(inputTime);
    pendingEvents_.clear();
    EndPhase(1);  // input
    if (shell_) {
        if (startMoviePending_) {
            startMoviePending_ = false;
            shell_->OpenStartMovie();
        }
        if (Core::SwfRuntime* runtime = shell_->Runtime()) runtime->hostWindowFocused = focused_;
        shell_->windowFocused = focused_;
        shell_->screenDpi = ScreenMetrics::dpi;
        shell_->screenWidth = ScreenMetrics::width;
        shell_->screenHeight = ScreenMetrics::height;
        shell_->Update(delta);
        shell_->RunQueuedCallbacks();
        if (shell_->QuitRequested()) host_->RequestQuit();
    }
    EndPhase(2);  // player
    if (shell_) PaceHost();
    EndPhase(3);  // library+views
    EndPhase(4);  // OnGUI
    EndPhase(5);  // UI layout
    if (!host_) return;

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
    if (shell_) shell_->DrawStage(ScreenMetrics::width, ScreenMetrics::height);
    if (firstPictureState_ == 0 && graphicsReadyNs_ != 0 && shell_ && shell_->HasPresentedFrame())
        firstPictureState_ = 1;
    EndPhase(6);  // game render
    if (shell_) {
        // The menu bar, menus and notice go over the picture.
        Gfx::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Gfx::GLState::Reset();
        shell_->DrawOverlays(ScreenMetrics::width, ScreenMetrics::height);
    }
    EndPhase(7);  // UI render

    ++frameCount_;
    // Pooled render targets not used for a while are released.
    Gfx::RenderTexture::UpdateTemporaries(frameCount_);
    Gfx::GpuTimer::EndFrame();
    EndPhase(8);  // GC+end

    PerformanceCounters counters;
    counters.phases = phases_;
    counters.gpuMs = Gfx::GpuTimer::TotalMilliseconds;
    counters.gpuSamples = Gfx::GpuTimer::MeasuredFrames;
    diagnostics_.AtFrameEnd(static_cast<double>(FrameClock::ApplicationTime), counters);

    const int64_t frameEnd = VeltraneAppDetail::SteadyNowNs();
    phases_.hostFrameSeconds += static_cast<double>(frameEnd - workStart) / 1e9;
    ++phases_.hostFrames;
    lastFrameEnd_ = frameEnd;
    phaseMark_ = frameEnd;
}

// The movie's frame rate, the frame-rate limit (battery saver or a hidden
// window) and the swap interval, each handed to the host when it changes.
void VeltraneApp::PaceHost() {
    const float rate = shell_->HasMovie() ? shell_->Presentation().frameRate : 0.0f;
    if (rate != movieFrameRate_) {
        movieFrameRate_ = rate;
        host_->SetMovieFrameRate(rate);
    }
    float limit = 0.0f;
    if (PlayerPrefs::GetInt("Veltrane.Library.BatterySaver", 0) != 0 || host_->IsWindowOccluded())
        limit = rate <= 0.0f ? 30.0f : std::max(30.0f, std::ceil(rate));
    if (limit != frameRateLimit_) {
        frameRateLimit_ = limit;
        host_->SetFrameRateLimit(limit);
    }
    const int vsync = PlayerPrefs::GetInt("Veltrane.Library.VSync", 1) != 0 ? 1 : 0;
    if (vsync != vsync_) {
        vsync_ = vsync;
        host_->SetVSync(vsync != 0);
    }
}

// Waits for the player shell: its collection step and idle work in the time
// left before the next frame (2 to 5), and the SWF cache's pruning (6).
int64_t IdleDeadline(const std::array<int64_t, 30>& intervals, double frameRate, double frameRateLimit,
                     int64_t frameStart, int64_t frameEnd, int64_t now) {
    // Until 30 frames have run the interval ring says nothing: no idle work yet.
    int64_t shortest = std::numeric_limits<int64_t>::max();
    for (const int64_t interval : intervals) shortest = interval <= 0 ? 0 : std::min(shortest, interval);
    double rate = frameRate >= 1.0 ? frameRate : 60.0;
    if (frameRateLimit > 0.0) rate = std::min(rate, frameRateLimit);
    const int64_t delay = std::min(shortest, static_cast<int64_t>(1e9 / rate));
    if (delay < 4'166'666 || frameEnd <= frameStart) return 0;
    const int64_t deadline = now + std::min<int64_t>(delay, 50'000'000) + frameStart - frameEnd - 3'000'000;
    return deadline - now >= 1'000'000 ? deadline : 0;
}

int64_t VeltraneApp::NextFrameDelay() {
    const int64_t start = VeltraneAppDetail::SteadyNowNs();
    // Called right after the swap: the frame with the first picture is on screen.
    if (firstPictureState_ == 1) {
        firstPictureState_ = 2;
        if (Core::LoadTimingEnabled()) {
            Log::Info("[Veltrane load] first frame presented %.1f ms",
                      static_cast<double>(Core::LoadTimingNow() - graphicsReadyNs_) / 1e6);
        }
    }
    Core::SwfRuntime* runtime = shell_ ? shell_->Runtime() : nullptr;
    const uint64_t movieFrames = runtime != nullptr ? runtime->framesRunTotal : lastMovieFrames_;
    const bool movieFrameRan = movieFrames != lastMovieFrames_;
    lastMovieFrames_ = movieFrames;
    const bool collected = GcHeap::Instance().Collect(movieFrameRan) && shell_ != nullptr;
    if (shell_ && !collected) {
        const int64_t deadline = IdleDeadline(frameIntervals_, movieFrameRate_, frameRateLimit_, lastFrameStart_,
                                              lastFrameEnd_, VeltraneAppDetail::SteadyNowNs());
        if (deadline != 0) shell_->RunIdleWork(deadline);
    }
    const int64_t spent = VeltraneAppDetail::SteadyNowNs() - start;
    phases_.seconds[8] += static_cast<double>(spent) / 1e9;
    phases_.hostFrameSeconds += static_cast<double>(spent) / 1e9;
    return spent;
}

void VeltraneApp::FillAudio(float* samples, int32_t frameCount) {
    if (samples && frameCount > 0) std::memset(samples, 0, static_cast<size_t>(frameCount) * 2 * sizeof(float));
}

void VeltraneApp::Shutdown() {
    GcHeap::Instance().busyProbe = nullptr;
    shell_.reset();
    // Saves the movie wrote on its way out are on disk before the process ends.
    Script::SharedObjectStore::WaitForPendingSaves();
    InputSystem::SetWindowHeightProvider(nullptr);
    InputSystem::SetGamepadProviders(nullptr, nullptr);
    InputSystem::SetImeHandler(nullptr);
    pendingEvents_.clear();
    AppServices::quitHook = nullptr;
    CrashReporter::SetHost(nullptr);
    host_ = nullptr;
}

}  // namespace Veltrane
