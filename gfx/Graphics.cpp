#include "gfx/Graphics.h"

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/GraphicsBuffer.h"
#include "gfx/Material.h"
#include "gfx/Matrix4x4.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"

namespace Veltrane::Gfx {

namespace GraphicsDetail {

struct DrawObjects {
    uint32_t emptyVertexArray = 0;
    uint32_t quadIndexBuffer = 0;
    size_t quadIndexCapacity = 0;
    std::shared_ptr<Mesh> blitQuad;
    std::shared_ptr<Material> copyMaterial;
    uint32_t readFramebuffer = 0;
    uint32_t drawFramebuffer = 0;
};

// Never destroyed: its GL names go with the context, and a destructor run at
// exit would call into a driver the video library has already unloaded.
DrawObjects& Objects() {
    static DrawObjects& objects = *new DrawObjects;
    return objects;
}

GLenum PrimitiveOf(int32_t topology) {
    switch (topology) {
    case 3: return GL_LINES;
    case 4: return GL_LINE_STRIP;
    case 5: return GL_POINTS;
    default: return GL_TRIANGLES;
    }
}

// Counts the draw and notes the framebuffer it goes to.
void BeginDraw() {
    GLState::SyncRenderTarget();
    GLState::CountDrawCall();
    GLState::Pipeline().lastDrawnFramebuffer = static_cast<int32_t>(GLState::GetBoundFramebuffer());
}

void BindEmptyVertexArray() {
    DrawObjects& objects = Objects();
    if (objects.emptyVertexArray == 0) glGenVertexArrays(1, &objects.emptyVertexArray);
    GLState::BindVertexArray(objects.emptyVertexArray);
    GLState::SetDefaultVertexAttribute(3);
}

Matrix4x4 BlitProjection() {
    Matrix4x4 p = Matrix4x4::Zero();
    p[0] = 2;
    p[5] = 2;
    p[10] = -2.0f / 101.0f;
    p[12] = -1;
    p[13] = -1;
    p[14] = -99.0f / 101.0f;
    p[15] = 1;
    return p;
}

Mesh& BlitQuad() {
    DrawObjects& objects = Objects();
    if (!objects.blitQuad) {
        objects.blitQuad = std::make_shared<Mesh>();
        Mesh& quad = *objects.blitQuad;
        quad.name = "Veltrane blit quad";
        quad.SetVertices({{0, 0, 0.1f}, {0, 1, 0.1f}, {1, 1, 0.1f}, {1, 0, 0.1f}});
        quad.SetUVs(0, std::vector<Vector2>{{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        quad.SetTriangles({0, 1, 2, 0, 2, 3}, 0, true, 0);
    }
    return *objects.blitQuad;
}

void AttachForCopy(GLenum target, Texture* texture, int32_t element, int32_t mip) {
    const bool cube = texture->GetDimension() == 4;
    const GLenum textureTarget = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(element, 0, 5) : GL_TEXTURE_2D;
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, textureTarget, texture->GetNativeTexture(), mip);
}

}  // namespace GraphicsDetail

void Graphics::DrawMeshNow(Mesh* mesh, int32_t subMesh, int32_t instanceCount) {
    if (mesh == nullptr || !mesh->BindForDraw()) return;
    SubMeshDrawInfo info;
    if (!mesh->GetSubMeshDrawInfo(subMesh, info)) return;
    GraphicsDetail::BeginDraw();
    const auto offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(info.byteOffset));
    if (instanceCount < 2) {
        glDrawElements(info.mode, static_cast<GLsizei>(info.indexCount), info.indexType, offset);
    } else {
        glDrawElementsInstanced(info.mode, static_cast<GLsizei>(info.indexCount), info.indexType, offset,
                                instanceCount);
    }
    GLState::MarkTargetsDrawn();
}

void Graphics::DrawMeshRangeNow(Mesh* mesh, int32_t firstSubMesh, int32_t subMeshCount) {
    if (subMeshCount <= 1) {
        DrawMeshNow(mesh, firstSubMesh, 1);
        return;
    }
    if (mesh == nullptr || !mesh->BindForDraw()) return;
    SubMeshDrawInfo info;
    if (!mesh->GetSubMeshRangeDrawInfo(firstSubMesh, subMeshCount, info)) {
        for (int32_t i = 0; i < subMeshCount; ++i) DrawMeshNow(mesh, firstSubMesh + i, 1);
        return;
    }
    GraphicsDetail::BeginDraw();
    glDrawElements(info.mode, static_cast<GLsizei>(info.indexCount), info.indexType,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(info.byteOffset)));
    GLState::MarkTargetsDrawn();
}

void Graphics::DrawProceduralNow(int32_t topology, int32_t vertexCount, int32_t instanceCount) {
    if (vertexCount < 1 || instanceCount < 1) return;
    GraphicsDetail::BeginDraw();
    GraphicsDetail::BindEmptyVertexArray();
    if (topology == 2) {
        GraphicsDetail::DrawObjects& objects = GraphicsDetail::Objects();
        const size_t quads = static_cast<size_t>(vertexCount) / 4;
        const size_t count = quads * 6;
        if (objects.quadIndexBuffer == 0) glGenBuffers(1, &objects.quadIndexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, objects.quadIndexBuffer);
        if (objects.quadIndexCapacity < count) {
            std::vector<uint32_t> indices;
            indices.reserve(count);
            for (uint32_t k = 0; k < quads; ++k) {
                indices.insert(indices.end(), {4 * k, 4 * k + 1, 4 * k + 2, 4 * k, 4 * k + 2, 4 * k + 3});
            }
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(uint32_t)), indices.data(),
                         GL_STATIC_DRAW);
            objects.quadIndexCapacity = count;
        }
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr, instanceCount);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else if (instanceCount < 2) {
        glDrawArrays(GraphicsDetail::PrimitiveOf(topology), 0, vertexCount);
    } else {
        glDrawArraysInstanced(GraphicsDetail::PrimitiveOf(topology), 0, vertexCount, instanceCount);
    }
    GLState::MarkTargetsDrawn();
}

