#include "gfx/DrawExecution.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/GraphicsBuffer.h"
#include "gfx/LinkedProgram.h"
#include "gfx/Material.h"
#include "gfx/Matrix4x4.h"
#include "gfx/ProgramVariants.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/ShaderDefaults.h"
#include "gfx/Texture2D.h"
#include "gfx/Cubemap.h"
#include "gfx/FrameClock.h"

namespace Veltrane::Gfx {

namespace DrawDetail {

// Never destroyed: it holds GL objects, whose destructors must not run at
// exit after the driver is gone.
std::shared_ptr<GraphicsBuffer>& DefaultBuffer() {
    static std::shared_ptr<GraphicsBuffer>& buffer = *new std::shared_ptr<GraphicsBuffer>;
    if (!buffer) buffer = std::make_shared<GraphicsBuffer>(32, 4, 4);
    return buffer;
}

struct TextureBinding {
    int32_t unit;
    uint32_t target;
    uint32_t name;
};

Texture* ResolveTexture(const ShaderPropertyValue* value) {
    if (value == nullptr || value->kind != 4) return nullptr;
    if (value->temporary) return FindNamedTemporary(value->temporaryNameId).get();
    return value->texture;
}

// True when the values equal the cache; otherwise the cache takes them.
bool CacheHolds(UniformValueCache& cache, const float* values, int32_t count) {
    if (cache.count == count && std::memcmp(cache.values, values, sizeof(float) * static_cast<size_t>(count)) == 0) {
        return true;
    }
    cache.count = count;
    std::memcpy(cache.values, values, sizeof(float) * static_cast<size_t>(count));
    return false;
}

void UploadVector(int32_t location, UniformValueCache& cache, const float* v, int32_t n) {
    if (CacheHolds(cache, v, n)) return;
    switch (n) {
    case 1: glUniform1f(location, v[0]); break;
    case 2: glUniform2f(location, v[0], v[1]); break;
    case 3: glUniform3f(location, v[0], v[1], v[2]); break;
    default: glUniform4f(location, v[0], v[1], v[2], v[3]); break;
    }
}

void UploadMatrix4(int32_t location, UniformValueCache& cache, const float* m) {
    if (CacheHolds(cache, m, 16)) return;
    glUniformMatrix4fv(location, 1, GL_FALSE, m);
}

int32_t VectorComponents(uint32_t type) {
    switch (type) {
    case GL_FLOAT: return 1;
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    default: return 0;
    }
}

void UploadPlainUniform(ProgramUniform& u, const PropertySources& sources) {
    if (u.regionOf != 0) {
        float value[4] = {1, 1, -65536, -65536};
        Texture* texture = ResolveTexture(sources.Find(u.regionOf));
        auto* render = dynamic_cast<RenderTexture*>(texture);
        if (render != nullptr) {
            const int32_t w = render->GetWidth();
            const int32_t h = render->GetHeight();
            const int32_t aw = render->GetStorageWidth();
            const int32_t ah = render->GetStorageHeight();
            if ((aw > 0 && aw != w) || (ah > 0 && ah != h)) {
                const float awp = static_cast<float>(aw > 0 ? aw : w);
                const float ahp = static_cast<float>(ah > 0 ? ah : h);
                value[0] = static_cast<float>(w) / awp;
                value[1] = static_cast<float>(h) / ahp;
                value[2] = 0.5f / static_cast<float>(w);
                value[3] = 0.5f / static_cast<float>(h);
            }
        }
        UploadVector(u.location, u.cache, value, 4);
        return;
    }
    if (u.texelSizeOf != 0) {
        Texture* texture = ResolveTexture(sources.Find(u.texelSizeOf));
        if (texture != nullptr) {
            const auto w = static_cast<float>(texture->GetWidth());
            const auto h = static_cast<float>(texture->GetHeight());
            const float value[4] = {1.0f / w, 1.0f / h, w, h};
            UploadVector(u.location, u.cache, value, 4);
            return;
        }
    }
    const ShaderPropertyValue* v = sources.Find(u.propertyId);
    const int32_t n = VectorComponents(u.type);
    if (n > 0) {
        const bool array = v != nullptr && (v->kind == 6 || v->kind == 7);
        if (u.size < 2 && !array) {
            float value[4] = {0, 0, 0, 0};
            if (u.scaleOffset) {
                value[0] = 1;
                value[1] = 1;
            }
            if (v != nullptr && (v->kind == 1 || v->kind == 2)) std::memcpy(value, v->vector, sizeof(value));
            UploadVector(u.location, u.cache, value, n);
            return;
        }
        const auto s = static_cast<size_t>(u.size < 1 ? 1 : u.size);
        std::vector<float> values(s * static_cast<size_t>(n), 0.0f);
        if (v != nullptr && v->kind == 6) {
            for (size_t i = 0; i < std::min(v->floatArray.size(), s); ++i) values[i * n] = v->floatArray[i];
        } else if (v != nullptr && v->kind == 7) {
            for (size_t i = 0; i < std::min(v->vectorArray.size(), s); ++i) {
                for (int32_t c = 0; c < n; ++c) values[i * n + c] = v->vectorArray[i][c];
            }
        } else if (v != nullptr && (v->kind == 1 || v->kind == 2)) {
            for (int32_t c = 0; c < n; ++c) values[c] = v->vector[c];
        }
        const auto count = static_cast<GLsizei>(s);
        switch (n) {
        case 1: glUniform1fv(u.location, count, values.data()); break;
        case 2: glUniform2fv(u.location, count, values.data()); break;
        case 3: glUniform3fv(u.location, count, values.data()); break;
        default: glUniform4fv(u.location, count, values.data()); break;
        }
        u.cache.count = 0;
        return;
    }
    switch (u.type) {
    case GL_INT:
    case GL_BOOL: {
        if (u.size < 2) {
            const int32_t value =
                v != nullptr
                    ? static_cast<int32_t>(v->kind == 6 && !v->floatArray.empty() ? v->floatArray[0] : v->vector[0])
                    : 0;
            float bits;
            std::memcpy(&bits, &value, sizeof(bits));
            if (!CacheHolds(u.cache, &bits, 1)) glUniform1i(u.location, value);
            return;
        }
        std::vector<GLint> values(static_cast<size_t>(u.size), 0);
        if (v != nullptr && v->kind == 6) {
            for (size_t i = 0; i < std::min(v->floatArray.size(), values.size()); ++i) {
                values[i] = static_cast<GLint>(v->floatArray[i]);
            }
        } else if (v != nullptr) {
            values[0] = static_cast<GLint>(v->vector[0]);
        }
        glUniform1iv(u.location, u.size, values.data());
        u.cache.count = 0;
        return;
    }
    case GL_FLOAT_MAT3: {
        float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (v != nullptr && v->kind == 3) {
            for (int c = 0; c < 3; ++c) {
                for (int r = 0; r < 3; ++r) m[r + 3 * c] = v->matrix[r + 4 * c];
            }
        }
        if (!CacheHolds(u.cache, m, 9)) glUniformMatrix3fv(u.location, 1, GL_FALSE, m);
        return;
    }
    case GL_FLOAT_MAT4: {
        const Matrix4x4 identity;
        if (u.size < 2) {
            const float* m = identity.m;
            if (v != nullptr && v->kind == 3) m = v->matrix;
            if (v != nullptr && v->kind == 8 && !v->matrixArray.empty()) m = v->matrixArray[0].data();
            UploadMatrix4(u.location, u.cache, m);
            return;
        }
        std::vector<float> values;
        for (int32_t i = 0; i < u.size; ++i) values.insert(values.end(), identity.m, identity.m + 16);
        if (v != nullptr && v->kind == 8) {
            for (size_t i = 0; i < std::min(v->matrixArray.size(), static_cast<size_t>(u.size)); ++i) {
                std::memcpy(&values[i * 16], v->matrixArray[i].data(), sizeof(float) * 16);
            }
        }
        glUniformMatrix4fv(u.location, u.size, GL_FALSE, values.data());
        u.cache.count = 0;
        return;
    }
    default: return;
    }
}

void WriteBytes(std::vector<uint8_t>& data, int64_t offset, const void* source, size_t bytes) {
    if (offset < 0 || static_cast<uint64_t>(offset) + bytes > data.size()) return;
    std::memcpy(data.data() + offset, source, bytes);
}

void FillBlocks(LinkedProgram& program, const PropertySources& sources) {
    for (ProgramUniformBlock& block : program.uniformBlocks) std::fill(block.data.begin(), block.data.end(), 0);
    for (const ProgramBlockMember& member : program.blockMembers) {
        if (member.blockIndex < 0 || static_cast<size_t>(member.blockIndex) >= program.uniformBlocks.size()) continue;
        const ShaderPropertyValue* v = sources.Find(member.propertyId);
        if (v == nullptr) continue;
        std::vector<uint8_t>& data = program.uniformBlocks[static_cast<size_t>(member.blockIndex)].data;
        const auto type = static_cast<uint32_t>(member.type);
        const int32_t n = VectorComponents(type);
        if (n > 0) {
            const int64_t stride = std::max(16, member.arrayStride);
            if (v->kind == 1 || v->kind == 2) {
                WriteBytes(data, member.offset, v->vector, sizeof(float) * static_cast<size_t>(n));
            } else if (v->kind == 6) {
                for (size_t i = 0; i < std::min(v->floatArray.size(), static_cast<size_t>(member.size)); ++i) {
                    WriteBytes(data, member.offset + static_cast<int64_t>(i) * stride, &v->floatArray[i],
                               sizeof(float));
                }
            } else if (v->kind == 7) {
                for (size_t i = 0; i < std::min(v->vectorArray.size(), static_cast<size_t>(member.size)); ++i) {
                    WriteBytes(data, member.offset + static_cast<int64_t>(i) * stride, v->vectorArray[i].data(),
                               sizeof(float) * static_cast<size_t>(n));
                }
            }
        } else if (type == GL_INT || type == GL_BOOL) {
            const auto value = static_cast<int32_t>(v->vector[0]);
            WriteBytes(data, member.offset, &value, sizeof(value));
        } else if (type == GL_FLOAT_MAT4) {
            const int64_t column = std::max(16, member.matrixStride);
            if (v->kind == 3) {
                for (int k = 0; k < 4; ++k) WriteBytes(data, member.offset + k * column, &v->matrix[4 * k], 16);
            } else if (v->kind == 8) {
                const int64_t stride = std::max(64, member.arrayStride);
                for (size_t i = 0; i < std::min(v->matrixArray.size(), static_cast<size_t>(member.size)); ++i) {
                    for (int k = 0; k < 4; ++k) {
                        WriteBytes(data, member.offset + static_cast<int64_t>(i) * stride + k * column,
                                   &v->matrixArray[i][static_cast<size_t>(4 * k)], 16);
                    }
                }
            }
        }
    }
    bool touched = false;
    for (ProgramUniformBlock& block : program.uniformBlocks) {
        if (block.data != block.uploaded) {
            glBindBuffer(GL_UNIFORM_BUFFER, block.buffer);
            glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(block.data.size()),
                         block.data.empty() ? nullptr : block.data.data(), GL_DYNAMIC_DRAW);
            block.uploaded = block.data;
            touched = true;
        }
        GLState::BindUniformBuffer(block.bindingPoint, block.buffer);
    }
    if (touched) glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// The number an entry resolves to: its property's first float, or its own.
float ResolveState(const ShaderPassDefinition& pass, const PassPrograms& programs, int entry,
                   const PropertySources& sources) {
    if (pass.state[entry].property == nullptr) return pass.state[entry].value;
    const ShaderPropertyValue* v = sources.Find(programs.statePropertyIds[entry]);
    if (v != nullptr && (v->kind == 1 || v->kind == 2)) return v->vector[0];
    return 0.0f;
}

GLenum BlendFactor(int32_t code) {
    switch (code) {
    case 0: return GL_ZERO;
    case 1: return GL_ONE;
    case 2: return GL_DST_COLOR;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_DST_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_COLOR;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_SRC_ALPHA_SATURATE;
    case 10: return GL_ONE_MINUS_SRC_ALPHA;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(int32_t code) {
    switch (code) {
    case 1: return GL_FUNC_SUBTRACT;
    case 2: return GL_FUNC_REVERSE_SUBTRACT;
    case 3: return GL_MIN;
    case 4: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum StencilOperation(int32_t code) {
    switch (code) {
    case 1: return GL_ZERO;
    case 2: return GL_REPLACE;
    case 3: return GL_INCR;
    case 4: return GL_DECR;
    case 5: return GL_INVERT;
    case 6: return GL_INCR_WRAP;
    case 7: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum CompareFunctionOf(int32_t code) { return code >= 1 && code <= 8 ? GL_NEVER + (code - 1) : GL_ALWAYS; }

void SetCapability(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

void ApplyRenderState(const ShaderPassDefinition& pass, const PassPrograms& programs, const PropertySources& sources) {
    GLPipelineCache& c = GLState::Pipeline();
    const bool force = !c.valid;
    auto number = [&](int entry) { return static_cast<int32_t>(ResolveState(pass, programs, entry, sources)); };
    if (force) glFrontFace(GL_CW);

    const int32_t cull = number(kStateCull);
    const bool cullOn = cull == 1 || cull == 2;
    if (force || c.cullEnabled != cullOn) {
        SetCapability(GL_CULL_FACE, cullOn);
        c.cullEnabled = cullOn;
    }
    if (cullOn) {
        const GLenum face = cull == 1 ? GL_FRONT : GL_BACK;
        if (force || c.cullFace != face) {
            glCullFace(face);
            c.cullFace = face;
        }
    }

    const int32_t zTest = number(kStateZTest);
    const bool zWrite = ResolveState(pass, programs, kStateZWrite, sources) != 0.0f;
    const bool depthOn = (zTest != 0 && zTest != 8) || zWrite;
    if (force || c.depthTest != depthOn) {
        SetCapability(GL_DEPTH_TEST, depthOn);
        c.depthTest = depthOn;
    }
    if (depthOn) {
        const GLenum func = zTest >= 1 && zTest <= 7 ? GL_NEVER + (zTest - 1) : GL_ALWAYS;
        if (force || c.depthFunc != func) {
            glDepthFunc(func);
            c.depthFunc = func;
        }
    }
    if (force || c.depthWrite != zWrite) {
        glDepthMask(zWrite ? GL_TRUE : GL_FALSE);
        c.depthWrite = zWrite;
    }

    const int32_t mask = number(kStateColorMask) & 15;
    if (force || c.colorMask != mask) {
        glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
        c.colorMask = mask;
    }

    GLenum src = GL_ONE, dst = GL_ZERO, srcA = GL_ONE, dstA = GL_ZERO;
    GLenum op = GL_FUNC_ADD, opA = GL_FUNC_ADD;
    if (pass.blendEnabled) {
        src = BlendFactor(number(kStateSrcBlend));
        dst = BlendFactor(number(kStateDstBlend));
        srcA = BlendFactor(number(kStateSrcBlendAlpha));
        dstA = BlendFactor(number(kStateDstBlendAlpha));
        op = BlendEquation(number(kStateBlendOp));
        opA = BlendEquation(number(kStateBlendOpAlpha));
    }
    const bool blendOn = !(src == GL_ONE && dst == GL_ZERO && srcA == GL_ONE && dstA == GL_ZERO && op == GL_FUNC_ADD &&
                           opA == GL_FUNC_ADD);
    if (force || c.blendEnabled != blendOn) {
        SetCapability(GL_BLEND, blendOn);
        c.blendEnabled = blendOn;
    }
    if (blendOn) {
        if (force || c.blendSrcRGB != src || c.blendDstRGB != dst || c.blendSrcAlpha != srcA ||
            c.blendDstAlpha != dstA) {
            glBlendFuncSeparate(src, dst, srcA, dstA);
            c.blendSrcRGB = src;
            c.blendDstRGB = dst;
            c.blendSrcAlpha = srcA;
            c.blendDstAlpha = dstA;
        }
        if (force || c.blendEquationRGB != op || c.blendEquationAlpha != opA) {
            glBlendEquationSeparate(op, opA);
            c.blendEquationRGB = op;
            c.blendEquationAlpha = opA;
        }
    }

    bool stencilOn = false;
    int32_t compFront = 0, compBack = 0;
    int32_t ops[6] = {};
    if (pass.stencilEnabled) {
        compFront = number(kStateStencilCompFront);
        compBack = number(kStateStencilCompBack);
        ops[0] = number(kStateStencilPassFront);
        ops[1] = number(kStateStencilFailFront);
        ops[2] = number(kStateStencilZFailFront);
        ops[3] = number(kStateStencilPassBack);
        ops[4] = number(kStateStencilFailBack);
        ops[5] = number(kStateStencilZFailBack);
        bool anyOp = false;
        for (int32_t o : ops) anyOp = anyOp || o != 0;
        const bool anyCompare = compFront != 0 || compBack != 0;
        const bool realCompare = (compFront != 0 && compFront != 8) || (compBack != 0 && compBack != 8);
        stencilOn = anyCompare && (realCompare || anyOp);
    }
    if (force || c.stencilEnabled != stencilOn) {
        SetCapability(GL_STENCIL_TEST, stencilOn);
        c.stencilEnabled = stencilOn;
    }
    if (stencilOn) {
        const GLenum front = CompareFunctionOf(compFront);
        const GLenum back = CompareFunctionOf(compBack);
        const int32_t ref = number(kStateStencilRef) & 255;
        const auto readMask = static_cast<uint32_t>(number(kStateStencilReadMask) & 255);
        const auto writeMask = static_cast<uint32_t>(number(kStateStencilWriteMask) & 255);
        if (force || c.stencilFuncFront != front || c.stencilFuncBack != back || c.stencilRef != ref ||
            c.stencilReadMask != readMask) {
            glStencilFuncSeparate(GL_FRONT, front, ref, readMask);
            glStencilFuncSeparate(GL_BACK, back, ref, readMask);
            c.stencilFuncFront = front;
            c.stencilFuncBack = back;
            c.stencilRef = ref;
            c.stencilReadMask = readMask;
        }
        if (force || c.stencilWriteMask != writeMask) {
            glStencilMask(writeMask);
            c.stencilWriteMask = writeMask;
        }
        const GLenum passF = StencilOperation(ops[0]), failF = StencilOperation(ops[1]),
                     zfailF = StencilOperation(ops[2]);
        const GLenum passB = StencilOperation(ops[3]), failB = StencilOperation(ops[4]),
                     zfailB = StencilOperation(ops[5]);
        if (force || c.stencilPassFront != passF || c.stencilFailFront != failF || c.stencilDepthFailFront != zfailF ||
            c.stencilPassBack != passB || c.stencilFailBack != failB || c.stencilDepthFailBack != zfailB) {
            glStencilOpSeparate(GL_FRONT, failF, zfailF, passF);
            glStencilOpSeparate(GL_BACK, failB, zfailB, passB);
            c.stencilPassFront = passF;
            c.stencilFailFront = failF;
            c.stencilDepthFailFront = zfailF;
            c.stencilPassBack = passB;
            c.stencilFailBack = failB;
            c.stencilDepthFailBack = zfailB;
        }
    }
}

}  // namespace DrawDetail

const ShaderPropertyValue* PropertySources::Find(int32_t id) const {
    for (const MaterialPropertyBlock* block : {explicitBlock, material, shaderDefaults, globals}) {
        if (block == nullptr) continue;
        if (const ShaderPropertyValue* value = block->Find(id)) return value;
    }
    return nullptr;
}

// Never destroyed: it holds GL objects, whose destructors must not run at
// exit after the driver is gone.
const std::shared_ptr<Cubemap>& GetDefaultCubemap() {
    static const auto* cube = new std::shared_ptr<Cubemap>([] {
        auto built = std::make_shared<Cubemap>(1, 2, false);
        for (int32_t face = 0; face < 6; ++face) built->SetPixel(face, 0, 0, Color{0.5f, 0.5f, 0.5f, 0.5f});
        built->Apply(false);
        built->SetName("UnityDefaultCube");
        return built;
    }());
    return *cube;
}

void SetBuiltinUniforms(LinkedProgram& program, const Matrix4x4& objectToWorld) {
    const int32_t* loc = program.builtinLocations;
    UniformValueCache* cache = program.builtinCaches;
    const Matrix4x4& V = GLState::GetViewMatrix();
    const Matrix4x4& P = GLState::GetProjectionMatrix();
    auto used = [&](BuiltinUniform slot) { return loc[static_cast<int>(slot)] != -1; };
    auto matrix = [&](BuiltinUniform slot, const Matrix4x4& m) {
        DrawDetail::UploadMatrix4(loc[static_cast<int>(slot)], cache[static_cast<int>(slot)], m.m);
    };
    auto vector = [&](BuiltinUniform slot, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        DrawDetail::UploadVector(loc[static_cast<int>(slot)], cache[static_cast<int>(slot)], v, 4);
    };
    if (used(BuiltinUniform::ObjectToWorld)) matrix(BuiltinUniform::ObjectToWorld, objectToWorld);
    if (used(BuiltinUniform::WorldToObject)) {
        Matrix4x4 inverse;
        Matrix4x4::Inverse(inverse, objectToWorld);
        matrix(BuiltinUniform::WorldToObject, inverse);
    }
    if (used(BuiltinUniform::MatrixV)) matrix(BuiltinUniform::MatrixV, V);
    Matrix4x4 inverseV;
    if (used(BuiltinUniform::MatrixInvV) || used(BuiltinUniform::WorldSpaceCameraPos)) Matrix4x4::Inverse(inverseV, V);
    if (used(BuiltinUniform::MatrixInvV)) matrix(BuiltinUniform::MatrixInvV, inverseV);
    if (used(BuiltinUniform::Projection)) matrix(BuiltinUniform::Projection, P);
    if (used(BuiltinUniform::MatrixVP)) matrix(BuiltinUniform::MatrixVP, P * V);
    if (used(BuiltinUniform::ScreenParams)) {
        const auto w = static_cast<float>(std::max(GLState::GetTargetWidth(), 1));
        const auto h = static_cast<float>(std::max(GLState::GetTargetHeight(), 1));
        vector(BuiltinUniform::ScreenParams, w, h, 1 + 1 / w, 1 + 1 / h);
    }
    if (used(BuiltinUniform::ProjectionParams) || used(BuiltinUniform::ZBufferParams) ||
        used(BuiltinUniform::OrthoParams)) {
        float nearPlane = 0;
        float farPlane = 1;
        if (P[11] != 0) {
            if (P[10] != 1 && P[10] != -1) {
                nearPlane = P[14] / (P[10] - 1);
                farPlane = P[14] / (P[10] + 1);
            }
        } else if (P[10] != 0) {
            const float k = -2 / P[10];
            const float x = -P[14] * k;
            nearPlane = (x - k) / 2;
            farPlane = (x + k) / 2;
        }
        if (used(BuiltinUniform::ProjectionParams)) {
            vector(BuiltinUniform::ProjectionParams, 1, nearPlane, farPlane, farPlane != 0 ? 1 / farPlane : 0);
        }
        if (used(BuiltinUniform::ZBufferParams)) {
            const float ratio = nearPlane != 0 ? farPlane / nearPlane : 0;
            const float x = nearPlane != 0 ? 1 - ratio : 0;
            vector(BuiltinUniform::ZBufferParams, x, ratio, farPlane != 0 ? x / farPlane : 0,
                   farPlane != 0 ? ratio / farPlane : 0);
        }
        if (used(BuiltinUniform::OrthoParams)) {
            vector(BuiltinUniform::OrthoParams, P[0] != 0 ? 1 / P[0] : 0, P[5] != 0 ? 1 / P[5] : 0, 0,
                   P[11] == 0 ? 1.0f : 0.0f);
        }
    }
    const float t = FrameClock::FrameTime;
    const float dt = FrameClock::FrameDeltaTime;
    if (used(BuiltinUniform::Time)) vector(BuiltinUniform::Time, t / 20, t, 2 * t, 3 * t);
    if (used(BuiltinUniform::SinTime)) {
        vector(BuiltinUniform::SinTime, std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t));
    }
    if (used(BuiltinUniform::CosTime)) {
        vector(BuiltinUniform::CosTime, std::cos(t / 8), std::cos(t / 4), std::cos(t / 2), std::cos(t));
    }
    if (used(BuiltinUniform::DeltaTime)) {
        const float r = dt > 0 ? 1 / dt : 0;
        vector(BuiltinUniform::DeltaTime, dt, r, dt, r);
    }
    if (used(BuiltinUniform::WorldSpaceCameraPos)) {
        const float v[3] = {inverseV[12], inverseV[13], inverseV[14]};
        DrawDetail::UploadVector(loc[static_cast<int>(BuiltinUniform::WorldSpaceCameraPos)],
                                 cache[static_cast<int>(BuiltinUniform::WorldSpaceCameraPos)], v, 3);
    }
}

bool Material::SetPass(Material* material, int32_t passIndex, const MaterialPropertyBlock* block,
                       const float* objectToWorld) {
    if (material == nullptr || !material->shader || material->shader->GetDefinition() == nullptr) return false;
    const ShaderDefinition& definition = *material->shader->GetDefinition();
    if (passIndex < 0 || static_cast<size_t>(passIndex) >= definition.passes.size()) return false;
    const ShaderPassDefinition& pass = definition.passes[static_cast<size_t>(passIndex)];
    LinkedProgram& program = GetProgramVariant(definition, passIndex, material->keywords);
    if (program.failed || program.program == 0) return false;
    const PassPrograms& programs = GetPassPrograms(pass);

    PropertySources sources;
    sources.explicitBlock = block;
    sources.material = &material->properties;
    sources.shaderDefaults = &GetShaderDefaults(definition);
    sources.globals = &GetGlobalShaderProperties();

    GLState::SyncRenderTarget();
    // A fixed array: this runs for every draw and a vector would allocate each time.
    std::array<DrawDetail::TextureBinding, 64> bindingSlots;
    size_t bindingCount = 0;
    auto bindings = [&] { return std::span<const DrawDetail::TextureBinding>(bindingSlots.data(), bindingCount); };
    for (const ProgramUniform& u : program.uniforms) {
        if (u.samplerKind == SamplerKind::None) continue;
        if (bindingCount >= bindingSlots.size()) break;
        const ShaderPropertyValue* value = sources.Find(u.propertyId);
        if (u.samplerKind == SamplerKind::Integer2D) {
            GraphicsBuffer* buffer = value != nullptr && value->kind == 5 ? value->buffer.get() : nullptr;
            if (buffer == nullptr || buffer->GetCount() < 1) buffer = DrawDetail::DefaultBuffer().get();
            bindingSlots[bindingCount++] = {u.firstUnit, GL_TEXTURE_2D, buffer->GetNativeTexture()};
            continue;
        }
        const bool cube = u.samplerKind == SamplerKind::Cube;
        Texture* texture = DrawDetail::ResolveTexture(value);
        uint32_t name = 0;
        if (texture != nullptr && (texture->GetDimension() == 4) == cube) name = texture->GetNativeTexture();
        if (name == 0) {
            name = cube ? GetDefaultCubemap()->GetNativeTexture() : Texture2D::GreyTexture()->GetNativeTexture();
        }
        bindingSlots[bindingCount++] = {u.firstUnit, static_cast<uint32_t>(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D),
                                        name};
    }
    GLState::SyncRenderTarget();
    for (const DrawDetail::TextureBinding& binding : bindings())
        GLState::BindTexture(binding.unit, binding.target, binding.name);
    if (GLState::Pipeline().activeTextureUnit != 0) GLState::SetActiveTextureUnit(0);

    GLPipelineCache& cache = GLState::Pipeline();
    if (!cache.valid || cache.program != program.program) {
        glUseProgram(program.program);
        cache.program = program.program;
    }
    for (ProgramUniform& u : program.uniforms) {
        if (u.samplerKind == SamplerKind::None) DrawDetail::UploadPlainUniform(u, sources);
    }
    Matrix4x4 model;
    if (objectToWorld != nullptr) std::memcpy(model.m, objectToWorld, sizeof(model.m));
    SetBuiltinUniforms(program, model);
    DrawDetail::FillBlocks(program, sources);
    DrawDetail::ApplyRenderState(pass, programs, sources);
    cache.valid = true;
    return true;
}

}  // namespace Veltrane::Gfx
