// The host callbacks of the ActionScript 1/2 context that reach the runtime's
// display, text, stage, bitmap and input-method services, and the display
// builtins' hooks into the interpreter and BitmapData.
#include <memory>
#include <optional>
#include <string>

#include "avm1/Avm1BitmapData.h"
#include "avm1/Avm1BuiltinsHost.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayMembers.h"
#include "avm1/Avm1FilterObject.h"
#include "avm1/Avm1Interpreter.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "avm1/Avm1System.h"
#include "base/SwfDiagnostics.h"
#include "core/SwfInputMethod.h"
#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "display/TextFieldObject.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Avm1 {

// System.IME over the runtime's input method. Commits of the composition are
// raised as the context's composition event.
class Avm1ScriptMachineHost::RuntimeInputMethod final : public Avm1ImeMethod {
public:
    explicit RuntimeInputMethod(Core::SwfInputMethod& method) : method_(method) {
        subscription_ =
            method_.compositionCommitted.Add([this](const std::u16string& text) { compositionChanged.Invoke(text); });
    }
    ~RuntimeInputMethod() override { method_.compositionCommitted.Remove(subscription_); }

    bool IsSupported() override { return method_.IsSupported(); }
    bool GetEnabled() override { return method_.GetEnabled(); }
    void SetEnabled(bool enabled) override { method_.SetEnabled(enabled); }
    std::u16string GetConversionMode() override { return method_.conversionMode; }
    void SetConversionMode(const std::u16string& mode) override { method_.conversionMode = mode; }
    void SetComposition(const std::u16string& text) override { method_.SetComposition(text); }
    std::u16string Convert() override { return method_.Convert(); }

private:
    Core::SwfInputMethod& method_;
    std::int32_t subscription_ = 0;
};

namespace {

// Bitmaps of the library keep their alpha when their kind carries one.
bool BitmapHasAlpha(const Tags::SwfBitmapCharacter& character) {
    switch (character.Kind) {
    case Tags::SwfBitmapKind::JpegWithAlpha:
    case Tags::SwfBitmapKind::Png:
    case Tags::SwfBitmapKind::Gif: return true;
    case Tags::SwfBitmapKind::Lossless: return character.LosslessHasAlpha;
    default: return false;
    }
}

}  // namespace