void Graphics::DrawProceduralIndexedNow(GraphicsBuffer* indexBuffer, int32_t topology, int32_t indexCount,
                                        int32_t instanceCount) {
    if (indexBuffer == nullptr || indexCount < 1 || instanceCount < 1) return;
    GLState::SyncRenderTarget();
    GraphicsDetail::BindEmptyVertexArray();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->GetNativeIndexBuffer());
    GraphicsDetail::BeginDraw();
    glDrawElementsInstanced(GraphicsDetail::PrimitiveOf(topology), indexCount,
                            indexBuffer->GetStride() == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr,
                            instanceCount);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GLState::MarkTargetsDrawn();
}

Material* Graphics::GetBlitCopyMaterial() {
    GraphicsDetail::DrawObjects& objects = GraphicsDetail::Objects();
    if (!objects.copyMaterial) {
        std::shared_ptr<Shader> shader = Shader::Find("Hidden/BlitCopy");
        if (shader) {
            objects.copyMaterial = std::make_shared<Material>(shader);
            objects.copyMaterial->name = "Hidden/BlitCopy";
        }
    }
    return objects.copyMaterial.get();
}

void Graphics::DrawBlitQuad(Texture* source, Material* material, int32_t passIndex, const float scale[2],
                            const float offset[2]) {
    const int32_t mainTex = Shader::PropertyToID("_MainTex");
    const int32_t mainTexST = Shader::PropertyToID("_MainTex_ST");
    MaterialPropertyBlock local;
    const bool copy = material == nullptr;
    if (copy) {
        material = GetBlitCopyMaterial();
        if (material == nullptr) {
            Log::Write(LogLevel::Error, "Hidden/BlitCopy is missing; Blit skipped.");
            return;
        }
        local.SetVector(mainTexST, scale[0], scale[1], offset[0], offset[1]);
    }
    material->properties.SetTextureRef(mainTex, source);
    GLState::PushMatrices();
    GLState::SetViewMatrix(Matrix4x4::Identity());
    GLState::SetProjectionMatrix(GraphicsDetail::BlitProjection());
    Mesh& quad = GraphicsDetail::BlitQuad();
    const Matrix4x4 identity;
    auto drawPass = [&](int32_t pass) {
        if (Material::SetPass(material, pass, copy ? &local : nullptr, identity.m)) DrawMeshNow(&quad, 0, 1);
    };
    if (passIndex >= 0) {
        drawPass(passIndex);
    } else if (material->shader && material->shader->GetDefinition() != nullptr) {
        const auto passes = static_cast<int32_t>(material->shader->GetDefinition()->passes.size());
        for (int32_t pass = 0; pass < passes; ++pass) drawPass(pass);
    }
    GLState::PopMatrices();
}

