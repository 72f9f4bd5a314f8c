#include "gfx/TextureCensus.h"

#include <algorithm>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "gfx/RenderTexture.h"
#include "gfx/Texture2D.h"

namespace Veltrane::Gfx {

size_t TextureCensus::Count() {
    std::lock_guard<std::mutex> lock(Texture::LiveTexturesMutex());
    return Texture::LiveTextures().size();
}

void TextureCensus::GetTotals(int64_t& count, int64_t& estimatedBytes, int64_t& cpuBytes) {
    std::lock_guard<std::mutex> lock(Texture::LiveTexturesMutex());
    count = static_cast<int64_t>(Texture::LiveTextures().size());
    estimatedBytes = 0;
    cpuBytes = 0;
    for (const Texture* t : Texture::LiveTextures()) {
        estimatedBytes += static_cast<int64_t>(t->GetWidth()) * t->GetHeight() * 4;
        cpuBytes += t->GetCpuMemorySize();
    }
}

std::string TextureCensus::DescribeByName(int32_t n) {
    struct Group {
        std::string name;
        int64_t count = 0;
        int64_t bytes = 0;
    };
    std::vector<Group> groups;
    {
        std::lock_guard<std::mutex> lock(Texture::LiveTexturesMutex());
        std::unordered_map<std::string, size_t> index;
        for (const Texture* t : Texture::LiveTextures()) {
            auto [it, added] = index.try_emplace(t->GetName(), groups.size());
            if (added) groups.push_back({t->GetName(), 0, 0});
            Group& g = groups[it->second];
            ++g.count;
            g.bytes += static_cast<int64_t>(t->GetWidth()) * t->GetHeight() * 4;
        }
    }
    if (n < 1 || groups.empty()) return std::string();
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
    std::string text;
    size_t shown = std::min(static_cast<size_t>(n), groups.size());
    for (size_t i = 0; i < shown; ++i) {
        if (i) text += "; ";
        text += groups[i].name.empty() ? "(unnamed)" : groups[i].name;
        text += " x" + std::to_string(groups[i].count) + " " + std::to_string(groups[i].bytes >> 20) + " MB";
    }
    return text;
}

std::string TextureCensus::DescribeLargest(int32_t n) {
    struct Entry {
        std::string label;
        int64_t bytes;
    };
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(Texture::LiveTexturesMutex());
        for (const Texture* t : Texture::LiveTextures()) {
            int64_t pixels = static_cast<int64_t>(t->GetWidth()) * t->GetHeight();
            int64_t bytes = pixels * 4;
            const std::type_info& type = typeid(*t);
            if (type == typeid(Texture2D)) {
                const auto* image = static_cast<const Texture2D*>(t);
                bytes = pixels * GetTexturePixelFormatInfo(image->GetFormat()).bytesPerPixel;
                if (image->HasMipChain()) bytes += bytes / 3;
            }
            std::string label = type == typeid(RenderTexture) ? "target " : "image ";
            label += std::to_string(t->GetWidth()) + "x" + std::to_string(t->GetHeight());
            if (!t->GetName().empty()) label += " " + t->GetName();
            entries.push_back({std::move(label), bytes});
        }
    }
    if (n < 1 || entries.empty()) return std::string();
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.bytes > b.bytes; });
    std::string text;
    size_t shown = std::min(static_cast<size_t>(n), entries.size());
    for (size_t i = 0; i < shown; ++i) {
        if (i) text += "; ";
        text += entries[i].label + " " + std::to_string((entries[i].bytes + 524288) >> 20) + " MB";
    }
    return text;
}

}  // namespace Veltrane::Gfx
