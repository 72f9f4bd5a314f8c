// The per-shader block of declared property defaults, read third by a draw.
#pragma once

#include "gfx/MaterialPropertyBlock.h"

namespace Veltrane::Gfx {

struct ShaderDefinition;

// Built on first request from the definition's declared properties.
const MaterialPropertyBlock& GetShaderDefaults(const ShaderDefinition& definition);

}  // namespace Veltrane::Gfx
