// The per-pass cache of program variants, the variant list and its warm-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/LinkedProgram.h"
#include "gfx/Shader.h"

namespace Veltrane::Gfx {

struct PassPrograms {
    std::unordered_map<ShaderVariantKey, LinkedProgram> variants;
    int32_t statePropertyIds[kRenderStateEntryCount] = {};
    bool idsResolved = false;
};

// The pass's program cache entry, created on first request.
PassPrograms& GetPassPrograms(const ShaderPassDefinition& pass);

// The variant of a pass for a material's keywords, built when missing (also
// when it failed: the failed record is returned and never rebuilt).
LinkedProgram& GetProgramVariant(const ShaderDefinition& definition, int32_t passIndex,
                                 const std::vector<std::string>& keywords);

// Compiles, binds the attribute locations and links one variant.
void BuildProgramVariant(const ShaderDefinition& definition, const ShaderPassDefinition& pass,
                         const std::vector<std::string>& keywords, LinkedProgram& record, std::string* error);

bool PrecompilePass(const Shader* shader, int32_t passIndex, const std::vector<std::string>& keywords,
                    std::string* error);

// Deletes every program of a definition built at run time and forgets its defaults.
void ReleaseShaderPrograms(const ShaderDefinition* definition);

void LoadShaderVariantList(const std::string& path);
void WarmUpShaderVariants(double budgetMilliseconds);

// Progress of the variant list, for diagnostics.
struct ShaderVariantListStatus {
    size_t queued = 0;
    size_t position = 0;
    size_t knownLines = 0;
};
ShaderVariantListStatus GetShaderVariantListStatus();

// Drops the shader-defaults block of a definition (kept by the draw execution).
void ForgetShaderDefaults(const ShaderDefinition* definition);

}  // namespace Veltrane::Gfx
