#include "gfx/GLState.h"

#include <algorithm>
#include <cmath>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"

namespace Veltrane::Gfx {

namespace GLStateDetail {

struct GLStateData {
  GLPipelineCache pipeline;
  uint32_t unitTextures[GLState::CachedTextureUnits] = {};
  uint32_t unitTargets[GLState::CachedTextureUnits] = {};
  uint32_t uniformBuffers[GLState::CachedUniformBufferPoints] = {};
  uint32_t defaultAttributeMask = 0;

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
  static GLStateData data;
  return data;
}

void IssueStoredViewport() {
  const float* v = State().viewport;
  glViewport(static_cast<GLint>(std::floor(v[0])), static_cast<GLint>(std::floor(v[1])),
             std::max(0, static_cast<GLint>(std::floor(v[2]))), std::max(0, static_cast<GLint>(std::floor(v[3]))));
}

}  // namespace GLStateDetail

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
void GLState::CountDrawCall() { ++GLStateDetail::State().drawCalls; }

void GLState::CountFramebufferBlit() {
  ++GLStateDetail::State().framebufferBlits;
  Pipeline().lastDrawnFramebuffer = -1;
}

void GLState::CountProgramBuild(double seconds) {
  ++GLStateDetail::State().programBuilds;
  GLStateDetail::State().programBuildSeconds += seconds;
}

}  // namespace Veltrane::Gfx
