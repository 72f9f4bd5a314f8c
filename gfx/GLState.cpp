#include "gfx/GLState.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/RenderTexture.h"

namespace Veltrane::Gfx {

namespace GLStateDetail {

struct GLStateData {
    GLPipelineCache pipeline;
    uint32_t unitTextures[GLState::CachedTextureUnits] = {};
    uint32_t unitTargets[GLState::CachedTextureUnits] = {};
    uint32_t uniformBuffers[GLState::CachedUniformBufferPoints] = {};
    uint32_t defaultAttributeMask = 0;

    std::vector<ColorTargetBinding> colors;
    ColorTargetBinding depth;
    bool hasDepth = false;
    bool multiTarget = false;
    uint32_t boundFramebuffer = 0;
    int64_t bindGeneration = 0;
    bool drawnSinceBind = false;
    uint32_t mrtFramebuffer = 0;
    int32_t mrtAttachedCount = 0;
    Texture* cameraTarget = nullptr;
    Matrix4x4 view;
    Matrix4x4 projection;
    struct SavedMatrices {
        Matrix4x4 view;
        Matrix4x4 projection;
    };
    std::vector<SavedMatrices> matrixStack;

    bool backbuffer = true;
    int32_t backbufferWidth = 1;
    int32_t backbufferHeight = 1;
    int32_t targetWidth = 1;
    int32_t targetHeight = 1;
    float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};

    int64_t targetChanges = 0;
    int64_t drawCalls = 0;
    int64_t framebufferSwitches = 0;
    int64_t framebufferBlits = 0;
    int64_t programBuilds = 0;
    double programBuildSeconds = 0.0;
};

GLStateData& State() {
    // Never destroyed: the targets it holds would call GL after the context is gone.
    static GLStateData* data = new GLStateData();
    return *data;
}

// Floors a pixel coordinate into GL's range; NaN gives 0 (a plain cast of a
// huge or NaN float is undefined).
GLint FloorPixel(float value) {
    if (!(value == value)) return 0;
    double floored = std::floor(static_cast<double>(value));
    if (floored <= -2147483648.0) return INT32_MIN;
    if (floored >= 2147483647.0) return INT32_MAX;
    return static_cast<GLint>(floored);
}

void IssueStoredViewport() {
    const float* v = State().viewport;
    glViewport(FloorPixel(v[0]), FloorPixel(v[1]), std::max(0, FloorPixel(v[2])), std::max(0, FloorPixel(v[3])));
}

RenderTexture* AsRenderTexture(Texture* texture) { return dynamic_cast<RenderTexture*>(texture); }

// What the set made the active render texture, as SyncRenderTarget compares
// it: the first colour texture, or the depth texture when the first colour
// entry is a hole (as the set activates it), so a set that starts with a hole
// is not mistaken for a foreign target change.
Texture* CurrentTarget() {
    GLStateData& s = State();
    if (s.backbuffer) return nullptr;
    if (!s.colors.empty() && s.colors.front().texture != nullptr) return s.colors.front().texture;
    if (s.hasDepth) return s.depth.texture;
    return nullptr;
}

void BindMultipleTargets() {
    GLStateData& s = State();
    int32_t count = static_cast<int32_t>(s.colors.size());
    std::vector<GLuint> names(s.colors.size(), 0);
    for (int32_t j = 0; j < count; ++j) {
        RenderTexture* rt = AsRenderTexture(s.colors[j].texture);
        if (!rt) continue;
        if (rt->GetAntiAliasing() > 1) {
            Log::Write(LogLevel::Warning,
                       "A multisampled render texture in a multiple-target set renders single-sampled.");
        }
        names[j] = rt->GetNativeTexture();
    }
    bool useDepth = s.colors.empty() || s.colors.front().mipLevel == 0;
    RenderTexture* depthTexture = s.hasDepth ? AsRenderTexture(s.depth.texture) : nullptr;
    if (depthTexture) depthTexture->Create();
    RenderTexture* first = s.colors.empty() ? nullptr : AsRenderTexture(s.colors.front().texture);
    bool firstIsHole = first == nullptr;
    RenderTexture::SetActivePointer(firstIsHole ? depthTexture : first);
    if (s.mrtFramebuffer == 0) {
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        s.mrtFramebuffer = fb;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s.mrtFramebuffer);
    const int32_t kHuge = 1 << 30;
    int32_t width = kHuge;
    int32_t height = kHuge;
    std::vector<GLenum> drawBuffers;
    for (int32_t j = 0; j < count; ++j) {
        const ColorTargetBinding& b = s.colors[j];
        RenderTexture* rt = AsRenderTexture(b.texture);
        GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(j);
        if (rt && names[j] != 0) {
            GLenum target = rt->GetDimension() == 4
                                ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(b.face, 0, 5))
                                : GL_TEXTURE_2D;
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, names[j], b.mipLevel);
            drawBuffers.push_back(attachment);
            width = std::min(width, std::max(1, rt->GetWidth() >> b.mipLevel));
            height = std::min(height, std::max(1, rt->GetHeight() >> b.mipLevel));
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            drawBuffers.push_back(GL_NONE);
        }
    }
    for (int32_t j = count; j < s.mrtAttachedCount; ++j) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(j), GL_TEXTURE_2D, 0, 0);
    }
    s.mrtAttachedCount = count;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    RenderTexture* depthSource = depthTexture ? depthTexture : first;
    if (depthSource && depthSource->GetDepthBits() != 0 && useDepth) depthSource->BindDepthAttachment(false);
    if (firstIsHole && depthSource) {
        width = std::min(width, depthSource->GetWidth());
        height = std::min(height, depthSource->GetHeight());
    }
    if (drawBuffers.empty()) drawBuffers.push_back(GL_NONE);
    glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("Render target set (%d colour) is incomplete (0x%04X).", count, status);
    }
    if (first && first->IsSRGB()) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    } else {
        glDisable(GL_FRAMEBUFFER_SRGB);
    }
    s.boundFramebuffer = s.mrtFramebuffer;
    s.multiTarget = true;
    s.targetWidth = width == kHuge ? 1 : width;
    s.targetHeight = height == kHuge ? 1 : height;
}

}  // namespace GLStateDetail

