// Draw execution: property sources, built-in uniforms and the default cube map.
#pragma once

#include <cstdint>
#include <memory>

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

void SetBuiltinUniforms(LinkedProgram& program, const Matrix4x4& objectToWorld);

class Cubemap;

// The cube map bound to cube samplers without a usable texture: one texel of
// (0.5, 0.5, 0.5, 0.5) on every face, named "UnityDefaultCube".
const std::shared_ptr<Cubemap>& GetDefaultCubemap();

}  // namespace Veltrane::Gfx
