#include "gfx/GLEntryPoints.h"

#include <cstring>

#include "gfx/ProgramBinaryCache.h"

namespace Veltrane::Gfx {

GLProc GLEntryPoints[GLEntryPointCount] = {};

namespace {

constexpr const char* kGLEntryPointNames[GLEntryPointCount] = {
    "glActiveTexture",
    "glAttachShader",
    "glBindAttribLocation",
    "glBindBuffer",
    "glBindBufferBase",
    "glBindBufferRange",
    "glBindFramebuffer",
    "glBindRenderbuffer",
    "glBindTexture",
    "glBindVertexArray",
    "glBindSampler",
    "glBlendColor",
    "glBlendEquation",
    "glBlendEquationSeparate",
    "glBlendFunc",
    "glBlendFuncSeparate",
    "glBlitFramebuffer",
    "glBufferData",
    "glBufferSubData",
    "glCheckFramebufferStatus",
    "glClear",
    "glClearColor",
    "glClearStencil",
    "glClearBufferfv",
    "glClearBufferfi",
    "glClearBufferiv",
    "glColorMask",
    "glCompileShader",
    "glCompressedTexImage2D",
    "glCopyTexSubImage2D",
    "glCreateProgram",
    "glCreateShader",
    "glCullFace",
    "glDeleteBuffers",
    "glDeleteFramebuffers",
    "glDeleteProgram",
    "glDeleteRenderbuffers",
    "glDeleteSamplers",
    "glDeleteShader",
    "glDeleteTextures",
    "glDeleteVertexArrays",
    "glDepthFunc",
    "glDepthMask",
    "glDetachShader",
    "glDisable",
    "glDisableVertexAttribArray",
    "glDrawArrays",
    "glDrawArraysInstanced",
    "glDrawBuffers",
    "glDrawElements",
    "glDrawElementsInstanced",
    "glEnable",
    "glEnableVertexAttribArray",
    "glFinish",
    "glFlush",
    "glFramebufferRenderbuffer",
    "glFramebufferTexture2D",
    "glFrontFace",
    "glGenBuffers",
    "glGenFramebuffers",
    "glBeginQuery",
    "glDeleteQueries",
    "glEndQuery",
    "glGenQueries",
    "glGetQueryObjectuiv",
    "glGenRenderbuffers",
    "glGenSamplers",
    "glGenTextures",
    "glGenVertexArrays",
    "glGenerateMipmap",
    "glGetActiveUniform",
    "glGetActiveUniformBlockiv",
    "glGetActiveUniformsiv",
    "glGetAttribLocation",
    "glGetError",
    "glGetIntegerv",
    "glGetFloatv",
    "glGetProgramInfoLog",
    "glGetProgramiv",
    "glGetShaderInfoLog",
    "glGetShaderiv",
    "glGetString",
    "glGetStringi",
    "glGetUniformBlockIndex",
    "glGetUniformLocation",
    "glLinkProgram",
    "glPixelStorei",
    "glReadBuffer",
    "glReadPixels",
    "glRenderbufferStorage",
    "glRenderbufferStorageMultisample",
    "glSamplerParameteri",
    "glScissor",
    "glShaderSource",
    "glStencilFunc",
    "glStencilFuncSeparate",
    "glStencilMask",
    "glStencilMaskSeparate",
    "glStencilOp",
    "glStencilOpSeparate",
    "glTexImage2D",
    "glTexImage3D",
    "glTexParameteri",
    "glTexParameterf",
    "glTexSubImage2D",
    "glUniform1f",
    "glUniform1fv",
    "glUniform1i",
    "glUniform1iv",
    "glUniform2f",
    "glUniform2fv",
    "glUniform3f",
    "glUniform3fv",
    "glUniform4f",
    "glUniform4fv",
    "glUniformMatrix3fv",
    "glUniformMatrix4fv",
    "glUniformBlockBinding",
    "glUseProgram",
    "glVertexAttrib4f",
    "glVertexAttribDivisor",
    "glVertexAttribIPointer",
    "glVertexAttribPointer",
    "glViewport",
};

void AbandonNames(GLsizei, const GLuint*) {}
void AbandonName(GLuint) {}

}  // namespace

void AbandonGLNames() {
    for (const char* name : {"glDeleteBuffers", "glDeleteFramebuffers", "glDeleteRenderbuffers", "glDeleteSamplers",
                             "glDeleteTextures", "glDeleteVertexArrays", "glDeleteQueries"}) {
        const int index = GLEntryPointIndex(name);
        if (index >= 0) GLEntryPoints[index] = reinterpret_cast<GLProc>(&AbandonNames);
    }
    for (const char* name : {"glDeleteProgram", "glDeleteShader"}) {
        const int index = GLEntryPointIndex(name);
        if (index >= 0) GLEntryPoints[index] = reinterpret_cast<GLProc>(&AbandonName);
    }
}

const char* LoadGLEntryPoints(GLProcAddressFunction procAddress) {
    for (int i = 0; i < GLEntryPointCount; ++i) {
        GLProc proc = procAddress ? procAddress(kGLEntryPointNames[i]) : nullptr;
        if (proc == nullptr) return kGLEntryPointNames[i];
        GLEntryPoints[i] = proc;
    }
    // Optional: without them programs are always built from source.
    ProgramBinaryCache::LoadEntryPoints(procAddress);
    return nullptr;
}

const char* GLEntryPointName(int index) {
    if (index < 0 || index >= GLEntryPointCount) return nullptr;
    return kGLEntryPointNames[index];
}

int GLEntryPointIndex(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < GLEntryPointCount; ++i) {
        if (std::strcmp(kGLEntryPointNames[i], name) == 0) return i;
    }
    return -1;
}

const char* GetGlslVersionLine() { return "#version 330 core\n"; }

}  // namespace Veltrane::Gfx
