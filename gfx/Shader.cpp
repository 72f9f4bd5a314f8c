#include "gfx/Shader.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx {

namespace ShaderDetail {

struct PropertyRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, int32_t> ids;
    std::vector<std::string> names{std::string()};  // id 0 is reserved
};

PropertyRegistry& Registry() {
    static PropertyRegistry* registry = new PropertyRegistry();
    return *registry;
}

struct SharedShaders {
    std::mutex mutex;
    std::unordered_map<const ShaderDefinition*, std::shared_ptr<Shader>> map;
};

SharedShaders& Shared() {
    static SharedShaders* shared = new SharedShaders();
    return *shared;
}

}  // namespace ShaderDetail

Shader::Shader(const ShaderDefinition* definition)
    : definition_(definition), name_(definition != nullptr && definition->name != nullptr ? definition->name : "") {}

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
    for (const ShaderDefinition* definition : BuiltinShaders::All()) {
        if (definition->name != nullptr && name == definition->name) return GetShared(definition);
    }
    return nullptr;
}

std::shared_ptr<Shader> Shader::LoadResource(const std::string& resourceName) {
    for (const ShaderDefinition* definition : BuiltinShaders::All()) {
        for (const std::string& resource : definition->resourceNames) {
            if (resource == resourceName) return GetShared(definition);
        }
    }
    return nullptr;
}

std::shared_ptr<Shader> Shader::GetShared(const ShaderDefinition* definition) {
    ShaderDetail::SharedShaders& shared = ShaderDetail::Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::shared_ptr<Shader>& entry = shared.map[definition];
    if (!entry) entry = std::make_shared<Shader>(definition);
    return entry;
}

int32_t Shader::PropertyToID(const std::string& name) {
    ShaderDetail::PropertyRegistry& registry = ShaderDetail::Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.ids.find(name);
    if (found != registry.ids.end()) return found->second;
    const auto id = static_cast<int32_t>(registry.names.size());
    registry.names.push_back(name);
    registry.ids.emplace(name, id);
    return id;
}

std::string Shader::PropertyName(int32_t id) {
    ShaderDetail::PropertyRegistry& registry = ShaderDetail::Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (id <= 0 || static_cast<size_t>(id) >= registry.names.size()) return std::string();
    return registry.names[static_cast<size_t>(id)];
}

bool IsOffKeyword(const std::string& keyword) {
    return std::all_of(keyword.begin(), keyword.end(), [](char c) { return c == '_'; });
}

LocalKeyword::LocalKeyword(const Shader* shader, const std::string& name)
    : name_(name), shader_(shader), valid_(IsDeclared(shader, name)) {}

bool LocalKeyword::IsDeclared(const Shader* shader, const std::string& name) {
    if (IsOffKeyword(name) || shader == nullptr || shader->GetDefinition() == nullptr) return false;
    for (const ShaderPassDefinition& pass : shader->GetDefinition()->passes) {
        for (const ShaderKeywordGroup& group : pass.keywordGroups) {
            for (const std::string& entry : group.keywords) {
                if (entry == name) return true;
            }
        }
    }
    return false;
}

ShaderVariantKey ComputeShaderVariantKey(const ShaderPassDefinition& pass, const std::vector<std::string>& keywords,
                                         std::vector<std::string>* activeKeywords) {
    if (activeKeywords != nullptr) activeKeywords->clear();
    ShaderVariantKey key = 0;
    const size_t groups = std::min<size_t>(pass.keywordGroups.size(), 12);
    for (size_t i = 0; i < groups; ++i) {
        const std::vector<std::string>& entries = pass.keywordGroups[i].keywords;
        if (entries.empty()) continue;
        const size_t limit = std::min<size_t>(entries.size(), 32);
        size_t chosen = limit;
        for (size_t e = 0; e < limit && chosen == limit; ++e) {
            if (IsOffKeyword(entries[e])) continue;
            if (std::find(keywords.begin(), keywords.end(), entries[e]) != keywords.end()) chosen = e;
        }
        if (chosen == limit) {
            chosen = 0;
            for (size_t e = 0; e < limit; ++e) {
                if (IsOffKeyword(entries[e])) {
                    chosen = e;
                    break;
                }
            }
        }
        key |= static_cast<ShaderVariantKey>(chosen) << (5 * i);
        if (activeKeywords != nullptr && !IsOffKeyword(entries[chosen])) activeKeywords->push_back(entries[chosen]);
    }
    return key;
}

}  // namespace Veltrane::Gfx
