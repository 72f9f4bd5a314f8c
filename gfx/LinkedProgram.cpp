#include "gfx/LinkedProgram.h"

#include <cstring>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/Shader.h"
#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx {

namespace LinkedProgramDetail {

const char* const kBuiltinNames[kBuiltinUniformCount] = {"unity_ObjectToWorld",
                                                         "unity_WorldToObject",
                                                         "unity_MatrixV",
                                                         "unity_MatrixInvV",
                                                         "glstate_matrix_projection",
                                                         "unity_MatrixVP",
                                                         "_ScreenParams",
                                                         "_ProjectionParams",
                                                         "_ZBufferParams",
                                                         "unity_OrthoParams",
                                                         "_Time",
                                                         "_SinTime",
                                                         "_CosTime",
                                                         "unity_DeltaTime",
                                                         "_WorldSpaceCameraPos"};

bool EndsWithSuffix(const std::string& name, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return name.size() > length && name.compare(name.size() - length, length, suffix) == 0;
}

// The property id of the name without the suffix, or 0 when it does not end in it.
int32_t PrefixPropertyId(const std::string& name, const char* suffix) {
    if (!EndsWithSuffix(name, suffix)) return 0;
    return Shader::PropertyToID(name.substr(0, name.size() - std::strlen(suffix)));
}

SamplerKind SamplerKindOf(uint32_t type) {
    switch (type) {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW: return SamplerKind::Texture2D;
    case GL_SAMPLER_CUBE: return SamplerKind::Cube;
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D: return SamplerKind::Integer2D;
    default: return SamplerKind::None;
    }
}

std::string ProgramInfoLog(uint32_t program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 1 ? length : 1), '\0');
    glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), nullptr, text.data());
    return std::string(text.data());
}

}  // namespace LinkedProgramDetail

const char* BuiltinUniformName(int slot) {
    return slot >= 0 && slot < kBuiltinUniformCount ? LinkedProgramDetail::kBuiltinNames[slot] : nullptr;
}

std::string ComposeShaderSource(const char* stageName, const std::vector<std::string>& keywords,
                                const char* stageSource) {
    std::string text(GetGlslVersionLine());
    text += "#define ";
    text += stageName;
    text += " 1\n#define VELTRANE_BUFFER_WIDTH ";
    text += "2048";
    text += "\n";
    text += "#define SHADER_API_GLCORE 1\n";
    for (const std::string& keyword : keywords) {
        text += "#define ";
        text += keyword;
        text += " 1\n";
    }
    text += BuiltinShaders::CommonHeader();
    text += "\n#line 1\n";
    if (stageSource != nullptr) text += stageSource;
    return text;
}

void AppendShaderCompileLog(uint32_t shader, uint32_t stage, std::string& error) {
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0) return;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 1 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
    error += stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ";
    error += std::string(text.data());
}