std::shared_ptr<Display::SwfBitmapSurface> Avm1ScriptMachineHost::LoadExportedBitmap(Core::SwfRuntime& runtime,
                                                                                     const std::u16string& name) {
    if (name.empty()) return nullptr;
    // The movies in load order: the first that exports the name as a bitmap wins.
    for (Core::SwfMovieContext* movie : runtime.movieContexts) {
        if (movie == nullptr || !movie->movie) continue;
        std::uint16_t id = 0;
        std::shared_ptr<Tags::SwfCharacter> character;
        if (!movie->movie->FindExportedCharacter(name, id, character)) continue;
        auto bitmap = std::dynamic_pointer_cast<Tags::SwfBitmapCharacter>(character);
        if (!bitmap) continue;
        // Decoded on the CPU: a script may ask before (or without) any GL context.
        try {
            std::optional<Rendering::SwfTextureCache::PixelBuffer> pixels;
            std::int32_t width = 0;
            std::int32_t height = 0;
            if (bitmap->Kind == Tags::SwfBitmapKind::Lossless) {
                pixels = Rendering::SwfTextureCache::DecodeLosslessPixels(*bitmap, runtime.diagnostics.get());
                width = bitmap->Width;
                height = bitmap->Height;
            } else {
                pixels = Rendering::SwfTextureCache::DecodeJpegPixels(*bitmap, movie->movie->JpegTables, width, height);
            }
            if (!pixels || width <= 0 || height <= 0 ||
                pixels->size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
                continue;
            return Display::SwfBitmapSurface::CreateFromPixels(width, height, *pixels, BitmapHasAlpha(*bitmap));
        } catch (const std::exception& error) {
            if (runtime.diagnostics)
                runtime.diagnostics->Warn(
                    Core::SwfDiagnosticCategories::Avm1,
                    std::string("BitmapData.loadBitmap could not decode the bitmap: ") + error.what());
        }
    }
    return nullptr;
}

void Avm1ScriptMachineHost::InstallRuntimeCallbacks() {
    Core::SwfRuntime& runtime = runtime_;
    Avm1Context& context = *context_;

    // --- Text fields and fonts ---
    context.createTextField = [&runtime](Display::MovieClip* parent, const std::u16string& name, std::int32_t depth,
                                         float x, float y, float width, float height) {
        return runtime.CreateScriptTextField(parent, name, depth, x, y, width, height);
    };
    context.refreshTextFieldFont = [&runtime](Display::TextFieldObject* field) {
        if (field != nullptr) runtime.RefreshTextFieldFont(field);
    };
    context.bindTextFieldVariable = [this](Display::TextFieldObject* field,
                                           const std::optional<std::u16string>& variable) {
        if (field != nullptr) SetTextFieldVariable(*field, variable);
    };
    context.pushTextFieldVariable = [this](Display::TextFieldObject* field) {
        if (field != nullptr) WriteTextFieldVariable(*field);
    };
    context.deviceTextBounds = [&runtime](Display::TextFieldObject* field) { return runtime.DeviceTextBounds(field); };
    context.fontCharacter = [&runtime](std::int32_t movieId,
                                       std::uint16_t id) -> std::shared_ptr<Tags::SwfFontCharacter> {
        Core::SwfMovieContext* movie = runtime.FindMovieContext(movieId);
        Core::SwfMovieContext* owner = nullptr;
        std::shared_ptr<Tags::SwfCharacter> character;
        if (movie == nullptr || !movie->TryResolveCharacter(id, owner, character)) return nullptr;
        return std::dynamic_pointer_cast<Tags::SwfFontCharacter>(character);
    };

    // --- Clip-action order ---
    context.clipActionSequence = [&runtime] { return static_cast<std::int64_t>(runtime.LastClipActionSequence()); };
    context.runClipActionsAfter = [this](std::int64_t marker) {
        if (marker >= 0) RunClipActionsQueuedSince(static_cast<std::uint64_t>(marker));
    };

    // --- Display objects and focus ---
    context.clipActsAsButton = [this](Display::MovieClip* clip) {
        return clip != nullptr && interpreter_ && IsButtonLikeClip(*clip);
    };
    context.stopAllSounds = [&runtime] { runtime.StopAllSounds(); };

    // --- Stage display state ---
    // The state the frame loop last saw (a replayed session's, when one
    // plays); the host's own answer only before the first tick.
    context.isFullScreen = [&runtime] {
        if (runtime.fullScreen.known) return runtime.fullScreen.last;
        return runtime.hostIsFullScreen ? runtime.hostIsFullScreen() : false;
    };
    context.setFullScreen = [&runtime](bool on) {
        // The Stage builtins tell their listeners themselves: the change the
        // host reports next is the one asked for and raises nothing again.
        runtime.displayStateRequest.pending = true;
        runtime.displayStateRequest.fullScreen = on;
        if (runtime.hostSetFullScreen && !runtime.recordPlaying) runtime.hostSetFullScreen(on);
    };
    context.windowSize = [&runtime] {
        return runtime.stage != nullptr ? runtime.stage->viewportSize : Types::Vector2{};
    };

    // --- Bitmaps ---
    // Read from the runtime at each call: the shell installs them after set-up.
    context.drawDisplayObject = [&runtime](Display::DisplayObject* object,
                                           const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                                           const Types::Matrix2D& matrix, const Types::ColorTransform& transform) {
        if (runtime.drawToBitmap && object != nullptr && surface)
            runtime.drawToBitmap(object, surface, matrix, transform);
    };
    context.rendererDraws = [&runtime] { return static_cast<bool>(runtime.drawToBitmap); };
    context.drawBounds = [&runtime](Display::DisplayObject* object, std::int32_t width, std::int32_t height,
                                    const Types::Matrix2D& matrix) -> std::optional<Types::RectInt> {
        if (!runtime.drawBounds || object == nullptr) return std::nullopt;
        return runtime.drawBounds(object, width, height, matrix);
    };
    context.registerFillBitmap = [&runtime](const std::shared_ptr<Display::SwfBitmapSurface>& surface) {
        return runtime.registerScriptBitmap && surface ? runtime.registerScriptBitmap(surface) : std::uint16_t{0};
    };
    context.loadBitmapSurface = [&runtime](const std::u16string& name) { return LoadExportedBitmap(runtime, name); };
    context.loadLibraryBitmap = context.loadBitmapSurface;

    // --- The display builtins' hooks ---
    Avm1DisplayState& display = Avm1DisplayMembers::StateOf(context_);
    display.resolveTarget = [this](Avm1Context* c, const Avm1Value& target,
                                   Display::DisplayObject* base) -> Display::DisplayObject* {
        if (!interpreter_) return nullptr;
        if (base == nullptr && c != nullptr) base = c->CurrentTargetClip();
        return interpreter_->ResolveTargetValue(base, target);
    };
    display.bitmapSurfaceOf = [](const Avm1Value& value) { return Avm1BitmapDataBuiltins::SurfaceOf(value); };
    display.bitmapIdOf = [](Avm1Context* c, const Avm1Value& value) -> std::uint16_t {
        std::shared_ptr<Display::SwfBitmapSurface> surface = Avm1BitmapDataBuiltins::SurfaceOf(value);
        if (!surface || c == nullptr || !c->registerFillBitmap) return 0;
        return c->registerFillBitmap(surface);
    };

    // --- System.IME ---
    inputMethod_ = std::make_unique<RuntimeInputMethod>(runtime.InputMethod());
    context.SetInputMethod(inputMethod_.get());

    // --- What the core builtins ask of the runtime ---
    auto services = std::make_shared<Avm1BuiltinsHost>();
    std::shared_ptr<Core::SwfDiagnostics> diagnostics = runtime.diagnostics;
    services->trace = [diagnostics](const std::u16string& text) {
        if (diagnostics) diagnostics->Trace(text);
    };
    services->updateAfterEvent = [&runtime] { runtime.NotifyUserInput(); };
    services->showSettings = [&runtime](const std::u16string& panel) { runtime.RaiseShowSettings(panel); };
    context.showSettingsPanel = services->showSettings;
    context.captureHub = &runtime.CaptureHub();
    services->userGestureActive = [this] { return UserGestureActive(); };
    services->setClipboard = [&runtime](const std::string& text) {
        if (runtime.setClipboardText) runtime.setClipboardText(text);
    };
    services->movieUrl = [&runtime](Display::DisplayObject* object) -> std::optional<std::u16string> {
        if (object == nullptr) return runtime.movieUrl;
        Core::SwfMovieContext* movie = runtime.FindMovieContext(object->movieId);
        if (movie == nullptr || movie->url.empty()) return runtime.movieUrl;
        return movie->url;
    };
    if (context.builtinsHost) {
        // A host given before set-up (tests, embedders) keeps its own answers.
        Avm1BuiltinsHost& given = *context.builtinsHost;
        if (!given.trace) given.trace = services->trace;
        if (!given.updateAfterEvent) given.updateAfterEvent = services->updateAfterEvent;
        if (!given.movieUrl) given.movieUrl = services->movieUrl;
        if (!given.showSettings) given.showSettings = services->showSettings;
        if (!given.setClipboard) {
            given.setClipboard = services->setClipboard;
            given.userGestureActive = services->userGestureActive;
        }
    } else {
        context.builtinsHost = std::move(services);
    }
}

}  // namespace Veltrane::Avm1