void Graphics::CopyTextureRegion(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                                 int32_t sourceY, int32_t width, int32_t height, Texture* destination,
                                 int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                                 int32_t destinationY) {
    if (width < 1 || height < 1 || source == nullptr || destination == nullptr) return;
    auto* sourceRender = dynamic_cast<RenderTexture*>(source);
    auto* destinationRender = dynamic_cast<RenderTexture*>(destination);
    const uint32_t sourceName = source->GetNativeTexture();
    const uint32_t destinationName = destination->GetNativeTexture();
    if (destinationName == 0 || (sourceName == 0 && sourceRender == nullptr)) return;

    if (destinationRender != nullptr && destinationRender->GetAntiAliasing() > 1 && destinationMip == 0) {
        if (source->GetDimension() == 4 || GetBlitCopyMaterial() == nullptr) return;
        const FilterMode filter = source->GetFilterMode();
        source->SetFilterMode(0);
        const std::vector<ColorTargetBinding> colors = GLState::GetColorTargets();
        const ColorTargetBinding* depthPointer = GLState::GetDepthTarget();
        ColorTargetBinding depth;
        if (depthPointer != nullptr) depth = *depthPointer;
        const bool backbuffer = GLState::IsBackbufferTarget();
        float viewport[4];
        GLState::GetViewport(viewport);
        GLState::SetRenderTarget(destinationRender, 0, -1);
        GLState::SetViewport(static_cast<float>(destinationX), static_cast<float>(destinationY),
                             static_cast<float>(width), static_cast<float>(height));
        const float sw = static_cast<float>(std::max(source->GetWidth() >> sourceMip, 1));
        const float sh = static_cast<float>(std::max(source->GetHeight() >> sourceMip, 1));
        const float scale[2] = {static_cast<float>(width) / sw, static_cast<float>(height) / sh};
        const float offset[2] = {static_cast<float>(sourceX) / sw, static_cast<float>(sourceY) / sh};
        DrawBlitQuad(source, nullptr, -1, scale, offset);
        source->SetFilterMode(filter);
        GLState::SetRenderTargets(colors.data(), static_cast<int32_t>(colors.size()),
                                  depthPointer != nullptr ? &depth : nullptr, backbuffer);
        GLState::SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        return;
    }

    GraphicsDetail::DrawObjects& objects = GraphicsDetail::Objects();
    if (objects.readFramebuffer == 0) glGenFramebuffers(1, &objects.readFramebuffer);
    if (objects.drawFramebuffer == 0) glGenFramebuffers(1, &objects.drawFramebuffer);
    if (source->GetDimension() == 4 || sourceMip != 0 || sourceRender == nullptr) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, objects.readFramebuffer);
        GraphicsDetail::AttachForCopy(GL_READ_FRAMEBUFFER, source, sourceElement, sourceMip);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sourceRender->GetFramebuffer());
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, objects.drawFramebuffer);
    GraphicsDetail::AttachForCopy(GL_DRAW_FRAMEBUFFER, destination, destinationElement, destinationMip);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    glDisable(GL_SCISSOR_TEST);
    GLState::CountFramebufferBlit();
    glBlitFramebuffer(sourceX, sourceY, sourceX + width, sourceY + height, destinationX, destinationY,
                      destinationX + width, destinationY + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, objects.readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLState::GetBoundFramebuffer());
    glDisable(GL_SCISSOR_TEST);
    if (destinationRender != nullptr && destinationRender->UseMipMap() && destinationRender->AutoGenerateMips() &&
        destinationMip == 0) {
        destinationRender->GenerateMips();
    }
}

