// Shader descriptions, the shader handle, property ids and keyword variants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Veltrane::Gfx {

// A render-state number, or the name of a property that supplies it.
struct RenderStateValue {
    float value = 0.0f;
    const char* property = nullptr;
};

// Mutually exclusive keywords; an empty or all-underscore entry is "off".
struct ShaderKeywordGroup {
    std::vector<std::string> keywords;
    bool local = true;
};

struct ShaderPropertyDefinition {
    const char* name = "";
    uint32_t type = 0;
    float defaultValue[4] = {0, 0, 0, 0};
    const char* defaultTexture = nullptr;
};

// Indices of the 21 render-state entries of a pass, in their fixed order.
enum RenderStateEntry : int32_t {
    kStateCull = 0,
    kStateZWrite,
    kStateZTest,
    kStateColorMask,
    kStateSrcBlend,
    kStateDstBlend,
    kStateSrcBlendAlpha,
    kStateDstBlendAlpha,
    kStateBlendOp,
    kStateBlendOpAlpha,
    kStateStencilRef,
    kStateStencilReadMask,
    kStateStencilWriteMask,
    kStateStencilCompFront,
    kStateStencilPassFront,
    kStateStencilFailFront,
    kStateStencilZFailFront,
    kStateStencilCompBack,
    kStateStencilPassBack,
    kStateStencilFailBack,
    kStateStencilZFailBack,
    kRenderStateEntryCount
};

struct ShaderPassDefinition {
    const char* name = "";
    std::vector<ShaderKeywordGroup> keywordGroups;
    // Entries 0-3 precede the blend flag, 4-9 the stencil flag.
    RenderStateValue state[kRenderStateEntryCount];
    bool blendEnabled = false;
    bool stencilEnabled = false;
    const char* vertexSource = "";
    const char* fragmentSource = "";
};

struct ShaderDefinition {
    const char* name = "";
    std::vector<std::string> resourceNames;
    uint32_t renderQueue = 2000;
    std::vector<ShaderPropertyDefinition> properties;
    std::vector<ShaderPassDefinition> passes;
};

using ShaderVariantKey = uint64_t;

class Shader {
public:
    explicit Shader(const ShaderDefinition* definition);

    const ShaderDefinition* GetDefinition() const { return definition_; }
    const std::string& GetName() const { return name_; }

    static std::shared_ptr<Shader> Find(const std::string& name);
    static std::shared_ptr<Shader> LoadResource(const std::string& resourceName);
    static std::shared_ptr<Shader> GetShared(const ShaderDefinition* definition);
    static int32_t PropertyToID(const std::string& name);
    // The name registered under an id; empty for 0 and unknown ids.
    static std::string PropertyName(int32_t id);

private:
    const ShaderDefinition* definition_;
    std::string name_;
};

class LocalKeyword {
public:
    LocalKeyword(const Shader* shader, const std::string& name);

    const std::string& GetName() const { return name_; }
    bool IsValid() const { return valid_; }
    static bool IsDeclared(const Shader* shader, const std::string& name);

private:
    std::string name_;
    const Shader* shader_;
    bool valid_;
};

// True for an empty entry or one made only of underscores.
bool IsOffKeyword(const std::string& keyword);

// The variant key of a pass for a material's keywords; fills the active
// keywords (the define lines of the variant) when asked.
ShaderVariantKey ComputeShaderVariantKey(const ShaderPassDefinition& pass, const std::vector<std::string>& keywords,
                                         std::vector<std::string>* activeKeywords);

}  // namespace Veltrane::Gfx
