#include "gfx/ShaderDefaults.h"

#include <unordered_map>

#include "gfx/ProgramVariants.h"
#include "gfx/Shader.h"
#include "gfx/Cubemap.h"
#include "gfx/DrawExecution.h"
#include "gfx/Texture2D.h"

namespace Veltrane::Gfx {

namespace ShaderDefaultsDetail {

std::unordered_map<const ShaderDefinition*, MaterialPropertyBlock>& DefaultsMap() {
    // Never destroyed: the blocks hold textures, whose destructors must not
    // run at exit after the driver is gone.
    static auto& map = *new std::unordered_map<const ShaderDefinition*, MaterialPropertyBlock>;
    return map;
}

std::shared_ptr<Texture> BuiltinTextureNamed(const char* name) {
    const std::string n = name != nullptr ? name : "";
    if (n == "red") return Texture2D::RedTexture();
    if (n == "bump") return Texture2D::NormalMapTexture();
    if (n == "white") return Texture2D::WhiteTexture();
    if (n == "black") return Texture2D::BlackTexture();
    return Texture2D::GreyTexture();
}

void FillDefaults(const ShaderDefinition& definition, MaterialPropertyBlock& block) {
    for (const ShaderPropertyDefinition& property : definition.properties) {
        const int32_t id = Shader::PropertyToID(property.name != nullptr ? property.name : "");
        const float* v = property.defaultValue;
        switch (property.type) {
        case 0:
        case 1:
        case 2: block.SetFloat(id, v[0]); break;
        case 3:
        case 4: block.SetVector(id, v[0], v[1], v[2], v[3]); break;
        case 5:
            block.SetTexture(id, BuiltinTextureNamed(property.defaultTexture));
            block.SetVector(Shader::PropertyToID(std::string(property.name != nullptr ? property.name : "") + "_ST"), 1,
                            1, 0, 0);
            break;
        case 6: block.SetTexture(id, GetDefaultCubemap()); break;
        default: break;
        }
    }
}

}  // namespace ShaderDefaultsDetail

const MaterialPropertyBlock& GetShaderDefaults(const ShaderDefinition& definition) {
    auto& map = ShaderDefaultsDetail::DefaultsMap();
    auto found = map.find(&definition);
    if (found != map.end()) return found->second;
    MaterialPropertyBlock& block = map[&definition];
    ShaderDefaultsDetail::FillDefaults(definition, block);
    return block;
}

void ForgetShaderDefaults(const ShaderDefinition* definition) { ShaderDefaultsDetail::DefaultsMap().erase(definition); }

}  // namespace Veltrane::Gfx
