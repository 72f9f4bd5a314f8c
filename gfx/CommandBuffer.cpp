#include "gfx/CommandBuffer.h"

#include <algorithm>

#include "base/Log.h"
#include "gfx/CommandBufferCommands.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"

namespace Veltrane::Gfx {

CommandBuffer::~CommandBuffer() { Clear(); }

void CommandBuffer::Clear() {
    while (!commands_.empty()) commands_.pop_back();
    lastDrawProperties_.reset();
}

void CommandBuffer::SetGlobalFloat(int32_t id, float value) {
    auto command = std::make_unique<CommandBufferCommands::SetGlobalValueCommand>();
    command->id = id;
    command->value.kind = 1;
    command->value.vector[0] = value;
    commands_.push_back(std::move(command));
}

void CommandBuffer::SetGlobalVector(int32_t id, float x, float y, float z, float w) {
    auto command = std::make_unique<CommandBufferCommands::SetGlobalValueCommand>();
    command->id = id;
    command->value.kind = 2;
    command->value.vector[0] = x;
    command->value.vector[1] = y;
    command->value.vector[2] = z;
    command->value.vector[3] = w;
    commands_.push_back(std::move(command));
}

void CommandBuffer::SetGlobalTexture(int32_t id, const RenderTargetIdentifier& identifier) {
    auto command = std::make_unique<CommandBufferCommands::SetGlobalTextureCommand>();
    command->id = id;
    command->identifier = identifier;
    commands_.push_back(std::move(command));
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& identifier) {
    auto command = std::make_unique<CommandBufferCommands::SetRenderTargetCommand>();
    command->colors.push_back(identifier);
    commands_.push_back(std::move(command));
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& identifier, int32_t mipLevel, int32_t cubeFace) {
    auto command = std::make_unique<CommandBufferCommands::SetRenderTargetCommand>();
    command->colors.push_back(identifier);
    command->overrideMipAndFace = true;
    command->mipLevel = mipLevel;
    command->cubeFace = cubeFace;
    commands_.push_back(std::move(command));
}

void CommandBuffer::SetRenderTarget(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth) {
    auto command = std::make_unique<CommandBufferCommands::SetRenderTargetCommand>();
    command->colors.push_back(color);
    command->depth = depth;
    command->hasDepth = true;
    commands_.push_back(std::move(command));
}

void CommandBuffer::SetRenderTarget(const std::vector<RenderTargetIdentifier>& colors,
                                    const RenderTargetIdentifier& depth) {
    auto command = std::make_unique<CommandBufferCommands::SetRenderTargetCommand>();
    command->colors = colors;
    command->depth = depth;
    command->hasDepth = true;
    commands_.push_back(std::move(command));
}

void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, const float color[4], float depth) {
    ClearRenderTarget((clearColor ? 1 : 0) | (clearDepth ? 6 : 0), color, 0, depth);
}

void CommandBuffer::ClearRenderTarget(int32_t flags, const float color[4], int32_t stencil, float depth) {
    auto command = std::make_unique<CommandBufferCommands::ClearCommand>();
    command->flags = flags;
    std::copy(color, color + 4, command->color);
    command->stencil = stencil;
    command->depth = depth;
    commands_.push_back(std::move(command));
}

void CommandBuffer::SetViewport(float x, float y, float width, float height) {
    auto command = std::make_unique<CommandBufferCommands::ViewportCommand>();
    command->rect[0] = x;
    command->rect[1] = y;
    command->rect[2] = width;
    command->rect[3] = height;
    commands_.push_back(std::move(command));
}

void CommandBuffer::SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection) {
    auto command = std::make_unique<CommandBufferCommands::MatricesCommand>();
    command->setView = true;
    command->setProjection = true;
    command->view = view;
    command->projection = projection;
    commands_.push_back(std::move(command));
}

void CommandBuffer::GetTemporaryRT(int32_t nameId, const RenderTextureDescriptor& descriptor, int32_t filterMode) {
    auto command = std::make_unique<CommandBufferCommands::GetTemporaryCommand>();
    command->nameId = nameId;
    command->descriptor = descriptor;
    command->filterMode = filterMode;
    commands_.push_back(std::move(command));
}

