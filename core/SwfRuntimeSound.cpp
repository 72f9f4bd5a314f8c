// Player-wide sound settings, timeline sound starts and the saves flush.
#include <algorithm>
#include <cmath>
#include <exception>

#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/SwfRuntime.h"
#include "tags/SwfMovie.h"
#include "tags/SwfSoundCharacter.h"

namespace Veltrane::Core {

void SwfRuntime::StartSound(SwfMovieContext* context, const std::shared_ptr<Tags::SwfStartSoundCommand>& command) {
    if (!command) return;
    if (context == nullptr) context = movieContexts.empty() ? nullptr : movieContexts.front();
    if (command->ClassName && !command->ClassName->empty()) {
        std::uint16_t id = 0;
        std::shared_ptr<Tags::SwfCharacter> found;
        if (context != nullptr && context->movie &&
            context->movie->FindExportedCharacter(*command->ClassName, id, found)) {
            command->SoundId = id;
        } else {
            const std::string name = context != nullptr && !context->url.empty()
                                         ? TextEncoding::Utf16ToUtf8(context->url)
                                         : std::string("main movie");
            if (diagnostics)
                diagnostics->Warn(SwfDiagnosticCategories::Audio,
                                  "StartSound2 in '" + name + "' references unknown sound linkage '" +
                                      TextEncoding::Utf16ToUtf8(*command->ClassName) + "'.");
            return;
        }
    }
    SwfMovieContext* owner = nullptr;
    std::uint16_t resolvedId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    if (!ResolveCharacter(context, command->SoundId, owner, resolvedId, character)) return;
    if (dynamic_cast<Tags::SwfSoundCharacter*>(character.get()) == nullptr) return;
    if (playSound && soundEnabled) playSound(owner, resolvedId, command);
}

void SwfRuntime::SetVolume(float volume) { SetHostVolume(volume); }

void SwfRuntime::SetSoundEnabled(bool on) {
    if (recordPlaying) return;
    if (recordHostEvent &&
        recordHostEvent(kHostEventKindPlayer, kHostEventSoundEnabled, {static_cast<std::uint8_t>(on ? 1 : 0)}))
        return;
    soundEnabled = on;
    if (!on && stopSounds) stopSounds();
}

void SwfRuntime::StopAllSounds() {
    if (stopSounds) stopSounds();
}

void SwfRuntime::SampleMixedOutput(std::vector<float>& left, std::vector<float>& right) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    if (addMixedOutput) addMixedOutput(left, right);
    auto clamp = [](float& v) { v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); };
    std::for_each(left.begin(), left.end(), clamp);
    std::for_each(right.begin(), right.end(), clamp);
}

void SwfRuntime::ReportSaveFailure(const std::string& message) {
    if (diagnostics)
        diagnostics->Warn(SwfDiagnosticCategories::Network, "The game's SharedObjects could not be saved: " + message);
}

void SwfRuntime::ShutdownVms() {
    if (!scriptMachines) return;
    // Anything a machine throws is caught: an unknown error must not cost the
    // other machine's saves or the unload.
    auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            ReportSaveFailure(e.what());
        } catch (...) {
            ReportSaveFailure("unknown error");
        }
    };
    if (scriptMachines->HasAvm1()) guarded([this] { scriptMachines->FlushAvm1Saves(); });
    if (scriptMachines->HasAvm2()) guarded([this] { scriptMachines->RunAvm2Shutdown(); });
}

}  // namespace Veltrane::Core