void GLState::SetRenderTargets(const ColorTargetBinding* colors, int32_t count, const ColorTargetBinding* depth,
                               bool backbuffer) {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    ++s.targetChanges;
    if (s.drawnSinceBind) {
        for (const ColorTargetBinding& b : s.colors) {
            RenderTexture* rt = GLStateDetail::AsRenderTexture(b.texture);
            if (rt && rt->UseMipMap() && rt->AutoGenerateMips() && b.mipLevel == 0) {
                rt->GetNativeTexture();
                rt->GenerateMips();
            }
        }
        s.drawnSinceBind = false;
    }
    // The new list may hold the old entries' textures; keep them alive until it is built.
    std::vector<ColorTargetBinding> previous;
    previous.swap(s.colors);
    for (int32_t i = 0; i < count && colors != nullptr; ++i) {
        ColorTargetBinding b = colors[i];
        if (b.texture != nullptr && GLStateDetail::AsRenderTexture(b.texture) == nullptr) {
            Log::Write(LogLevel::Error, "A render target must be a RenderTexture; the texture is ignored.");
            b.texture = nullptr;
            b.reference.reset();
        } else if (b.texture == nullptr) {
            b.reference.reset();
        }
        s.colors.push_back(std::move(b));
    }
    while (!s.colors.empty() && s.colors.back().texture == nullptr) s.colors.pop_back();
    if (depth != nullptr && GLStateDetail::AsRenderTexture(depth->texture) != nullptr) {
        s.depth = *depth;
        s.hasDepth = true;
    } else {
        s.depth = ColorTargetBinding();
        s.hasDepth = false;
    }
    s.backbuffer = backbuffer ? true : (!s.hasDepth && s.colors.empty());
    s.drawnSinceBind = false;
    ApplyRenderTargets();
    s.viewport[0] = 0.0f;
    s.viewport[1] = 0.0f;
    s.viewport[2] = static_cast<float>(s.targetWidth);
    s.viewport[3] = static_cast<float>(s.targetHeight);
    glViewport(0, 0, s.targetWidth, s.targetHeight);
    glDisable(GL_SCISSOR_TEST);
}