void Graphics::BlitScaled(Texture* source, RenderTexture* destination, const float scale[2], const float offset[2]) {
    if (destination == nullptr) destination = dynamic_cast<RenderTexture*>(GLState::GetCameraTarget());
    std::shared_ptr<RenderTexture> temporary;
    if (source != nullptr && source == destination) {
        RenderTextureDescriptor descriptor = destination->GetDescriptor();
        descriptor.msaaSamples = 1;
        descriptor.depthFormat = GraphicsFormats::None;
        temporary = RenderTexture::GetTemporaryImpl(descriptor, false);
        CopyTextureRegion(destination, 0, 0, 0, 0, destination->GetWidth(), destination->GetHeight(), temporary.get(),
                          0, 0, 0, 0);
        source = temporary.get();
    }
    GLState::SetRenderTarget(destination, 0, -1);
    DrawBlitQuad(source, nullptr, -1, scale, offset);
    if (temporary) RenderTexture::ReleaseTemporary(temporary);
}

void Graphics::Blit(Texture* source, RenderTexture* destination) {
    const float scale[2] = {1, 1};
    const float offset[2] = {0, 0};
    BlitScaled(source, destination, scale, offset);
}

void Graphics::BlitWithMaterial(Texture* source, RenderTexture* destination, Material* material, int32_t passIndex) {
    if (destination == nullptr) destination = dynamic_cast<RenderTexture*>(GLState::GetCameraTarget());
    std::shared_ptr<RenderTexture> temporary;
    if (source != nullptr && source == destination) {
        RenderTextureDescriptor descriptor = destination->GetDescriptor();
        descriptor.msaaSamples = 1;
        descriptor.depthFormat = GraphicsFormats::None;
        temporary = RenderTexture::GetTemporaryImpl(descriptor, false);
        CopyTextureRegion(destination, 0, 0, 0, 0, destination->GetWidth(), destination->GetHeight(), temporary.get(),
                          0, 0, 0, 0);
        source = temporary.get();
    }
    GLState::SetRenderTarget(destination, 0, -1);
    const float scale[2] = {1, 1};
    const float offset[2] = {0, 0};
    DrawBlitQuad(source, material, passIndex, scale, offset);
    if (temporary) RenderTexture::ReleaseTemporary(temporary);
}

void Graphics::CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                           int32_t width, int32_t height, Texture* destination, int32_t destinationElement,
                           int32_t destinationMip, int32_t destinationX, int32_t destinationY) {
    CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
                      destinationElement, destinationMip, destinationX, destinationY);
}

void Graphics::SetScreenSize(int32_t width, int32_t height) { GLState::SetBackbufferSize(width, height); }

void GL::PushMatrix() { GLState::PushMatrices(); }
void GL::PopMatrix() { GLState::PopMatrices(); }
void GL::LoadProjectionMatrix(const Matrix4x4& matrix) { GLState::SetProjectionMatrix(matrix); }

void GL::Clear(bool clearDepth, bool clearColor, const float color[4], float depth) {
    const int32_t flags = (clearColor ? 1 : 0) | (clearDepth ? 6 : 0);
    GLState::Clear(flags, color, 0, depth);
}

void GL::InvalidateState() { GLState::Reset(); }

}  // namespace Veltrane::Gfx
