// Shader inputs stored by property id, and the global shader properties.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Veltrane::Gfx {

class Texture;
class RenderTexture;
class GraphicsBuffer;

enum class ShaderPropertyKind : uint32_t {
    Empty = 0,
    Float = 1,
    Vector = 2,
    Matrix = 3,
    Texture = 4,
    Buffer = 5,
    FloatArray = 6,
    VectorArray = 7,
    MatrixArray = 8
};

struct ShaderPropertyValue {
    uint32_t kind = 0;
    float vector[4] = {0, 0, 0, 0};
    float matrix[16] = {};
    Texture* texture = nullptr;
    std::shared_ptr<Texture> textureRef;
    int32_t temporaryNameId = 0;
    bool temporary = false;
    std::shared_ptr<GraphicsBuffer> buffer;
    std::vector<float> floatArray;
    std::vector<std::array<float, 4>> vectorArray;
    std::vector<std::array<float, 16>> matrixArray;
};

class MaterialPropertyBlock {
public:
    void SetFloat(int32_t id, float value);
    void SetVector(int32_t id, float x, float y, float z, float w);
    void SetVector(int32_t id, const float* values) { SetVector(id, values[0], values[1], values[2], values[3]); }
    void SetMatrix(int32_t id, const float* values);
    void SetTexture(int32_t id, const std::shared_ptr<Texture>& texture);
    void SetTextureRef(int32_t id, Texture* texture);
    void SetTemporaryTexture(int32_t id, int32_t nameId);
    void SetBuffer(int32_t id, const std::shared_ptr<GraphicsBuffer>& buffer);
    void SetFloatArray(int32_t id, const float* values, size_t count);
    void SetVectorArray(int32_t id, const std::array<float, 4>* values, size_t count);
    void SetMatrixArray(int32_t id, const std::array<float, 16>* values, size_t count);

    // The value of an id, replaced by an empty one of the kind when it had another kind.
    ShaderPropertyValue& GetSlot(int32_t id, uint32_t kind);
    const ShaderPropertyValue* Find(int32_t id) const;
    void Remove(int32_t id);
    void Clear();
    // True when both hold the same ids with equal values (textures and buffers by identity).
    bool SameValues(const MaterialPropertyBlock& other) const;

    bool Empty() const { return values_.empty(); }
    size_t Count() const { return values_.size(); }
    uint64_t GetChangeCount() const { return changeCount_; }

private:
    // Flat storage: blocks hold a handful of values and are copied into every
    // recorded draw, so one contiguous copy beats a node per value. The ids sit
    // apart from the values to keep the lookup scan within a cache line or two.
    std::vector<int32_t> ids_;
    std::vector<ShaderPropertyValue> values_;
    uint64_t changeCount_ = 0;
};

MaterialPropertyBlock& GetGlobalShaderProperties();

void RegisterNamedTemporary(int32_t nameId, const std::shared_ptr<RenderTexture>& texture);
std::shared_ptr<RenderTexture> FindNamedTemporary(int32_t nameId);
std::shared_ptr<RenderTexture> TakeNamedTemporary(int32_t nameId);

}  // namespace Veltrane::Gfx
