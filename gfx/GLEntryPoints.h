// The OpenGL 3.3 core entry points the graphics layer calls, loaded by name
// once through the context's proc-address function. Every call goes through
// the loaded pointer in GLEntryPoints, under the standard OpenGL name.
#pragma once

#include "gfx/GLTypes.h"

namespace Veltrane::Gfx {

using GLProc = void (*)();
using GLProcAddressFunction = GLProc (*)(const char* name);

inline constexpr int GLEntryPointCount = 124;

// All slots start null; the loader fills them in the order of the names.
extern GLProc GLEntryPoints[GLEntryPointCount];

// Asks the proc-address function for each name in table order and stores the
// answer. Stops at the first null answer and returns that name (later slots
// are not touched); returns null when all are present.
const char* LoadGLEntryPoints(GLProcAddressFunction procAddress);

// Before the context is destroyed: every later glDelete* call does nothing,
// so an object that outlives the context (one released at exit, after the
// video library has unloaded the driver) abandons its names, which went with
// the context, instead of calling into freed code. Other slots stay as they
// are. The next LoadGLEntryPoints restores the deletes.
void AbandonGLNames();

// The name of slot index (0-123), or null out of range.
const char* GLEntryPointName(int index);
// The slot of a name, or -1.
int GLEntryPointIndex(const char* name);

// "#version 330 core\n", the first line of every shader source.
const char* GetGlslVersionLine();

// clang-format off
inline void glActiveTexture(GLenum texture) {
  reinterpret_cast<void (*)(GLenum texture)>(GLEntryPoints[0])(texture);
}
inline void glAttachShader(GLuint program, GLuint shader) {
  reinterpret_cast<void (*)(GLuint program, GLuint shader)>(GLEntryPoints[1])(program, shader);
}
inline void glBindAttribLocation(GLuint program, GLuint index, const GLchar *name) {
  reinterpret_cast<void (*)(GLuint program, GLuint index, const GLchar *name)>(GLEntryPoints[2])(program, index, name);
}
inline void glBindBuffer(GLenum target, GLuint buffer) {
  reinterpret_cast<void (*)(GLenum target, GLuint buffer)>(GLEntryPoints[3])(target, buffer);
}
inline void glBindBufferBase(GLenum target, GLuint index, GLuint buffer) {
  reinterpret_cast<void (*)(GLenum target, GLuint index, GLuint buffer)>(GLEntryPoints[4])(target, index, buffer);
}
inline void glBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) {
  reinterpret_cast<void (*)(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size)>(GLEntryPoints[5])(target, index, buffer, offset, size);
}
inline void glBindFramebuffer(GLenum target, GLuint framebuffer) {
  reinterpret_cast<void (*)(GLenum target, GLuint framebuffer)>(GLEntryPoints[6])(target, framebuffer);
}
inline void glBindRenderbuffer(GLenum target, GLuint renderbuffer) {
  reinterpret_cast<void (*)(GLenum target, GLuint renderbuffer)>(GLEntryPoints[7])(target, renderbuffer);
}
inline void glBindTexture(GLenum target, GLuint texture) {
  reinterpret_cast<void (*)(GLenum target, GLuint texture)>(GLEntryPoints[8])(target, texture);
}
inline void glBindVertexArray(GLuint array) {
  reinterpret_cast<void (*)(GLuint array)>(GLEntryPoints[9])(array);
}
inline void glBindSampler(GLuint unit, GLuint sampler) {
  reinterpret_cast<void (*)(GLuint unit, GLuint sampler)>(GLEntryPoints[10])(unit, sampler);
}
inline void glBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  reinterpret_cast<void (*)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)>(GLEntryPoints[11])(red, green, blue, alpha);
}
inline void glBlendEquation(GLenum mode) {
  reinterpret_cast<void (*)(GLenum mode)>(GLEntryPoints[12])(mode);
}
inline void glBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
  reinterpret_cast<void (*)(GLenum modeRGB, GLenum modeAlpha)>(GLEntryPoints[13])(modeRGB, modeAlpha);
}
inline void glBlendFunc(GLenum sfactor, GLenum dfactor) {
  reinterpret_cast<void (*)(GLenum sfactor, GLenum dfactor)>(GLEntryPoints[14])(sfactor, dfactor);
}
inline void glBlendFuncSeparate(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha) {
  reinterpret_cast<void (*)(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha)>(GLEntryPoints[15])(sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha);
}
inline void glBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter) {
  reinterpret_cast<void (*)(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter)>(GLEntryPoints[16])(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}
inline void glBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
  reinterpret_cast<void (*)(GLenum target, GLsizeiptr size, const void *data, GLenum usage)>(GLEntryPoints[17])(target, size, data, usage);
}
inline void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
  reinterpret_cast<void (*)(GLenum target, GLintptr offset, GLsizeiptr size, const void *data)>(GLEntryPoints[18])(target, offset, size, data);
}
inline GLenum glCheckFramebufferStatus(GLenum target) {
  return reinterpret_cast<GLenum (*)(GLenum target)>(GLEntryPoints[19])(target);
}
inline void glClear(GLbitfield mask) {
  reinterpret_cast<void (*)(GLbitfield mask)>(GLEntryPoints[20])(mask);
}
inline void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  reinterpret_cast<void (*)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)>(GLEntryPoints[21])(red, green, blue, alpha);
}
inline void glClearStencil(GLint s) {
  reinterpret_cast<void (*)(GLint s)>(GLEntryPoints[22])(s);
}
inline void glClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat *value) {
  reinterpret_cast<void (*)(GLenum buffer, GLint drawbuffer, const GLfloat *value)>(GLEntryPoints[23])(buffer, drawbuffer, value);
}
inline void glClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
  reinterpret_cast<void (*)(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil)>(GLEntryPoints[24])(buffer, drawbuffer, depth, stencil);
}
inline void glClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint *value) {
  reinterpret_cast<void (*)(GLenum buffer, GLint drawbuffer, const GLint *value)>(GLEntryPoints[25])(buffer, drawbuffer, value);
}
inline void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  reinterpret_cast<void (*)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)>(GLEntryPoints[26])(red, green, blue, alpha);
}
inline void glCompileShader(GLuint shader) {
  reinterpret_cast<void (*)(GLuint shader)>(GLEntryPoints[27])(shader);
}
inline void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void *data) {
  reinterpret_cast<void (*)(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void *data)>(GLEntryPoints[28])(target, level, internalformat, width, height, border, imageSize, data);
}
inline void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height) {
  reinterpret_cast<void (*)(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height)>(GLEntryPoints[29])(target, level, xoffset, yoffset, x, y, width, height);
}
inline GLuint glCreateProgram() {
  return reinterpret_cast<GLuint (*)()>(GLEntryPoints[30])();
}
inline GLuint glCreateShader(GLenum type) {
  return reinterpret_cast<GLuint (*)(GLenum type)>(GLEntryPoints[31])(type);
}
inline void glCullFace(GLenum mode) {
  reinterpret_cast<void (*)(GLenum mode)>(GLEntryPoints[32])(mode);
}
inline void glDeleteBuffers(GLsizei n, const GLuint *buffers) {
  reinterpret_cast<void (*)(GLsizei n, const GLuint *buffers)>(GLEntryPoints[33])(n, buffers);
}
inline void glDeleteFramebuffers(GLsizei n, const GLuint *framebuffers) {
  reinterpret_cast<void (*)(GLsizei n, const GLuint *framebuffers)>(GLEntryPoints[34])(n, framebuffers);
}
inline void glDeleteProgram(GLuint program) {
  reinterpret_cast<void (*)(GLuint program)>(GLEntryPoints[35])(program);
}
inline void glDeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers) {
  reinterpret_cast<void (*)(GLsizei n, const GLuint *renderbuffers)>(GLEntryPoints[36])(n, renderbuffers);
}
inline void glDeleteSamplers(GLsizei count, const GLuint *samplers) {
  reinterpret_cast<void (*)(GLsizei count, const GLuint *samplers)>(GLEntryPoints[37])(count, samplers);
}
inline void glDeleteShader(GLuint shader) {
  reinterpret_cast<void (*)(GLuint shader)>(GLEntryPoints[38])(shader);
}
inline void glDeleteTextures(GLsizei n, const GLuint *textures) {
  reinterpret_cast<void (*)(GLsizei n, const GLuint *textures)>(GLEntryPoints[39])(n, textures);
}
inline void glDeleteVertexArrays(GLsizei n, const GLuint *arrays) {
  reinterpret_cast<void (*)(GLsizei n, const GLuint *arrays)>(GLEntryPoints[40])(n, arrays);
}
inline void glDepthFunc(GLenum func) {
  reinterpret_cast<void (*)(GLenum func)>(GLEntryPoints[41])(func);
}
inline void glDepthMask(GLboolean flag) {
  reinterpret_cast<void (*)(GLboolean flag)>(GLEntryPoints[42])(flag);
}
inline void glDetachShader(GLuint program, GLuint shader) {
  reinterpret_cast<void (*)(GLuint program, GLuint shader)>(GLEntryPoints[43])(program, shader);
}
inline void glDisable(GLenum cap) {
  reinterpret_cast<void (*)(GLenum cap)>(GLEntryPoints[44])(cap);
}
inline void glDisableVertexAttribArray(GLuint index) {
  reinterpret_cast<void (*)(GLuint index)>(GLEntryPoints[45])(index);
}
inline void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  reinterpret_cast<void (*)(GLenum mode, GLint first, GLsizei count)>(GLEntryPoints[46])(mode, first, count);
}
inline void glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instancecount) {
  reinterpret_cast<void (*)(GLenum mode, GLint first, GLsizei count, GLsizei instancecount)>(GLEntryPoints[47])(mode, first, count, instancecount);
}
inline void glDrawBuffers(GLsizei n, const GLenum *bufs) {
  reinterpret_cast<void (*)(GLsizei n, const GLenum *bufs)>(GLEntryPoints[48])(n, bufs);
}
inline void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
  reinterpret_cast<void (*)(GLenum mode, GLsizei count, GLenum type, const void *indices)>(GLEntryPoints[49])(mode, count, type, indices);
}
inline void glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void *indices, GLsizei instancecount) {
  reinterpret_cast<void (*)(GLenum mode, GLsizei count, GLenum type, const void *indices, GLsizei instancecount)>(GLEntryPoints[50])(mode, count, type, indices, instancecount);
}
inline void glEnable(GLenum cap) {
  reinterpret_cast<void (*)(GLenum cap)>(GLEntryPoints[51])(cap);
}
inline void glEnableVertexAttribArray(GLuint index) {
  reinterpret_cast<void (*)(GLuint index)>(GLEntryPoints[52])(index);
}
inline void glFinish() {
  reinterpret_cast<void (*)()>(GLEntryPoints[53])();
}
inline void glFlush() {
  reinterpret_cast<void (*)()>(GLEntryPoints[54])();
}
inline void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer) {
  reinterpret_cast<void (*)(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)>(GLEntryPoints[55])(target, attachment, renderbuffertarget, renderbuffer);
}
inline void glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
  reinterpret_cast<void (*)(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)>(GLEntryPoints[56])(target, attachment, textarget, texture, level);
}
inline void glFrontFace(GLenum mode) {
  reinterpret_cast<void (*)(GLenum mode)>(GLEntryPoints[57])(mode);
}
inline void glGenBuffers(GLsizei n, GLuint *buffers) {
  reinterpret_cast<void (*)(GLsizei n, GLuint *buffers)>(GLEntryPoints[58])(n, buffers);
}
inline void glGenFramebuffers(GLsizei n, GLuint *framebuffers) {
  reinterpret_cast<void (*)(GLsizei n, GLuint *framebuffers)>(GLEntryPoints[59])(n, framebuffers);
}
inline void glBeginQuery(GLenum target, GLuint id) {
  reinterpret_cast<void (*)(GLenum target, GLuint id)>(GLEntryPoints[60])(target, id);
}
inline void glDeleteQueries(GLsizei n, const GLuint *ids) {
  reinterpret_cast<void (*)(GLsizei n, const GLuint *ids)>(GLEntryPoints[61])(n, ids);
}
inline void glEndQuery(GLenum target) {
  reinterpret_cast<void (*)(GLenum target)>(GLEntryPoints[62])(target);
}
inline void glGenQueries(GLsizei n, GLuint *ids) {
  reinterpret_cast<void (*)(GLsizei n, GLuint *ids)>(GLEntryPoints[63])(n, ids);
}
inline void glGetQueryObjectuiv(GLuint id, GLenum pname, GLuint *params) {
  reinterpret_cast<void (*)(GLuint id, GLenum pname, GLuint *params)>(GLEntryPoints[64])(id, pname, params);
}
inline void glGenRenderbuffers(GLsizei n, GLuint *renderbuffers) {
  reinterpret_cast<void (*)(GLsizei n, GLuint *renderbuffers)>(GLEntryPoints[65])(n, renderbuffers);
}
inline void glGenSamplers(GLsizei count, GLuint *samplers) {
  reinterpret_cast<void (*)(GLsizei count, GLuint *samplers)>(GLEntryPoints[66])(count, samplers);
}
inline void glGenTextures(GLsizei n, GLuint *textures) {
  reinterpret_cast<void (*)(GLsizei n, GLuint *textures)>(GLEntryPoints[67])(n, textures);
}
inline void glGenVertexArrays(GLsizei n, GLuint *arrays) {
  reinterpret_cast<void (*)(GLsizei n, GLuint *arrays)>(GLEntryPoints[68])(n, arrays);
}
inline void glGenerateMipmap(GLenum target) {
  reinterpret_cast<void (*)(GLenum target)>(GLEntryPoints[69])(target);
}
inline void glGetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei *length, GLint *size, GLenum *type, GLchar *name) {
  reinterpret_cast<void (*)(GLuint program, GLuint index, GLsizei bufSize, GLsizei *length, GLint *size, GLenum *type, GLchar *name)>(GLEntryPoints[70])(program, index, bufSize, length, size, type, name);
}
inline void glGetActiveUniformBlockiv(GLuint program, GLuint uniformBlockIndex, GLenum pname, GLint *params) {
  reinterpret_cast<void (*)(GLuint program, GLuint uniformBlockIndex, GLenum pname, GLint *params)>(GLEntryPoints[71])(program, uniformBlockIndex, pname, params);
}
inline void glGetActiveUniformsiv(GLuint program, GLsizei uniformCount, const GLuint *uniformIndices, GLenum pname, GLint *params) {
  reinterpret_cast<void (*)(GLuint program, GLsizei uniformCount, const GLuint *uniformIndices, GLenum pname, GLint *params)>(GLEntryPoints[72])(program, uniformCount, uniformIndices, pname, params);
}
inline GLint glGetAttribLocation(GLuint program, const GLchar *name) {
  return reinterpret_cast<GLint (*)(GLuint program, const GLchar *name)>(GLEntryPoints[73])(program, name);
}
inline GLenum glGetError() {
  return reinterpret_cast<GLenum (*)()>(GLEntryPoints[74])();
}
inline void glGetIntegerv(GLenum pname, GLint *data) {
  reinterpret_cast<void (*)(GLenum pname, GLint *data)>(GLEntryPoints[75])(pname, data);
}
inline void glGetFloatv(GLenum pname, GLfloat *data) {
  reinterpret_cast<void (*)(GLenum pname, GLfloat *data)>(GLEntryPoints[76])(pname, data);
}
inline void glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei *length, GLchar *infoLog) {
  reinterpret_cast<void (*)(GLuint program, GLsizei bufSize, GLsizei *length, GLchar *infoLog)>(GLEntryPoints[77])(program, bufSize, length, infoLog);
}
inline void glGetProgramiv(GLuint program, GLenum pname, GLint *params) {
  reinterpret_cast<void (*)(GLuint program, GLenum pname, GLint *params)>(GLEntryPoints[78])(program, pname, params);
}
inline void glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *infoLog) {
  reinterpret_cast<void (*)(GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *infoLog)>(GLEntryPoints[79])(shader, bufSize, length, infoLog);
}
inline void glGetShaderiv(GLuint shader, GLenum pname, GLint *params) {
  reinterpret_cast<void (*)(GLuint shader, GLenum pname, GLint *params)>(GLEntryPoints[80])(shader, pname, params);
}
inline const GLubyte * glGetString(GLenum name) {
  return reinterpret_cast<const GLubyte * (*)(GLenum name)>(GLEntryPoints[81])(name);
}
inline const GLubyte * glGetStringi(GLenum name, GLuint index) {
  return reinterpret_cast<const GLubyte * (*)(GLenum name, GLuint index)>(GLEntryPoints[82])(name, index);
}
inline GLuint glGetUniformBlockIndex(GLuint program, const GLchar *uniformBlockName) {
  return reinterpret_cast<GLuint (*)(GLuint program, const GLchar *uniformBlockName)>(GLEntryPoints[83])(program, uniformBlockName);
}
inline GLint glGetUniformLocation(GLuint program, const GLchar *name) {
  return reinterpret_cast<GLint (*)(GLuint program, const GLchar *name)>(GLEntryPoints[84])(program, name);
}
inline void glLinkProgram(GLuint program) {
  reinterpret_cast<void (*)(GLuint program)>(GLEntryPoints[85])(program);
}
inline void glPixelStorei(GLenum pname, GLint param) {
  reinterpret_cast<void (*)(GLenum pname, GLint param)>(GLEntryPoints[86])(pname, param);
}
inline void glReadBuffer(GLenum src) {
  reinterpret_cast<void (*)(GLenum src)>(GLEntryPoints[87])(src);
}
inline void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels) {
  reinterpret_cast<void (*)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels)>(GLEntryPoints[88])(x, y, width, height, format, type, pixels);
}
inline void glRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
  reinterpret_cast<void (*)(GLenum target, GLenum internalformat, GLsizei width, GLsizei height)>(GLEntryPoints[89])(target, internalformat, width, height);
}
inline void glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height) {
  reinterpret_cast<void (*)(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height)>(GLEntryPoints[90])(target, samples, internalformat, width, height);
}
inline void glSamplerParameteri(GLuint sampler, GLenum pname, GLint param) {
  reinterpret_cast<void (*)(GLuint sampler, GLenum pname, GLint param)>(GLEntryPoints[91])(sampler, pname, param);
}
inline void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  reinterpret_cast<void (*)(GLint x, GLint y, GLsizei width, GLsizei height)>(GLEntryPoints[92])(x, y, width, height);
}
inline void glShaderSource(GLuint shader, GLsizei count, const GLchar *const*string, const GLint *length) {
  reinterpret_cast<void (*)(GLuint shader, GLsizei count, const GLchar *const*string, const GLint *length)>(GLEntryPoints[93])(shader, count, string, length);
}
inline void glStencilFunc(GLenum func, GLint ref, GLuint mask) {
  reinterpret_cast<void (*)(GLenum func, GLint ref, GLuint mask)>(GLEntryPoints[94])(func, ref, mask);
}
inline void glStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
  reinterpret_cast<void (*)(GLenum face, GLenum func, GLint ref, GLuint mask)>(GLEntryPoints[95])(face, func, ref, mask);
}
inline void glStencilMask(GLuint mask) {
  reinterpret_cast<void (*)(GLuint mask)>(GLEntryPoints[96])(mask);
}
inline void glStencilMaskSeparate(GLenum face, GLuint mask) {
  reinterpret_cast<void (*)(GLenum face, GLuint mask)>(GLEntryPoints[97])(face, mask);
}
inline void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
  reinterpret_cast<void (*)(GLenum fail, GLenum zfail, GLenum zpass)>(GLEntryPoints[98])(fail, zfail, zpass);
}
inline void glStencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) {
  reinterpret_cast<void (*)(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass)>(GLEntryPoints[99])(face, sfail, dpfail, dppass);
}
inline void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void *pixels) {
  reinterpret_cast<void (*)(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void *pixels)>(GLEntryPoints[100])(target, level, internalformat, width, height, border, format, type, pixels);
}
inline void glTexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels) {
  reinterpret_cast<void (*)(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels)>(GLEntryPoints[101])(target, level, internalformat, width, height, depth, border, format, type, pixels);
}
inline void glTexParameteri(GLenum target, GLenum pname, GLint param) {
  reinterpret_cast<void (*)(GLenum target, GLenum pname, GLint param)>(GLEntryPoints[102])(target, pname, param);
}
inline void glTexParameterf(GLenum target, GLenum pname, GLfloat param) {
  reinterpret_cast<void (*)(GLenum target, GLenum pname, GLfloat param)>(GLEntryPoints[103])(target, pname, param);
}
inline void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels) {
  reinterpret_cast<void (*)(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels)>(GLEntryPoints[104])(target, level, xoffset, yoffset, width, height, format, type, pixels);
}
inline void glUniform1f(GLint location, GLfloat v0) {
  reinterpret_cast<void (*)(GLint location, GLfloat v0)>(GLEntryPoints[105])(location, v0);
}
inline void glUniform1fv(GLint location, GLsizei count, const GLfloat *value) {
  reinterpret_cast<void (*)(GLint location, GLsizei count, const GLfloat *value)>(GLEntryPoints[106])(location, count, value);
}
inline void glUniform1i(GLint location, GLint v0) {
  reinterpret_cast<void (*)(GLint location, GLint v0)>(GLEntryPoints[107])(location, v0);
}
inline void glUniform1iv(GLint location, GLsizei count, const GLint *value) {
  reinterpret_cast<void (*)(GLint location, GLsizei count, const GLint *value)>(GLEntryPoints[108])(location, count, value);
}
inline void glUniform2f(GLint location, GLfloat v0, GLfloat v1) {
  reinterpret_cast<void (*)(GLint location, GLfloat v0, GLfloat v1)>(GLEntryPoints[109])(location, v0, v1);
}
inline void glUniform2fv(GLint location, GLsizei count, const GLfloat *value) {
  reinterpret_cast<void (*)(GLint location, GLsizei count, const GLfloat *value)>(GLEntryPoints[110])(location, count, value);
}
inline void glUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2) {
  reinterpret_cast<void (*)(GLint location, GLfloat v0, GLfloat v1, GLfloat v2)>(GLEntryPoints[111])(location, v0, v1, v2);
}
inline void glUniform3fv(GLint location, GLsizei count, const GLfloat *value) {
  reinterpret_cast<void (*)(GLint location, GLsizei count, const GLfloat *value)>(GLEntryPoints[112])(location, count, value);
}
inline void glUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) {
  reinterpret_cast<void (*)(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3)>(GLEntryPoints[113])(location, v0, v1, v2, v3);
}
inline void glUniform4fv(GLint location, GLsizei count, const GLfloat *value) {
  reinterpret_cast<void (*)(GLint location, GLsizei count, const GLfloat *value)>(GLEntryPoints[114])(location, count, value);
}
inline void glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
  reinterpret_cast<void (*)(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)>(GLEntryPoints[115])(location, count, transpose, value);
}
inline void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
  reinterpret_cast<void (*)(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value)>(GLEntryPoints[116])(location, count, transpose, value);
}
inline void glUniformBlockBinding(GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding) {
  reinterpret_cast<void (*)(GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding)>(GLEntryPoints[117])(program, uniformBlockIndex, uniformBlockBinding);
}
inline void glUseProgram(GLuint program) {
  reinterpret_cast<void (*)(GLuint program)>(GLEntryPoints[118])(program);
}
inline void glVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  reinterpret_cast<void (*)(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)>(GLEntryPoints[119])(index, x, y, z, w);
}
inline void glVertexAttribDivisor(GLuint index, GLuint divisor) {
  reinterpret_cast<void (*)(GLuint index, GLuint divisor)>(GLEntryPoints[120])(index, divisor);
}
inline void glVertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const void *pointer) {
  reinterpret_cast<void (*)(GLuint index, GLint size, GLenum type, GLsizei stride, const void *pointer)>(GLEntryPoints[121])(index, size, type, stride, pointer);
}
inline void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer) {
  reinterpret_cast<void (*)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer)>(GLEntryPoints[122])(index, size, type, normalized, stride, pointer);
}
inline void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  reinterpret_cast<void (*)(GLint x, GLint y, GLsizei width, GLsizei height)>(GLEntryPoints[123])(x, y, width, height);
}
// clang-format on

}  // namespace Veltrane::Gfx