void FinishProgramLink(const ShaderDefinition& definition, const ShaderPassDefinition& pass,
                       const std::vector<std::string>& keywords, LinkedProgram& record, std::string* error) {
    uint32_t program = record.program;
    const uint32_t vertexShader = record.vertexShader;
    const uint32_t fragmentShader = record.fragmentShader;
    record.program = 0;
    record.vertexShader = 0;
    record.fragmentShader = 0;

    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    std::string errorText;
    if (linked != 0) {
        // A program loaded from its binary has no shaders attached.
        if (vertexShader != 0) glDetachShader(program, vertexShader);
        if (fragmentShader != 0) glDetachShader(program, fragmentShader);
    } else {
        AppendShaderCompileLog(vertexShader, GL_VERTEX_SHADER, errorText);
        AppendShaderCompileLog(fragmentShader, GL_FRAGMENT_SHADER, errorText);
        if (errorText.empty()) errorText = "link: " + LinkedProgramDetail::ProgramInfoLog(program);
        glDeleteProgram(program);
        program = 0;
    }
    if (vertexShader != 0) glDeleteShader(vertexShader);
    if (fragmentShader != 0) glDeleteShader(fragmentShader);

    if (program == 0) {
        std::string message = "Shader ";
        message += definition.name != nullptr ? definition.name : "";
        message += " pass ";
        message += pass.name != nullptr ? pass.name : "";
        message += " [";
        for (const std::string& keyword : keywords) message += " " + keyword;
        message += " ] failed: ";
        message += errorText;
        Log::Write(LogLevel::Error, message);
        if (error != nullptr) *error = message;
        record.failed = true;
        return;
    }

    record.program = program;
    glUseProgram(program);
    int32_t unitCounter = 0;

    GLint uniformCount = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i) {
        char nameBuffer[256] = {};
        GLsizei nameLength = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(nameBuffer), &nameLength, &arraySize, &type,
                           nameBuffer);
        std::string name(nameBuffer, static_cast<size_t>(nameLength > 0 ? nameLength : 0));
        if (name.size() >= 4 && name.compare(name.size() - 3, 3, "[0]") == 0) name.resize(name.size() - 3);

        const GLuint index = static_cast<GLuint>(i);
        GLint blockIndex = -1;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
        if (blockIndex >= 0) {
            ProgramBlockMember member;
            member.blockIndex = blockIndex;
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &member.offset);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &member.arrayStride);
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &member.matrixStride);
            member.type = static_cast<int32_t>(type);
            member.size = arraySize;
            const size_t dot = name.rfind('.');
            member.propertyId = Shader::PropertyToID(dot == std::string::npos ? name : name.substr(dot + 1));
            record.blockMembers.push_back(member);
            continue;
        }

        const GLint location = glGetUniformLocation(program, nameBuffer);
        if (location < 0) continue;
        int builtin = -1;
        for (int slot = 0; slot < kBuiltinUniformCount; ++slot) {
            if (name == LinkedProgramDetail::kBuiltinNames[slot]) {
                builtin = slot;
                break;
            }
        }
        if (builtin >= 0) {
            record.builtinLocations[builtin] = location;
            continue;
        }
        ProgramUniform uniform;
        uniform.location = location;
        uniform.type = type;
        uniform.size = arraySize;
        uniform.propertyId = Shader::PropertyToID(name);
        uniform.texelSizeOf = LinkedProgramDetail::PrefixPropertyId(name, "_TexelSize");
        uniform.regionOf = LinkedProgramDetail::PrefixPropertyId(name, "_Region");
        uniform.scaleOffset = LinkedProgramDetail::EndsWithSuffix(name, "_ST");
        uniform.samplerKind = LinkedProgramDetail::SamplerKindOf(type);
        if (uniform.samplerKind != SamplerKind::None) {
            uniform.firstUnit = unitCounter;
            if (arraySize < 2) {
                glUniform1i(location, unitCounter);
            } else {
                std::vector<GLint> units(static_cast<size_t>(arraySize));
                for (GLint u = 0; u < arraySize; ++u) units[static_cast<size_t>(u)] = unitCounter + u;
                glUniform1iv(location, arraySize, units.data());
            }
            unitCounter += arraySize;
        }
        record.uniforms.push_back(uniform);
    }

    GLint blockCount = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    for (GLint b = 0; b < blockCount; ++b) {
        GLint size = 0;
        glGetActiveUniformBlockiv(program, static_cast<GLuint>(b), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        ProgramUniformBlock block;
        block.bindingPoint = b;
        block.data.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
        glUniformBlockBinding(program, static_cast<GLuint>(b), static_cast<GLuint>(b));
        glGenBuffers(1, &block.buffer);
        record.uniformBlocks.push_back(std::move(block));
    }

    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    if (unitCounter > maxUnits) {
        Log::Error("Shader %s uses %d texture units; the context has %d.", definition.name, unitCounter, maxUnits);
    }
}

}  // namespace Veltrane::Gfx
