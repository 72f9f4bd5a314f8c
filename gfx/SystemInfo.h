// Device capabilities probed once from the OpenGL context, with defaults that
// hold until the probe runs.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace Veltrane::Gfx {

struct RenderTextureDescriptor;

enum class GraphicsDeviceType : int32_t {
    Null = 4,
    OpenGLES3 = 11,
    OpenGLCore = 17,
};

namespace SystemInfo {

struct DeviceRecord {
    bool initialized = false;
    GraphicsDeviceType deviceType = GraphicsDeviceType::Null;
    std::string renderer;
    std::string vendor;
    std::string version;
    std::unordered_set<std::string> extensions;
    int32_t maxTextureSize = 2048;
    int32_t maxRenderbufferSize = 2048;
    int32_t maxSamples = 1;
    int32_t maxVertexTextureUnits = 16;
    int32_t maxAnisotropy = 0;
};

// Largest texture side that bitmap and renderer code may create: 4096 until
// the probe stores the device's maximum texture size.
extern int32_t PublishedMaxTextureSize;
// Graphics memory in MB as the probe found it; 0 when unknown.
extern int32_t GraphicsMemoryMB;

const char* GraphicsDeviceTypeName(GraphicsDeviceType type);

// Fills the record from the current context (the entry points must be loaded).
void ProbeDevice();

// The record, created with its defaults on first use. Tests may change limits
// through it to stand for other devices.
DeviceRecord& GetDeviceRecord();

GraphicsDeviceType GetGraphicsDeviceType();
int32_t GetGraphicsShaderLevel();
int32_t GetMaxTextureSize();
int32_t GetMaxRenderTextureSize();
int32_t GetMaxVertexTextureUnits();
int32_t GetMaxAnisotropy();
int32_t GetMaxSamples();
int32_t GetCopyTextureSupport();
bool SupportsTextureFormat(uint32_t format);
bool HasExtension(const std::string& name);
int32_t GetRenderTextureSupportedMSAASampleCount(const RenderTextureDescriptor& descriptor);
const std::string& GetGraphicsDeviceName();
const std::string& GetGraphicsDeviceVendor();
const std::string& GetGraphicsDeviceVersion();

}  // namespace SystemInfo
}  // namespace Veltrane::Gfx
