// Draw execution: property sources, built-in uniforms and the frame clock the
// draw path reads.
#pragma once

#include <cstdint>

#include "gfx/MaterialPropertyBlock.h"

namespace Veltrane::Gfx {

struct LinkedProgram;
struct Matrix4x4;

// The four sources a draw reads, in lookup order; any may be null.
struct PropertySources {
    const MaterialPropertyBlock* explicitBlock = nullptr;
    const MaterialPropertyBlock* material = nullptr;
    const MaterialPropertyBlock* shaderDefaults = nullptr;
    const MaterialPropertyBlock* globals = nullptr;

    const ShaderPropertyValue* Find(int32_t id) const;
};

// The application frame's clock (seconds) for the built-in time uniforms.
void SetDrawFrameClock(float frameTime, float frameDeltaTime);

void SetBuiltinUniforms(LinkedProgram& program, const Matrix4x4& objectToWorld);

// The GL name of the default cube map bound to cube samplers without a usable
// texture: one texel of (0.5, 0.5, 0.5, 0.5) on every face.
uint32_t GetDefaultCubemapTextureName();

}  // namespace Veltrane::Gfx