void CommandBuffer::ReleaseTemporaryRT(int32_t nameId) {
    auto command = std::make_unique<CommandBufferCommands::ReleaseTemporaryCommand>();
    command->nameId = nameId;
    commands_.push_back(std::move(command));
}

void CommandBuffer::DrawMesh(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
                             const std::shared_ptr<Material>& material, int32_t subMesh, int32_t shaderPass,
                             const MaterialPropertyBlock* properties) {
    DrawMeshRange(mesh, matrix, material, subMesh, 1, shaderPass, properties);
}

void CommandBuffer::DrawMeshRange(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
                                  const std::shared_ptr<Material>& material, int32_t subMesh, int32_t subMeshCount,
                                  int32_t shaderPass, const MaterialPropertyBlock* properties) {
    if (!mesh || !material) {
        Log::Write(LogLevel::Error, "CommandBuffer.DrawMesh: mesh and material must not be null.");
        return;
    }
    auto command = std::make_unique<CommandBufferCommands::DrawMeshCommand>();
    command->mesh = mesh;
    command->matrix = matrix;
    command->material = material;
    command->subMesh = subMesh;
    command->subMeshCount = subMeshCount < 1 ? 1 : subMeshCount;
    command->shaderPass = shaderPass;
    if (properties != nullptr && !properties->Empty()) {
        if (!lastDrawProperties_ || !lastDrawProperties_->SameValues(*properties))
            lastDrawProperties_ = std::make_shared<const MaterialPropertyBlock>(*properties);
        command->properties = lastDrawProperties_;
    }
    commands_.push_back(std::move(command));
}

void CommandBuffer::DrawProcedural(const Matrix4x4& matrix, const std::shared_ptr<Material>& material,
                                   int32_t shaderPass, int32_t topology, int32_t vertexCount, int32_t instanceCount,
                                   const MaterialPropertyBlock* properties) {
    if (!material) {
        Log::Write(LogLevel::Error, "CommandBuffer.DrawProcedural: material must not be null.");
        return;
    }
    auto command = std::make_unique<CommandBufferCommands::DrawProceduralCommand>();
    command->matrix = matrix;
    command->material = material;
    command->shaderPass = shaderPass;
    command->topology = topology;
    command->vertexCount = vertexCount;
    command->instanceCount = instanceCount;
    if (properties != nullptr && !properties->Empty()) {
        command->hasProperties = true;
        command->properties = *properties;
    }
    commands_.push_back(std::move(command));
}

void CommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination) {
    auto command = std::make_unique<CommandBufferCommands::BlitCommand>();
    command->source = source;
    command->destination = destination;
    commands_.push_back(std::move(command));
}

void CommandBuffer::CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip,
                                int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                                const RenderTargetIdentifier& destination, int32_t destinationElement,
                                int32_t destinationMip, int32_t destinationX, int32_t destinationY) {
    auto command = std::make_unique<CommandBufferCommands::CopyTextureCommand>();
    command->source = source;
    command->destination = destination;
    command->sourceElement = sourceElement;
    command->sourceMip = sourceMip;
    command->destinationElement = destinationElement;
    command->destinationMip = destinationMip;
    command->sourceX = sourceX;
    command->sourceY = sourceY;
    command->width = width;
    command->height = height;
    command->destinationX = destinationX;
    command->destinationY = destinationY;
    commands_.push_back(std::move(command));
}

namespace CommandBufferDetail {

void ReleaseNamedTemporary(int32_t nameId) {
    if (std::shared_ptr<RenderTexture> texture = TakeNamedTemporary(nameId)) RenderTexture::ReleaseTemporary(texture);
    MaterialPropertyBlock& globals = GetGlobalShaderProperties();
    const ShaderPropertyValue* value = globals.Find(nameId);
    if (value != nullptr && value->kind == 4 && value->temporary && value->temporaryNameId == nameId) {
        globals.Remove(nameId);
    }
}

// Draws every selected pass of a material; pass -1 means all of them.
template <typename DrawFunction>
void DrawPasses(Material* material, int32_t shaderPass, const MaterialPropertyBlock* block, const Matrix4x4& matrix,
                DrawFunction draw) {
    if (shaderPass >= 0) {
        if (Material::SetPass(material, shaderPass, block, matrix.m)) draw();
        return;
    }
    if (!material->shader || material->shader->GetDefinition() == nullptr) return;
    const auto passes = static_cast<int32_t>(material->shader->GetDefinition()->passes.size());
    for (int32_t pass = 0; pass < passes; ++pass) {
        if (Material::SetPass(material, pass, block, matrix.m)) draw();
    }
}

}  // namespace CommandBufferDetail

