// Fixtures of the runtime tests: movies written in memory, a temporary
// folder, a pinned runtime and a recording script-machine host.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "core/IScriptMachineHost.h"
#include "core/SwfRuntime.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::CoreTesting {

using Testing::Bytes;
using Testing::SwfRect;
using Testing::SwfRgba;
using Testing::SwfTagStream;
using Testing::SwfWriter;

inline Bytes StringBytes(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

inline void AppendU16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// ImportAssets (or ImportAssets2) of (local id, name) pairs from a URL.
inline void ImportAssets(SwfTagStream& tags, const std::string& url,
                         const std::vector<std::pair<std::uint16_t, std::string>>& assets, bool importAssets2 = false) {
    Bytes body = StringBytes(url);
    if (importAssets2) AppendU16(body, 1);
    AppendU16(body, static_cast<std::uint16_t>(assets.size()));
    for (const auto& [id, name] : assets) {
        AppendU16(body, id);
        const Bytes nameBytes = StringBytes(name);
        body.insert(body.end(), nameBytes.begin(), nameBytes.end());
    }
    tags.Tag(importAssets2 ? 71 : 57, body);
}

inline void ExportAssets(SwfTagStream& tags, const std::vector<std::pair<std::uint16_t, std::string>>& assets) {
    Bytes body;
    AppendU16(body, static_cast<std::uint16_t>(assets.size()));
    for (const auto& [id, name] : assets) {
        AppendU16(body, id);
        const Bytes nameBytes = StringBytes(name);
        body.insert(body.end(), nameBytes.begin(), nameBytes.end());
    }
    tags.Tag(56, body);
}

// DefineFont2 without glyphs.
inline void DefineEmptyFont(SwfTagStream& tags, std::uint16_t id, const std::string& name, bool bold, bool italic) {
    Bytes body;
    AppendU16(body, id);
    body.push_back(static_cast<std::uint8_t>((bold ? 1 : 0) | (italic ? 2 : 0)));
    body.push_back(0);
    body.push_back(static_cast<std::uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    AppendU16(body, 0);
    tags.Tag(48, body);
}

// A one-frame movie with a red shape (id 1) placed at depth 1.
inline Bytes SimpleMovie(std::uint8_t version = 8, SwfRect stage = {0, 11000, 0, 8000}, double rate = 24.0) {
    SwfWriter writer(version, stage, rate);
    writer.SetBackgroundColor(SwfRgba{0x33, 0x66, 0x99, 255});
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 1;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-core-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// A runtime pinned for the test's lifetime; the collector frees it afterwards.
class RuntimeHolder {
public:
    RuntimeHolder() : diagnostics(std::make_shared<Core::SwfDiagnostics>()) {
        diagnostics->SetLevel(0);
        runtime = Core::SwfRuntime::Create(diagnostics);
        GcHeap::Instance().Pin(runtime);
    }
    ~RuntimeHolder() {
        runtime->Unload();
        GcHeap::Instance().Unpin(runtime);
        GcHeap::Instance().CollectNow(false);
    }
    RuntimeHolder(const RuntimeHolder&) = delete;
    RuntimeHolder& operator=(const RuntimeHolder&) = delete;

    Core::SwfRuntime* operator->() const { return runtime; }
    Core::SwfRuntime& operator*() const { return *runtime; }

    std::shared_ptr<Core::SwfDiagnostics> diagnostics;
    Core::SwfRuntime* runtime = nullptr;
};

inline bool HasIssue(const Core::SwfDiagnostics& diagnostics, const std::string& text) {
    for (const std::string& line : diagnostics.IssueLines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace Veltrane::CoreTesting
