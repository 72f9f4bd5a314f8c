#include "gfx/SystemInfo.h"

#include <cmath>

#include "base/AppServices.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/RenderTextureDescriptor.h"

namespace Veltrane::Gfx::SystemInfo {

int32_t PublishedMaxTextureSize = 4096;
int32_t GraphicsMemoryMB = 0;

DeviceRecord& GetDeviceRecord() {
    static DeviceRecord record;
    return record;
}

const char* GraphicsDeviceTypeName(GraphicsDeviceType type) {
    switch (type) {
    case GraphicsDeviceType::Null: return "Null";
    case GraphicsDeviceType::OpenGLES3: return "OpenGLES3";
    case GraphicsDeviceType::OpenGLCore: return "OpenGLCore";
    }
    return "Unknown";
}

namespace {

std::string GfxProbeString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

int32_t GfxProbeInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

void GfxDrainErrors() {
    // Bounded: a lost context may keep answering an error.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {}
}

}  // namespace

void ProbeDevice() {
    DeviceRecord& record = GetDeviceRecord();
    record = DeviceRecord();

    record.renderer = GfxProbeString(GL_RENDERER);
    record.vendor = GfxProbeString(GL_VENDOR);
    record.version = GfxProbeString(GL_VERSION);
    record.deviceType = GraphicsDeviceType::OpenGLCore;

    int32_t extensionCount = GfxProbeInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < extensionCount; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (name) record.extensions.insert(reinterpret_cast<const char*>(name));
    }

    int32_t value = GfxProbeInteger(GL_MAX_TEXTURE_SIZE);
    record.maxTextureSize = value < 1 ? 2048 : value;
    value = GfxProbeInteger(GL_MAX_RENDERBUFFER_SIZE);
    record.maxRenderbufferSize = value < 1 ? 2048 : value;
    value = GfxProbeInteger(GL_MAX_SAMPLES);
    record.maxSamples = value < 2 ? 1 : value;
    value = GfxProbeInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    record.maxVertexTextureUnits = value < 1 ? 16 : value;

    if (record.extensions.count("GL_EXT_texture_filter_anisotropic") ||
        record.extensions.count("GL_ARB_texture_filter_anisotropic") ||
        record.extensions.count("EXT_texture_filter_anisotropic")) {
        GLfloat anisotropy = 0.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        record.maxAnisotropy = static_cast<int32_t>(std::trunc(anisotropy));
    }

    record.initialized = true;
    GfxDrainErrors();

    SystemInfoStrings::GpuRenderer = record.renderer;
    SystemInfoStrings::GpuVendor = record.vendor;
    SystemInfoStrings::GpuVersion = record.version;
    PublishedMaxTextureSize = record.maxTextureSize;

    GLint memory[4] = {0, 0, 0, 0};
    if (record.extensions.count("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, memory);
    } else if (record.extensions.count("GL_ATI_meminfo")) {
        glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, memory);
    }
    GfxDrainErrors();
    int32_t megabytes = memory[0] / 1024;
    GraphicsMemoryMB = megabytes < 1 ? 0 : megabytes;

    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLState::SetBackbufferSize(viewport[2], viewport[3]);
    GLState::Reset();
}

GraphicsDeviceType GetGraphicsDeviceType() { return GetDeviceRecord().deviceType; }
int32_t GetGraphicsShaderLevel() { return GetDeviceRecord().initialized ? 35 : 0; }
int32_t GetMaxTextureSize() { return GetDeviceRecord().maxTextureSize; }

int32_t GetMaxRenderTextureSize() {
    const DeviceRecord& record = GetDeviceRecord();
    return record.maxRenderbufferSize < record.maxTextureSize ? record.maxRenderbufferSize : record.maxTextureSize;
}

int32_t GetMaxVertexTextureUnits() { return GetDeviceRecord().maxVertexTextureUnits; }
int32_t GetMaxAnisotropy() { return GetDeviceRecord().maxAnisotropy; }
int32_t GetMaxSamples() { return GetDeviceRecord().maxSamples; }
int32_t GetCopyTextureSupport() { return 29; }
bool SupportsTextureFormat(uint32_t format) { return format < 9; }
bool HasExtension(const std::string& name) { return GetDeviceRecord().extensions.count(name) != 0; }

int32_t GetRenderTextureSupportedMSAASampleCount(const RenderTextureDescriptor& descriptor) {
    int32_t requested = descriptor.msaaSamples;
    if (requested < 2 || descriptor.dimension == 4) return 1;
    int32_t maxSamples = GetDeviceRecord().maxSamples;
    int32_t answer = 1;
    for (int64_t c = 2; c <= requested; c *= 2) {
        if (c <= maxSamples) answer = static_cast<int32_t>(c);
    }
    return answer;
}

const std::string& GetGraphicsDeviceName() { return GetDeviceRecord().renderer; }
const std::string& GetGraphicsDeviceVendor() { return GetDeviceRecord().vendor; }
const std::string& GetGraphicsDeviceVersion() { return GetDeviceRecord().version; }

}  // namespace Veltrane::Gfx::SystemInfo