void CommandBuffer::ExecuteNow() {
    std::vector<int32_t> live;
    for (const std::unique_ptr<Command>& command : commands_) command->Execute(live);
    for (int32_t nameId : live) CommandBufferDetail::ReleaseNamedTemporary(nameId);
}

namespace CommandBufferCommands {

void SetGlobalValueCommand::Execute(std::vector<int32_t>&) {
    MaterialPropertyBlock& globals = GetGlobalShaderProperties();
    if (value.kind == 1) {
        globals.SetFloat(id, value.vector[0]);
    } else {
        globals.SetVector(id, value.vector);
    }
}

void SetGlobalTextureCommand::Execute(std::vector<int32_t>&) {
    MaterialPropertyBlock& globals = GetGlobalShaderProperties();
    if (identifier.kind == 2 && FindNamedTemporary(identifier.nameId)) {
        globals.SetTemporaryTexture(id, identifier.nameId);
        return;
    }
    std::shared_ptr<Texture> reference;
    Texture* texture = identifier.GetTexture(&reference);
    if (reference) {
        globals.SetTexture(id, reference);
    } else {
        globals.SetTextureRef(id, texture);
    }
}

void SetRenderTargetCommand::Execute(std::vector<int32_t>&) {
    if (colors.size() == 1 && colors[0].IsBackbuffer()) {
        GLState::SetRenderTargets(nullptr, 0, nullptr, true);
        return;
    }
    std::vector<ColorTargetBinding> bindings;
    for (const RenderTargetIdentifier& identifier : colors) {
        ColorTargetBinding binding;
        binding.texture = identifier.GetTexture(&binding.reference);
        binding.mipLevel = overrideMipAndFace ? mipLevel : identifier.mipLevel;
        binding.face = overrideMipAndFace ? cubeFace : identifier.cubeFace;
        bindings.push_back(std::move(binding));
    }
    ColorTargetBinding depthBinding;
    bool haveDepth = false;
    if (hasDepth && !depth.IsBackbuffer()) {
        depthBinding.texture = depth.GetTexture(&depthBinding.reference);
        haveDepth = depthBinding.texture != nullptr;
    }
    if (!bindings.empty() && bindings[0].texture == nullptr && colors[0].kind != 0) {
        Log::Write(LogLevel::Error, "CommandBuffer.SetRenderTarget: the target does not exist.");
        return;
    }
    GLState::SetRenderTargets(bindings.data(), static_cast<int32_t>(bindings.size()),
                              haveDepth ? &depthBinding : nullptr, false);
}

void ClearCommand::Execute(std::vector<int32_t>&) { GLState::Clear(flags, color, stencil, depth); }

void ViewportCommand::Execute(std::vector<int32_t>&) { GLState::SetViewport(rect[0], rect[1], rect[2], rect[3]); }

void MatricesCommand::Execute(std::vector<int32_t>&) {
    if (setView) GLState::SetViewMatrix(view);
    if (setProjection) GLState::SetProjectionMatrix(projection);
}

void GetTemporaryCommand::Execute(std::vector<int32_t>& live) {
    RenderTextureDescriptor d = descriptor;
    int32_t referenceWidth = GLState::GetTargetWidth();
    int32_t referenceHeight = GLState::GetTargetHeight();
    if (Texture* camera = GLState::GetCameraTarget()) {
        referenceWidth = camera->GetWidth();
        referenceHeight = camera->GetHeight();
    }
    referenceWidth = std::max(referenceWidth, 1);
    referenceHeight = std::max(referenceHeight, 1);
    if (d.width < 0) d.width = std::max(referenceWidth / -d.width, 1);
    if (d.height < 0) d.height = std::max(referenceHeight / -d.height, 1);
    if (std::shared_ptr<RenderTexture> previous = TakeNamedTemporary(nameId)) RenderTexture::ReleaseTemporary(previous);
    std::shared_ptr<RenderTexture> texture = RenderTexture::GetTemporaryImpl(d, allowRounding);
    if (texture) {
        texture->SetFilterMode(filterMode);
        texture->SetWrapMode(1);
    }
    RegisterNamedTemporary(nameId, texture);
    GetGlobalShaderProperties().SetTemporaryTexture(nameId, nameId);
    live.push_back(nameId);
}

void ReleaseTemporaryCommand::Execute(std::vector<int32_t>& live) {
    CommandBufferDetail::ReleaseNamedTemporary(nameId);
    live.erase(std::remove(live.begin(), live.end(), nameId), live.end());
}

void DrawMeshCommand::Execute(std::vector<int32_t>&) {
    if (!mesh || !material) return;
    CommandBufferDetail::DrawPasses(material.get(), shaderPass, properties.get(), matrix,
                                    [&] { Graphics::DrawMeshRangeNow(mesh.get(), subMesh, subMeshCount); });
}

void DrawProceduralCommand::Execute(std::vector<int32_t>&) {
    if (!material) return;
    CommandBufferDetail::DrawPasses(material.get(), shaderPass, hasProperties ? &properties : nullptr, matrix,
                                    [&] { Graphics::DrawProceduralNow(topology, vertexCount, instanceCount); });
}

void BlitCommand::Execute(std::vector<int32_t>&) {
    std::shared_ptr<Texture> sourceReference;
    Texture* sourceTexture = source.GetTexture(&sourceReference);
    const bool backbuffer = destination.IsBackbuffer();
    std::shared_ptr<Texture> destinationReference;
    Texture* destinationTexture = nullptr;
    if (!backbuffer) {
        destinationTexture = destination.GetTexture(&destinationReference);
        if (destinationTexture == nullptr) {
            Log::Write(LogLevel::Error, "CommandBuffer.Blit: the destination does not exist.");
            return;
        }
    }
    std::shared_ptr<RenderTexture> temporary;
    auto* sourceRender = dynamic_cast<RenderTexture*>(sourceTexture);
    if (sourceTexture != nullptr && sourceTexture == destinationTexture && sourceRender != nullptr) {
        RenderTextureDescriptor d = sourceRender->GetDescriptor();
        d.msaaSamples = 1;
        d.depthFormat = GraphicsFormats::None;
        temporary = RenderTexture::GetTemporary(d);
        Graphics::CopyTextureRegion(sourceRender, 0, 0, 0, 0, sourceRender->GetWidth(), sourceRender->GetHeight(),
                                    temporary.get(), 0, 0, 0, 0);
        temporary->SetFilterMode(sourceRender->GetFilterMode());
        temporary->SetWrapMode(sourceRender->GetWrapModeU());
        sourceTexture = temporary.get();
    }
    if (backbuffer) {
        GLState::SetRenderTargets(nullptr, 0, nullptr, true);
    } else {
        ColorTargetBinding binding;
        binding.texture = destinationTexture;
        binding.reference = destinationReference;
        binding.mipLevel = destination.mipLevel;
        binding.face = destination.cubeFace;
        GLState::SetRenderTargets(&binding, 1, nullptr, false);
    }
    Graphics::DrawBlitQuad(sourceTexture, material.get(), pass, scale, offset);
    if (temporary) RenderTexture::ReleaseTemporary(temporary);
}

void CopyTextureCommand::Execute(std::vector<int32_t>&) {
    Texture* sourceTexture = source.GetTexture(nullptr);
    Texture* destinationTexture = destination.GetTexture(nullptr);
    if (sourceTexture == nullptr || destinationTexture == nullptr) {
        Log::Write(LogLevel::Error, "CommandBuffer.CopyTexture: source or destination does not exist.");
        return;
    }
    Graphics::CopyTextureRegion(sourceTexture, sourceElement, sourceMip, sourceX, sourceY, width, height,
                                destinationTexture, destinationElement, destinationMip, destinationX, destinationY);
}

}  // namespace CommandBufferCommands

void Graphics::ExecuteCommandBuffer(CommandBuffer& buffer) { buffer.ExecuteNow(); }

}  // namespace Veltrane::Gfx
