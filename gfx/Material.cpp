#include "gfx/Material.h"

#include <algorithm>

#include "base/Log.h"
#include "gfx/Shader.h"

namespace Veltrane::Gfx {

namespace MaterialDetail {

std::atomic<int64_t>& LiveMaterials() {
    static std::atomic<int64_t> count{0};
    return count;
}

}  // namespace MaterialDetail

Material::Material(const std::shared_ptr<Shader>& shaderIn) : shader(shaderIn) {
    MaterialDetail::LiveMaterials().fetch_add(1);
    if (!shader) {
        Log::Write(LogLevel::Error, "Material created without a shader.");
        return;
    }
    name = shader->GetName();
}

Material::Material(const Material& other)
    : name(other.name),
      hideFlags(other.hideFlags),
      shader(other.shader),
      properties(other.properties),
      keywords(other.keywords),
      keywordChangeCount(other.keywordChangeCount + 1),
      renderQueue(other.renderQueue) {
    MaterialDetail::LiveMaterials().fetch_add(1);
}

Material::~Material() { MaterialDetail::LiveMaterials().fetch_sub(1); }

void Material::EnableKeyword(const std::string& keyword) {
    if (std::find(keywords.begin(), keywords.end(), keyword) != keywords.end()) return;
    keywords.push_back(keyword);
    ++keywordChangeCount;
}

void Material::DisableKeyword(const std::string& keyword) {
    auto found = std::find(keywords.begin(), keywords.end(), keyword);
    if (found == keywords.end()) return;
    keywords.erase(found);
    ++keywordChangeCount;
}

void Material::SetKeyword(const std::string& keyword, bool enabled) {
    if (enabled) {
        EnableKeyword(keyword);
    } else {
        DisableKeyword(keyword);
    }
}

int64_t Material::GetLiveCount() { return MaterialDetail::LiveMaterials().load(); }

}  // namespace Veltrane::Gfx
