// One linked program variant of a shader pass and its uniform reflection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Gfx {

struct ShaderDefinition;
struct ShaderPassDefinition;

enum class SamplerKind : int32_t { None = 0, Texture2D = 1, Cube = 2, Integer2D = 3 };

enum class BuiltinUniform : int32_t {
    ObjectToWorld = 0,
    WorldToObject,
    MatrixV,
    MatrixInvV,
    Projection,
    MatrixVP,
    ScreenParams,
    ProjectionParams,
    ZBufferParams,
    OrthoParams,
    Time,
    SinTime,
    CosTime,
    DeltaTime,
    WorldSpaceCameraPos,
};
inline constexpr int kBuiltinUniformCount = 15;

// The GLSL name of a built-in uniform slot.
const char* BuiltinUniformName(int slot);

// Last value uploaded to a location; count 0 matches nothing.
struct UniformValueCache {
    float values[16] = {};
    int32_t count = 0;
};

struct ProgramUniform {
    int32_t location = -1;
    uint32_t type = 0;
    int32_t size = 1;
    int32_t propertyId = 0;
    int32_t texelSizeOf = 0;
    int32_t regionOf = 0;
    bool scaleOffset = false;
    SamplerKind samplerKind = SamplerKind::None;
    int32_t firstUnit = -1;
    UniformValueCache cache;
};

struct ProgramBlockMember {
    int32_t blockIndex = 0;
    int32_t offset = 0;
    int32_t arrayStride = 0;
    int32_t matrixStride = 0;
    int32_t type = 0;
    int32_t size = 0;
    int32_t propertyId = 0;
};

struct ProgramUniformBlock {
    uint32_t buffer = 0;
    int32_t bindingPoint = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> uploaded;
};

struct LinkedProgram {
    uint32_t program = 0;
    bool failed = false;
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    std::vector<ProgramUniform> uniforms;
    std::vector<ProgramBlockMember> blockMembers;
    std::vector<ProgramUniformBlock> uniformBlocks;
    int32_t builtinLocations[kBuiltinUniformCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    UniformValueCache builtinCaches[kBuiltinUniformCount];
};

// The full text of one stage: version, stage and keyword defines, the common
// header, a line reset and the pass's own source.
std::string ComposeShaderSource(const char* stageName, const std::vector<std::string>& keywords,
                                const char* stageSource);

// Appends "vertex: " or "fragment: " and the info log when the stage failed.
void AppendShaderCompileLog(uint32_t shader, uint32_t stage, std::string& error);

// Finishes a link begun by BuildProgramVariant: reports a failure or reflects
// the program's uniforms, samplers and blocks into the record.
void FinishProgramLink(const ShaderDefinition& definition, const ShaderPassDefinition& pass,
                       const std::vector<std::string>& keywords, LinkedProgram& record, std::string* error);

}  // namespace Veltrane::Gfx
