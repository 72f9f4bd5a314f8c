// Gradient glow and gradient bevel: the effect is coloured through a 256 x 1
// ramp of the filter's stops, cached per renderer by the stops' bytes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/Shader.h"
#include "gfx/Texture2D.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererGradientFilters {

constexpr int32_t kGradientGlowPass = 4;
// The cache is bounded: past this many ramps it starts again.
constexpr size_t kMaxRamps = 256;

const char* FilterTypeName(int id) {
    static constexpr const char* kNames[10] = {"DropShadow",      "Blur",        "Glow",        "Bevel",
                                               "GradientGlow",    "Convolution", "ColorMatrix", "GradientBevel",
                                               "DisplacementMap", "Shader"};
    return id >= 0 && id < 10 ? kNames[id] : nullptr;
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Halves away from zero, through the float just below one half.
// The sum is taken in float, where 0.5 + 0.49999997 rounds up to 1 (and
// 0.49 + 0.49999997 stays below it).
float RoundOffset(double value) {
    const auto v = static_cast<float>(value);
    if (!std::isfinite(v)) return 0.0f;
    const float sum = v + (v < 0 ? -0.49999997f : 0.49999997f);
    return static_cast<float>(static_cast<int64_t>(std::clamp(sum, -1.0e9f, 1.0e9f)));
}

}  // namespace Avm1SwfRendererGradientFilters

uint32_t Avm1SwfRenderer::SampleGradientStops(const std::vector<Tags::SwfGradientEntry>& stops, int32_t j) {
    if (stops.empty()) return 0;
    const int32_t r0 = stops[0].Ratio;
    if (r0 >= j) return stops[0].Color.Packed();
    int32_t largest = r0;
    for (size_t i = 1; i < stops.size(); ++i) {
        const int32_t r = stops[i].Ratio;
        if (r <= largest) continue;
        largest = r;
        if (r < j) continue;
        const int32_t rp = stops[i - 1].Ratio;
        const Types::Color32 cp = stops[i - 1].Color;
        const Types::Color32 c = stops[i].Color;
        float t = rp < r ? static_cast<float>(j - rp) / static_cast<float>(r - rp) : 1.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        auto channel = [t](uint8_t to, uint8_t from) {
            const auto f = static_cast<float>(from);
            return static_cast<uint32_t>(static_cast<int32_t>(t * (static_cast<float>(to) - f) + f)) & 0xFFu;
        };
        return channel(c.r, cp.r) | (channel(c.g, cp.g) << 8) | (channel(c.b, cp.b) << 16) | (channel(c.a, cp.a) << 24);
    }
    return stops.back().Color.Packed();
}

std::shared_ptr<Gfx::Texture2D> Avm1SwfRenderer::GetGradientRampTexture(const Tags::SwfFilter& filter) {
    if (filter.GradientEntries.empty()) {
        const int id = static_cast<int>(filter.Type);
        const char* name = Avm1SwfRendererGradientFilters::FilterTypeName(id);
        WarnOnce("gradient-payload", (name != nullptr ? std::string(name) : std::to_string(id)) +
                                         " has no gradient stops and was left unchanged.");
        return nullptr;
    }
    std::string key;
    for (const Tags::SwfGradientEntry& e : filter.GradientEntries) {
        for (uint8_t b : {e.Ratio, e.Color.r, e.Color.g, e.Color.b, e.Color.a}) key.push_back(static_cast<char>(b));
    }
    auto found = gradientRamps_.find(key);
    if (found != gradientRamps_.end()) return found->second;
    if (gradientRamps_.size() >= Avm1SwfRendererGradientFilters::kMaxRamps) gradientRamps_.clear();
    std::vector<uint32_t> pixels(256);
    for (int32_t j = 0; j < 256; ++j) pixels[static_cast<size_t>(j)] = SampleGradientStops(filter.GradientEntries, j);
    auto ramp = std::make_shared<Gfx::Texture2D>(256, 1, 2, false, true);
    ramp->SetName("Veltrane Filter Gradient");
    ramp->SetWrapMode(1);
    ramp->SetFilterMode(1);
    ramp->SetPixels32(pixels);
    ramp->Apply(false, false);
    gradientRamps_.emplace(std::move(key), ramp);
    return ramp;
}

int32_t Avm1SwfRenderer::RenderGradientGlowFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                                  const FilterRegion& region, const Tags::SwfFilter& filter,
                                                  float sizeX, float sizeY, float scaleY, int32_t passes) {
    namespace G = Avm1SwfRendererGradientFilters;
    std::shared_ptr<Gfx::Texture2D> ramp = GetGradientRampTexture(filter);
    if (!ramp) return input;
    const int32_t blurred = RenderBlurFilter(commands, input, ids, region, passes, sizeX, sizeY);
    int32_t destination = ids.c;
    if (ids.a != blurred && ids.a != input) {
        destination = ids.a;
    } else if (ids.b != blurred && ids.b != input) {
        destination = ids.b;
    }
    const double d = static_cast<double>(G::Finite(filter.Distance)) * G::Finite(scaleY);
    const double angle = G::Finite(filter.Angle);
    const float dx = G::RoundOffset(std::cos(angle) * d * region.pixelScaleX);
    const float dy = G::RoundOffset(std::sin(angle) * d * region.pixelScaleY);
    BindFilterSource(commands, input, region);
    commands->SetGlobalTexture(Gfx::Shader::PropertyToID("_AuxTex"), Gfx::RenderTargetIdentifier(blurred));
    commands->SetGlobalTexture(Gfx::Shader::PropertyToID("_RampTex"),
                               Gfx::RenderTargetIdentifier(static_cast<Gfx::Texture*>(ramp.get())));
    commands->SetGlobalFloat(Gfx::Shader::PropertyToID("_EffectStrength"), std::max(0.0f, G::Finite(filter.Strength)));
    commands->SetGlobalVector(Gfx::Shader::PropertyToID("_EffectOffset"),
                              -dx / static_cast<float>(std::max(1, region.pixelWidth)),
                              dy / static_cast<float>(std::max(1, region.pixelHeight)), 0, 0);
    commands->SetGlobalVector(Gfx::Shader::PropertyToID("_FilterFlags"), filter.Inner ? 1.0f : 0.0f,
                              filter.Knockout ? 1.0f : 0.0f, filter.CompositeSource ? 1.0f : 0.0f,
                              filter.OnTop ? 1.0f : 0.0f);
    DrawFilterPass(commands, destination, region, G::kGradientGlowPass);
    return destination;
}

}  // namespace Veltrane::Rendering
