#include "gfx/MaterialPropertyBlock.h"

#include <algorithm>
#include <cstring>

#include "gfx/Texture.h"

namespace Veltrane::Gfx {

ShaderPropertyValue& MaterialPropertyBlock::GetSlot(int32_t id, uint32_t kind) {
    const auto index = static_cast<size_t>(std::find(ids_.begin(), ids_.end(), id) - ids_.begin());
    if (index == ids_.size()) {
        ids_.push_back(id);
        values_.emplace_back();
    }
    ShaderPropertyValue& value = values_[index];
    if (value.kind != kind) {
        value = ShaderPropertyValue();
        value.kind = kind;
    }
    ++changeCount_;
    return value;
}

void MaterialPropertyBlock::SetFloat(int32_t id, float value) {
    ShaderPropertyValue& slot = GetSlot(id, 1);
    slot.vector[0] = value;
    slot.vector[1] = 0;
    slot.vector[2] = 0;
    slot.vector[3] = 0;
}

void MaterialPropertyBlock::SetVector(int32_t id, float x, float y, float z, float w) {
    ShaderPropertyValue& slot = GetSlot(id, 2);
    slot.vector[0] = x;
    slot.vector[1] = y;
    slot.vector[2] = z;
    slot.vector[3] = w;
}

void MaterialPropertyBlock::SetMatrix(int32_t id, const float* values) {
    ShaderPropertyValue& slot = GetSlot(id, 3);
    std::memcpy(slot.matrix, values, sizeof(slot.matrix));
}

void MaterialPropertyBlock::SetTexture(int32_t id, const std::shared_ptr<Texture>& texture) {
    ShaderPropertyValue& slot = GetSlot(id, 4);
    slot.texture = texture.get();
    slot.textureRef = texture;
    slot.temporary = false;
    slot.temporaryNameId = 0;
}

void MaterialPropertyBlock::SetTextureRef(int32_t id, Texture* texture) {
    ShaderPropertyValue& slot = GetSlot(id, 4);
    slot.texture = texture;
    // Only shared-owned textures can be kept alive; weak_from_this never throws.
    slot.textureRef = texture != nullptr ? texture->weak_from_this().lock() : nullptr;
    slot.temporary = false;
    slot.temporaryNameId = 0;
}

void MaterialPropertyBlock::SetTemporaryTexture(int32_t id, int32_t nameId) {
    ShaderPropertyValue& slot = GetSlot(id, 4);
    slot.texture = nullptr;
    slot.textureRef.reset();
    slot.temporary = true;
    slot.temporaryNameId = nameId;
}

void MaterialPropertyBlock::SetBuffer(int32_t id, const std::shared_ptr<GraphicsBuffer>& buffer) {
    GetSlot(id, 5).buffer = buffer;
}

void MaterialPropertyBlock::SetFloatArray(int32_t id, const float* values, size_t count) {
    ShaderPropertyValue& slot = GetSlot(id, 6);
    slot.floatArray.assign(values, values + count);
}

void MaterialPropertyBlock::SetVectorArray(int32_t id, const std::array<float, 4>* values, size_t count) {
    ShaderPropertyValue& slot = GetSlot(id, 7);
    slot.vectorArray.assign(values, values + count);
}

void MaterialPropertyBlock::SetMatrixArray(int32_t id, const std::array<float, 16>* values, size_t count) {
    ShaderPropertyValue& slot = GetSlot(id, 8);
    slot.matrixArray.assign(values, values + count);
}

const ShaderPropertyValue* MaterialPropertyBlock::Find(int32_t id) const {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    return found != ids_.end() ? &values_[static_cast<size_t>(found - ids_.begin())] : nullptr;
}

void MaterialPropertyBlock::Remove(int32_t id) {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) return;
    const auto index = static_cast<size_t>(found - ids_.begin());
    if (index + 1 != ids_.size()) {
        ids_[index] = ids_.back();
        values_[index] = std::move(values_.back());
    }
    ids_.pop_back();
    values_.pop_back();
    ++changeCount_;
}

void MaterialPropertyBlock::Clear() {
    if (values_.empty()) return;
    // clear() keeps the capacity, so a block refilled per draw stops allocating.
    ids_.clear();
    values_.clear();
    ++changeCount_;
}

bool MaterialPropertyBlock::SameValues(const MaterialPropertyBlock& other) const {
    if (ids_ != other.ids_) return false;
    for (size_t i = 0; i < values_.size(); ++i) {
        const ShaderPropertyValue& a = values_[i];
        const ShaderPropertyValue& b = other.values_[i];
        if (a.kind != b.kind || std::memcmp(a.vector, b.vector, sizeof(a.vector)) != 0 ||
            std::memcmp(a.matrix, b.matrix, sizeof(a.matrix)) != 0 || a.texture != b.texture ||
            a.textureRef != b.textureRef || a.temporaryNameId != b.temporaryNameId || a.temporary != b.temporary ||
            a.buffer != b.buffer || a.floatArray != b.floatArray || a.vectorArray != b.vectorArray ||
            a.matrixArray != b.matrixArray) {
            return false;
        }
    }
    return true;
}

MaterialPropertyBlock& GetGlobalShaderProperties() {
    // Never destroyed: it holds textures, whose destructors must not run at
    // exit after the driver is gone.
    static MaterialPropertyBlock& globals = *new MaterialPropertyBlock;
    return globals;
}

namespace PropertyBlockDetail {

std::unordered_map<int32_t, std::shared_ptr<RenderTexture>>& NamedTemporaries() {
    // Never destroyed, as the global properties.
    static auto& map = *new std::unordered_map<int32_t, std::shared_ptr<RenderTexture>>;
    return map;
}

}  // namespace PropertyBlockDetail

void RegisterNamedTemporary(int32_t nameId, const std::shared_ptr<RenderTexture>& texture) {
    PropertyBlockDetail::NamedTemporaries()[nameId] = texture;
}

std::shared_ptr<RenderTexture> FindNamedTemporary(int32_t nameId) {
    auto& map = PropertyBlockDetail::NamedTemporaries();
    auto found = map.find(nameId);
    return found != map.end() ? found->second : nullptr;
}

std::shared_ptr<RenderTexture> TakeNamedTemporary(int32_t nameId) {
    auto& map = PropertyBlockDetail::NamedTemporaries();
    auto found = map.find(nameId);
    if (found == map.end()) return nullptr;
    std::shared_ptr<RenderTexture> texture = std::move(found->second);
    map.erase(found);
    return texture;
}

}  // namespace Veltrane::Gfx
