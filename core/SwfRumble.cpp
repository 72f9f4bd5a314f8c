#include "core/SwfRumble.h"

#include <algorithm>
#include <cmath>

#include "display/MovieClip.h"
#include "display/Stage.h"

namespace Veltrane::Core {

SwfRumble& SwfRumble::Shared() {
    // Leaked on purpose: nothing may touch a destroyed instance during exit.
    static SwfRumble* shared = new SwfRumble();
    return *shared;
}

SwfRumble::SoundResult SwfRumble::AnalyseSound(const IRumbleSound& sound, std::int64_t start) {
    SoundResult none;
    const std::int32_t rate = sound.SampleRate();
    const std::int64_t frames = rate > 0 ? sound.FrameCount() : 0;
    const std::int32_t channels = rate > 0 ? std::max(sound.Channels(), 1) : 1;
    start = std::max<std::int64_t>(start, 0);
    if (rate <= 0 || frames - start <= 0) return none;
    const double remaining = static_cast<double>(frames - start) / rate;
    if (remaining < 0.25) return none;
    const std::int64_t window = std::min<std::int64_t>(frames - start, static_cast<std::int64_t>(0.3 * rate));
    const std::int64_t onset = std::min<std::int64_t>(window, static_cast<std::int64_t>(0.15 * rate));
    std::vector<float> samples;
    if (!sound.ReadFrames(start, window, samples) ||
        samples.size() < static_cast<std::size_t>(window) * static_cast<std::size_t>(channels))
        return none;
    const double a = std::exp(-1130.9734 / rate);
    double l = 0.0, lowSum = 0.0, allSum = 0.0, onsetSum = 0.0, peak = 0.0;
    for (std::int64_t i = 0; i < window; ++i) {
        double m = 0.0;
        for (std::int32_t c = 0; c < channels; ++c) m += samples[static_cast<std::size_t>(i * channels + c)];
        m /= channels;
        l += (m - l) * (1.0 - a);
        lowSum += l * l;
        allSum += m * m;
        if (i < onset) onsetSum += m * m;
        peak = std::max(peak, std::fabs(m));
    }
    if (peak < 0.5) return none;
    const double rms = std::sqrt(onsetSum / static_cast<double>(std::max<std::int64_t>(onset, 1)));
    if (rms < 0.15 || allSum == 0.0 || lowSum / allSum < 0.35) return none;
    SoundResult result;
    result.strength = static_cast<float>(std::clamp(3.0 * rms, 0.4, 1.0));
    result.duration = static_cast<float>(std::clamp(0.4 * remaining, 0.15, 0.5));
    return result;
}

void SwfRumble::OnSoundStarted(const std::shared_ptr<IRumbleSound>& sound, std::int64_t start, float volume) {
    if (!vibrationEnabled || !(volume > 0.05f) || !sound) return;
    SoundResult result;
    auto found = sounds_.find(sound.get());
    if (found != sounds_.end() && found->second.sound.lock() == sound) {
        result = found->second.result;
    } else {
        if (sounds_.size() > kMaxCachedSounds - 1) {
            std::erase_if(sounds_, [](const auto& entry) { return entry.second.sound.expired(); });
            if (sounds_.size() >= kMaxCachedSounds) sounds_.clear();
        }
        result = AnalyseSound(*sound, start);
        sounds_[sound.get()] = SoundEntry{sound, result};
    }
    if (!(result.strength > 0.0f)) return;
    const float s = std::min(volume, 1.0f) * result.strength;
    request.low = std::max(request.low, s);
    request.high = std::max(request.high, 0.5f * s);
    request.duration = std::max(request.duration, result.duration);
}

void SwfRumble::TrackShakeCandidate(Display::DisplayObject* object, float& score, float size, float visibleWidth,
                                    float visibleHeight) {
    const Types::Vector2 p{object->matrix.tx / 20.0f, object->matrix.ty / 20.0f};
    auto [it, added] = shakes_.try_emplace(object);
    ShakeEntry& e = it->second;
    e.seen = true;
    if (added) {
        e.last = p;
        return;
    }
    const Types::Vector2 d{p.x - e.last.x, p.y - e.last.y};
    e.history <<= 1;
    const float length = std::hypot(d.x, d.y);
    const float lastLength = std::hypot(e.movement.x, e.movement.y);
    if (length <= 0.12f * size && length >= 0.5f && lastLength >= 0.5f &&
        d.x * e.movement.x + d.y * e.movement.y < 0.0f)
        e.history |= 1u;
    e.last = p;
    e.movement = d;
    if (e.countdown > 0) --e.countdown;
    if ((e.history & 1u) != 0 && (e.history & 0x3Eu) != 0) {
        if (e.countdown == 0) {
            const Types::TwipsRect b = object->GetStageBounds();
            const float w = b.xMax < b.xMin ? 0.0f : static_cast<float>(static_cast<double>(b.xMax) - b.xMin) / 20.0f;
            const float h = b.yMax < b.yMin ? 0.0f : static_cast<float>(static_cast<double>(b.yMax) - b.yMin) / 20.0f;
            e.shaking = w >= 0.5f * visibleWidth && h >= 0.5f * visibleHeight;
            e.countdown = 60;
        }
        if (e.shaking) score = std::max(score, length);
    }
}

void SwfRumble::DetectScreenShake(Display::Stage* stage, Display::MovieClip* root) {
    if (stage == nullptr || !vibrationEnabled) {
        shakes_.clear();
        return;
    }
    const Types::TwipsRect visible = stage->GetVisibleRect();
    const float width = static_cast<float>(static_cast<double>(visible.xMax) - visible.xMin) / 20.0f;
    const float height = static_cast<float>(static_cast<double>(visible.yMax) - visible.yMin) / 20.0f;
    const float size = width < 0.0f || height < 0.0f ? 0.0f : std::min(width, height);
    if (!(size > 0.0f)) return;
    for (auto& [object, entry] : shakes_) entry.seen = false;
    float score = 0.0f;
    if (root != nullptr) TrackShakeCandidate(root, score, size, width, height);
    std::size_t children = 0;
    auto trackChildren = [&](Display::DisplayObjectContainer* container) {
        if (container == nullptr) return;
        for (Display::DisplayObject* child : container->children) {
            if (children >= kMaxShakeChildren) return;
            if (child == nullptr || child == root || child->AsContainer() == nullptr) continue;
            ++children;
            TrackShakeCandidate(child, score, size, width, height);
        }
    };
    trackChildren(root);
    trackChildren(stage);
    std::erase_if(shakes_, [](const auto& entry) { return !entry.second.seen; });
    if (score > 0.0f) {
        const float r = std::clamp(score / (0.02f * size), 0.3f, 1.0f);
        request.low = std::max(request.low, r);
        request.high = std::max(request.high, 0.6f * r);
        request.duration = std::max(request.duration, 0.12f);
    }
}

void SwfRumble::Apply(std::int32_t gamepad, double now,
                      const std::function<void(std::int32_t, float, float, float)>& rumble) {
    if (!(request.duration > 0.0f) || now < nextAllowedTime) return;
    if (vibrationEnabled && gamepad >= 0) {
        if (rumble) rumble(gamepad, std::min(request.low, 1.0f), std::min(request.high, 1.0f), request.duration);
        nextAllowedTime = now + 0.08;
    }
    request = Request{};
}

void SwfRumble::Reset() {
    sounds_.clear();
    shakes_.clear();
    request = Request{};
}

}  // namespace Veltrane::Core