void GLState::SetRenderTarget(RenderTexture* texture, int32_t mipLevel, int32_t face) {
    if (texture == nullptr) {
        SetRenderTargets(nullptr, 0, nullptr, true);
        return;
    }
    ColorTargetBinding binding;
    binding.texture = texture;
    binding.reference = texture->weak_from_this().lock();
    binding.mipLevel = mipLevel;
    binding.face = face;
    SetRenderTargets(&binding, 1, nullptr, false);
}

void GLState::ApplyRenderTargets() {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    RenderTexture* single = nullptr;
    if (!s.backbuffer && s.colors.size() == 1) {
        single = GLStateDetail::AsRenderTexture(s.colors.front().texture);
        if (single && s.hasDepth && s.depth.texture != single) single = nullptr;
    }
    if (s.backbuffer) {
        RenderTexture::SetActivePointer(nullptr);
        glDisable(GL_FRAMEBUFFER_SRGB);
        s.boundFramebuffer = 0;
        s.targetWidth = s.backbufferWidth;
        s.targetHeight = s.backbufferHeight;
        s.multiTarget = false;
    } else if (single) {
        const ColorTargetBinding& b = s.colors.front();
        RenderTexture::SetActivePointer(single);
        uint32_t fb = single->GetFramebufferForLevel(b.mipLevel, b.face);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        if (single->IsSRGB()) {
            glEnable(GL_FRAMEBUFFER_SRGB);
        } else {
            glDisable(GL_FRAMEBUFFER_SRGB);
        }
        int32_t mip = std::max(0, b.mipLevel);
        s.targetWidth = std::max(1, single->GetWidth() >> mip);
        s.targetHeight = std::max(1, single->GetHeight() >> mip);
        s.boundFramebuffer = fb;
        s.multiTarget = false;
    } else {
        GLStateDetail::BindMultipleTargets();
    }
    s.bindGeneration = RenderTexture::GetBindingEpoch();
}

void GLState::SyncRenderTarget() {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    RenderTexture* active = RenderTexture::GetActivePointer();
    if (static_cast<Texture*>(active) != GLStateDetail::CurrentTarget()) {
        SetRenderTarget(active, 0, -1);
    } else if (s.bindGeneration != RenderTexture::GetBindingEpoch()) {
        ApplyRenderTargets();
    }
}

void GLState::SetViewport(float x, float y, float width, float height) {
    SyncRenderTarget();
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    ++s.targetChanges;
    s.viewport[0] = x;
    s.viewport[1] = y;
    s.viewport[2] = width;
    s.viewport[3] = height;
    GLStateDetail::IssueStoredViewport();
}

void GLState::Clear(int32_t flags, const float color[4], int32_t stencil, float depth) {
    SyncRenderTarget();
    if (flags == 0) return;
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    const float* v = s.viewport;
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLStateDetail::FloorPixel(v[0]), GLStateDetail::FloorPixel(v[1]),
              std::max(0, GLStateDetail::FloorPixel(v[2])), std::max(0, GLStateDetail::FloorPixel(v[3])));
    if (flags & 1) {
        glColorMask(1, 1, 1, 1);
        s.pipeline.colorMask = 15;
        int32_t n = s.backbuffer ? 1 : std::max<int32_t>(1, static_cast<int32_t>(s.colors.size()));
        for (int32_t i = 0; i < n; ++i) glClearBufferfv(GL_COLOR, i, color);
    }
    if (flags & 2) {
        glDepthMask(1);
        s.pipeline.depthWrite = true;
    }
    if (flags & 4) {
        glStencilMask(0xFF);
        s.pipeline.stencilWriteMask = 255;
    }
    if ((flags & 6) == 6) {
        glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
    } else if (flags & 2) {
        glClearBufferfv(GL_DEPTH, 0, &depth);
    } else if (flags & 4) {
        glClearBufferiv(GL_STENCIL, 0, &stencil);
    }
    glDisable(GL_SCISSOR_TEST);
    MarkTargetsDrawn();
}

