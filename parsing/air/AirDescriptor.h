// The fields the player reads from an AIR application descriptor
// ("META-INF/AIR/application.xml"). Texts are the descriptor's UTF-8 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Veltrane::Parsing {

struct AirDescriptor {
    std::string Id;
    std::string Name;
    std::string FileName;
    std::string Version;
    std::string Content;  // the main file, relative and safe to join to the app folder
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::string AspectRatio;
    std::string RenderMode;
    bool FullScreen = false;
    std::string Icon;  // the largest usable icon image; empty when none

    // Reads the descriptor text into a fresh record; true when Content is set.
    static bool Parse(std::string_view text, AirDescriptor& descriptor);

    // Reads "META-INF/AIR/application.xml" below the folder (at most 1 MiB) and
    // parses it; on success hands the text (without a byte-order mark) to
    // text when it is given.
    static bool ReadFromFolder(const std::string& folder, AirDescriptor& descriptor, std::string* text = nullptr);

    // Reader limits: deeper elements are skipped whole, longer paths are not recorded.
    static constexpr int MaxDepth = 64;
    static constexpr std::size_t MaxPathLength = 1024;
    // Bytes of element paths the reader records before it stops recording new ones.
    static constexpr std::size_t MaxRecordedPathBytes = 4u << 20;
    static constexpr std::uint64_t MaxFileSize = 1048576;
};

}  // namespace Veltrane::Parsing
