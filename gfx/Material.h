// A material: a shader, its property values and its enabled keywords.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/MaterialPropertyBlock.h"

namespace Veltrane::Gfx {

class Shader;

class Material {
public:
    explicit Material(const std::shared_ptr<Shader>& shader);
    Material(const Material& other);
    Material& operator=(const Material&) = delete;
    ~Material();

    void EnableKeyword(const std::string& keyword);
    void DisableKeyword(const std::string& keyword);
    void SetKeyword(const std::string& keyword, bool enabled);

    // Makes one pass current for the draws that follow; false skips the draw.
    // The object matrix is 16 floats, column-major.
    static bool SetPass(Material* material, int32_t passIndex, const MaterialPropertyBlock* block,
                        const float* objectToWorld);

    static int64_t GetLiveCount();

    std::string name;
    int32_t hideFlags = 0;
    std::shared_ptr<Shader> shader;
    MaterialPropertyBlock properties;
    std::vector<std::string> keywords;
    uint64_t keywordChangeCount = 0;
    int32_t renderQueue = -1;
};

}  // namespace Veltrane::Gfx