void GLState::MarkTargetsDrawn() {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    s.drawnSinceBind = true;
    for (const ColorTargetBinding& b : s.colors) {
        RenderTexture* rt = GLStateDetail::AsRenderTexture(b.texture);
        if (!rt) continue;
        if (rt->GetMultisampleFramebuffer() != 0 && !rt->IsResolveDeferred()) rt->SetResolvePending(true);
        rt->IncrementUpdateCount();
    }
}

const std::vector<ColorTargetBinding>& GLState::GetColorTargets() { return GLStateDetail::State().colors; }

const ColorTargetBinding* GLState::GetDepthTarget() {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    return s.hasDepth ? &s.depth : nullptr;
}

bool GLState::IsBackbufferTarget() { return GLStateDetail::State().backbuffer; }
bool GLState::IsMultipleTargetFramebufferBound() { return GLStateDetail::State().multiTarget; }
uint32_t GLState::GetBoundFramebuffer() { return GLStateDetail::State().boundFramebuffer; }

void GLState::GetViewport(float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = GLStateDetail::State().viewport[i];
}

void GLState::SetViewMatrix(const Matrix4x4& matrix) { GLStateDetail::State().view = matrix; }
void GLState::SetProjectionMatrix(const Matrix4x4& matrix) { GLStateDetail::State().projection = matrix; }
const Matrix4x4& GLState::GetViewMatrix() { return GLStateDetail::State().view; }
const Matrix4x4& GLState::GetProjectionMatrix() { return GLStateDetail::State().projection; }

void GLState::PushMatrices() {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    s.matrixStack.push_back({s.view, s.projection});
}

void GLState::PopMatrices() {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    if (s.matrixStack.empty()) {
        Log::Write(LogLevel::Warning, "GL.PopMatrix without a matching GL.PushMatrix.");
        return;
    }
    s.view = s.matrixStack.back().view;
    s.projection = s.matrixStack.back().projection;
    s.matrixStack.pop_back();
}

void GLState::SetCameraTarget(Texture* texture) { GLStateDetail::State().cameraTarget = texture; }
Texture* GLState::GetCameraTarget() { return GLStateDetail::State().cameraTarget; }

GLPipelineCache& GLState::Pipeline() { return GLStateDetail::State().pipeline; }

void GLState::SetBackbufferSize(int32_t width, int32_t height) {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    s.backbufferWidth = std::max(1, width);
    s.backbufferHeight = std::max(1, height);
    if (s.backbuffer) {
        s.targetWidth = s.backbufferWidth;
        s.targetHeight = s.backbufferHeight;
    }
}

int32_t GLState::GetBackbufferWidth() { return GLStateDetail::State().backbufferWidth; }
int32_t GLState::GetBackbufferHeight() { return GLStateDetail::State().backbufferHeight; }
int32_t GLState::GetTargetWidth() { return GLStateDetail::State().targetWidth; }
int32_t GLState::GetTargetHeight() { return GLStateDetail::State().targetHeight; }

void GLState::Reset() {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    s.pipeline = GLPipelineCache();
    for (uint32_t& name : s.unitTextures) name = 0;
    s.defaultAttributeMask = 0;
    for (uint32_t& buffer : s.uniformBuffers) buffer = 0;
    glBindSampler(0, 0);
    glFrontFace(GL_CW);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    s.pipeline.vertexArray = 0;
    s.bindGeneration = 0;
    RenderTexture* active = RenderTexture::GetActivePointer();
    if (active != GLStateDetail::CurrentTarget()) {
        SetRenderTarget(active, 0, -1);
    } else if (RenderTexture::GetBindingEpoch() != 0) {
        ApplyRenderTargets();
    }
    GLStateDetail::IssueStoredViewport();
    glDisable(GL_SCISSOR_TEST);
}

void GLState::SetActiveTextureUnit(int32_t unit) {
    GLPipelineCache& p = Pipeline();
    if (p.activeTextureUnit == unit) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    p.activeTextureUnit = unit;
}

