#include <algorithm>

#include "os/StorageFiles.h"
#include "parsing/air/AirPackage.h"

namespace Veltrane::Parsing {

namespace AirNativeExtensionsDetail {

// Platform folders of an extension, tried in this order before any other.
constexpr const char* PlatformOrder[] = {
    "default",       "Windows-x86-64", "Windows-x86", "MacOS-x86-64", "MacOS-x86",
    "Android-ARM64", "Android-ARM",    "Android-x86", "Android-x64",  "Linux-x86-64",
};

}  // namespace AirNativeExtensionsDetail

std::vector<std::string> AirPackage::FindNativeExtensionLibraries(const std::string& appFolder) {
    std::vector<std::string> libraries;
    if (appFolder.empty()) return libraries;
    const std::string extensions = JoinPath(NormalizePath(appFolder), "META-INF/AIR/extensions");
    if (!Storage::DirectoryExists(extensions)) return libraries;

    std::vector<std::string> names = Storage::GetFileNames(extensions);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string platformRoot = extensions + "/" + name + "/META-INF/ANE";
        if (!Storage::DirectoryExists(platformRoot)) continue;
        std::string found;
        for (const char* platform : AirNativeExtensionsDetail::PlatformOrder) {
            const std::string candidate = platformRoot + "/" + platform + "/library.swf";
            if (Storage::FileExists(candidate)) {
                found = candidate;
                break;
            }
        }
        if (found.empty()) {
            for (const std::string& entry : Storage::GetFileNames(platformRoot)) {
                const std::string candidate = platformRoot + "/" + entry + "/library.swf";
                if (Storage::FileExists(candidate)) {
                    found = candidate;
                    break;
                }
            }
        }
        if (!found.empty()) libraries.push_back(std::move(found));
    }
    return libraries;
}

}  // namespace Veltrane::Parsing
