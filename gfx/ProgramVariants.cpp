#include "gfx/ProgramVariants.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/ProgramBinaryCache.h"

namespace Veltrane::Gfx {

namespace ProgramVariantDetail {

struct WarmUpEntry {
    std::string shaderName;
    int32_t passIndex = 0;
    std::vector<std::string> keywords;
};

struct VariantList {
    std::string path;
    std::unordered_set<std::string> knownLines;
    std::vector<WarmUpEntry> queue;
    size_t position = 0;
};

constexpr size_t kMaxVariantLines = 512;

VariantList& List() {
    static VariantList list;
    return list;
}

std::unordered_map<const ShaderPassDefinition*, PassPrograms>& PassMap() {
    static std::unordered_map<const ShaderPassDefinition*, PassPrograms> map;
    return map;
}

std::string JoinKeywords(const std::vector<std::string>& keywords) {
    std::string joined;
    for (size_t i = 0; i < keywords.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += keywords[i];
    }
    return joined;
}

void RecordVariantLine(const ShaderDefinition& definition, int32_t passIndex, const std::vector<std::string>& active) {
    VariantList& list = List();
    if (list.path.empty() || list.knownLines.size() >= kMaxVariantLines) return;
    std::string line = std::string(definition.name != nullptr ? definition.name : "") + "\t" +
                       std::to_string(passIndex) + "\t" + JoinKeywords(active);
    if (!list.knownLines.insert(line).second) return;
    std::FILE* file = std::fopen(list.path.c_str(), "ab");
    if (file == nullptr) return;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

}  // namespace ProgramVariantDetail

PassPrograms& GetPassPrograms(const ShaderPassDefinition& pass) { return ProgramVariantDetail::PassMap()[&pass]; }

void BuildProgramVariant(const ShaderDefinition& definition, const ShaderPassDefinition& pass,
                         const std::vector<std::string>& keywords, LinkedProgram& record, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBuiltinUniformCount; ++i) {
        record.builtinLocations[i] = -1;
        record.builtinCaches[i].count = 0;
    }
    const std::string vertexText = ComposeShaderSource("VELTRANE_VERTEX", keywords, pass.vertexSource);
    const std::string fragmentText = ComposeShaderSource("VELTRANE_FRAGMENT", keywords, pass.fragmentSource);
    // A program an earlier run linked comes from the disk cache.
    const bool cached = ProgramBinaryCache::Enabled();
    const uint64_t cacheKey = cached ? ProgramBinaryCache::Key(vertexText, fragmentText) : 0;
    if (cached) {
        if (const uint32_t program = ProgramBinaryCache::Load(cacheKey)) {
            record.program = program;
            record.vertexShader = 0;
            record.fragmentShader = 0;
            FinishProgramLink(definition, pass, keywords, record, error);
            GLState::CountProgramBuild(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            return;
        }
    }
    const uint32_t vertexShader = glCreateShader(GL_VERTEX_SHADER);
    const GLchar* vertexPointer = vertexText.c_str();
    glShaderSource(vertexShader, 1, &vertexPointer, nullptr);
    glCompileShader(vertexShader);
    const uint32_t fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    const GLchar* fragmentPointer = fragmentText.c_str();
    glShaderSource(fragmentShader, 1, &fragmentPointer, nullptr);
    glCompileShader(fragmentShader);

    const uint32_t program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    static const char* const kAttributes[8] = {"in_POSITION",  "in_NORMAL",    "in_TANGENT",   "in_COLOR",
                                               "in_TEXCOORD0", "in_TEXCOORD1", "in_TEXCOORD2", "in_TEXCOORD3"};
    for (GLuint location = 0; location < 8; ++location) glBindAttribLocation(program, location, kAttributes[location]);
    if (cached) ProgramBinaryCache::PrepareForStore(program);
    glLinkProgram(program);

    record.program = program;
    record.vertexShader = vertexShader;
    record.fragmentShader = fragmentShader;
    FinishProgramLink(definition, pass, keywords, record, error);
    if (cached && !record.failed && record.program != 0) ProgramBinaryCache::Store(cacheKey, record.program);
    GLState::CountProgramBuild(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

LinkedProgram& GetProgramVariant(const ShaderDefinition& definition, int32_t passIndex,
                                 const std::vector<std::string>& keywords) {
    const ShaderPassDefinition& pass = definition.passes[static_cast<size_t>(passIndex)];
    PassPrograms& programs = GetPassPrograms(pass);
    if (!programs.idsResolved) {
        for (int i = 0; i < kRenderStateEntryCount; ++i) {
            const char* property = pass.state[i].property;
            programs.statePropertyIds[i] = property != nullptr ? Shader::PropertyToID(property) : 0;
        }
        programs.idsResolved = true;
    }
    const ShaderVariantKey key = ComputeShaderVariantKey(pass, keywords, nullptr);
    auto found = programs.variants.find(key);
    if (found != programs.variants.end()) return found->second;

    std::vector<std::string> active;
    ComputeShaderVariantKey(pass, keywords, &active);
    LinkedProgram& record = programs.variants[key];
    BuildProgramVariant(definition, pass, active, record, nullptr);
    ProgramVariantDetail::RecordVariantLine(definition, passIndex, active);
    GLState::Pipeline().program = 0;
    return record;
}

bool PrecompilePass(const Shader* shader, int32_t passIndex, const std::vector<std::string>& keywords,
                    std::string* error) {
    if (shader == nullptr || shader->GetDefinition() == nullptr) return false;
    const ShaderDefinition& definition = *shader->GetDefinition();
    if (passIndex < 0 || static_cast<size_t>(passIndex) >= definition.passes.size()) return false;
    const ShaderPassDefinition& pass = definition.passes[static_cast<size_t>(passIndex)];
    PassPrograms& programs = GetPassPrograms(pass);
    std::vector<std::string> active;
    const ShaderVariantKey key = ComputeShaderVariantKey(pass, keywords, &active);
    auto found = programs.variants.find(key);
    if (found == programs.variants.end()) {
        LinkedProgram& record = programs.variants[key];
        BuildProgramVariant(definition, pass, active, record, error);
        GLState::Pipeline().program = 0;
        return !record.failed && record.program != 0;
    }
    return !found->second.failed && found->second.program != 0;
}

void ReleaseShaderPrograms(const ShaderDefinition* definition) {
    if (definition == nullptr) return;
    auto& map = ProgramVariantDetail::PassMap();
    for (const ShaderPassDefinition& pass : definition->passes) {
        auto entry = map.find(&pass);
        if (entry == map.end()) continue;
        for (auto& [key, record] : entry->second.variants) {
            if (record.program != 0) {
                if (GLState::Pipeline().program == record.program) GLState::Pipeline().program = 0;
                glDeleteProgram(record.program);
            }
            if (record.vertexShader != 0) glDeleteShader(record.vertexShader);
            if (record.fragmentShader != 0) glDeleteShader(record.fragmentShader);
            for (ProgramUniformBlock& block : record.uniformBlocks) {
                GLState::ForgetUniformBuffer(block.buffer);
                glDeleteBuffers(1, &block.buffer);
            }
        }
        map.erase(entry);
    }
    ForgetShaderDefaults(definition);
}

void LoadShaderVariantList(const std::string& path) {
    ProgramVariantDetail::VariantList& list = ProgramVariantDetail::List();
    list.path = path;
    list.queue.clear();
    list.knownLines.clear();
    list.position = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::string line;
    while (list.queue.size() < ProgramVariantDetail::kMaxVariantLines && std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t firstTab = line.find('\t');
        if (firstTab == std::string::npos || firstTab + 1 >= line.size()) continue;
        const size_t secondTab = line.find('\t', firstTab + 1);
        if (secondTab == std::string::npos) continue;
        if (!list.knownLines.insert(line).second) continue;
        ProgramVariantDetail::WarmUpEntry entry;
        entry.shaderName = line.substr(0, firstTab);
        int32_t passIndex = 0;
        for (size_t i = firstTab + 1; i < secondTab && line[i] >= '0' && line[i] <= '9'; ++i) {
            if (passIndex < 100000000) passIndex = passIndex * 10 + (line[i] - '0');
        }
        entry.passIndex = passIndex;
        std::istringstream words(line.substr(secondTab + 1));
        std::string word;
        while (words >> word) entry.keywords.push_back(word);
        list.queue.push_back(std::move(entry));
    }
}

ShaderVariantListStatus GetShaderVariantListStatus() {
    const ProgramVariantDetail::VariantList& list = ProgramVariantDetail::List();
    return {list.queue.size(), list.position, list.knownLines.size()};
}

void WarmUpShaderVariants(double budgetMilliseconds) {
    ProgramVariantDetail::VariantList& list = ProgramVariantDetail::List();
    if (list.position >= list.queue.size()) return;
    const auto start = std::chrono::steady_clock::now();
    while (list.position < list.queue.size()) {
        const ProgramVariantDetail::WarmUpEntry& entry = list.queue[list.position++];
        std::shared_ptr<Shader> shader = Shader::Find(entry.shaderName);
        if (shader) PrecompilePass(shader.get(), entry.passIndex, entry.keywords, nullptr);
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= budgetMilliseconds) break;
    }
}

}  // namespace Veltrane::Gfx