void GLState::BindTexture(int32_t unit, uint32_t target, uint32_t name) {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    if (unit >= 0 && unit < CachedTextureUnits && s.unitTextures[unit] == name && s.unitTargets[unit] == target) return;
    SetActiveTextureUnit(unit);
    glBindTexture(target, name);
    if (unit >= 0 && unit < CachedTextureUnits) {
        s.unitTextures[unit] = name;
        s.unitTargets[unit] = target;
    }
}

void GLState::BindTextureForUpload(uint32_t target, uint32_t name) {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    SetActiveTextureUnit(0);
    glBindTexture(target, name);
    s.unitTextures[0] = name;
    s.unitTargets[0] = target;
}

void GLState::ForgetTextureBindings() {
    for (uint32_t& name : GLStateDetail::State().unitTextures) name = 0;
}

uint32_t GLState::GetBoundTexture(int32_t unit) {
    if (unit < 0 || unit >= CachedTextureUnits) return 0;
    return GLStateDetail::State().unitTextures[unit];
}

void GLState::BindVertexArray(uint32_t name) {
    GLPipelineCache& p = Pipeline();
    if (p.vertexArray == static_cast<int32_t>(name)) return;
    glBindVertexArray(name);
    p.vertexArray = static_cast<int32_t>(name);
}

void GLState::ForgetVertexArray(uint32_t name) {
    GLPipelineCache& p = Pipeline();
    if (p.vertexArray == static_cast<int32_t>(name)) p.vertexArray = -1;
}

void GLState::BindUniformBuffer(int32_t point, uint32_t buffer) {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    if (point >= 0 && point < CachedUniformBufferPoints) {
        if (s.uniformBuffers[point] == buffer) return;
        s.uniformBuffers[point] = buffer;
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(point), buffer);
}

void GLState::ForgetUniformBuffer(uint32_t buffer) {
    if (buffer == 0) return;
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    for (int32_t point = 0; point < CachedUniformBufferPoints; ++point) {
        if (s.uniformBuffers[point] != buffer) continue;
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(point), 0);
        s.uniformBuffers[point] = 0;
    }
}

uint32_t GLState::GetBoundUniformBuffer(int32_t point) {
    if (point < 0 || point >= CachedUniformBufferPoints) return 0;
    return GLStateDetail::State().uniformBuffers[point];
}

void GLState::SetDefaultVertexAttribute(int32_t index) {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    if (index < 0 || index > 31) return;
    uint32_t bit = 1u << index;
    if (s.defaultAttributeMask & bit) return;
    float v = index == 3 ? 1.0f : 0.0f;
    glVertexAttrib4f(static_cast<GLuint>(index), v, v, v, 1.0f);
    s.defaultAttributeMask |= bit;
}

int64_t GLState::GetTargetChangeCount() { return GLStateDetail::State().targetChanges; }
int64_t GLState::GetDrawCallCount() { return GLStateDetail::State().drawCalls; }
int64_t GLState::GetFramebufferSwitchCount() { return GLStateDetail::State().framebufferSwitches; }
int64_t GLState::GetFramebufferBlitCount() { return GLStateDetail::State().framebufferBlits; }
int64_t GLState::GetProgramBuildCount() { return GLStateDetail::State().programBuilds; }
double GLState::GetProgramBuildSeconds() { return GLStateDetail::State().programBuildSeconds; }
void GLState::CountTargetChange() { ++GLStateDetail::State().targetChanges; }
void GLState::CountDrawCall() {
    GLStateDetail::GLStateData& s = GLStateDetail::State();
    ++s.drawCalls;
    int32_t bound = static_cast<int32_t>(s.boundFramebuffer);
    if (s.pipeline.lastDrawnFramebuffer != bound) {
        ++s.framebufferSwitches;
        s.pipeline.lastDrawnFramebuffer = bound;
    }
}

void GLState::CountFramebufferBlit() {
    ++GLStateDetail::State().framebufferBlits;
    Pipeline().lastDrawnFramebuffer = -1;
}

void GLState::CountProgramBuild(double seconds) {
    ++GLStateDetail::State().programBuilds;
    GLStateDetail::State().programBuildSeconds += seconds;
}

}  // namespace Veltrane::Gfx
