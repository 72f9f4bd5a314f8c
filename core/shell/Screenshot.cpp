#include "core/shell/Screenshot.h"

#include <filesystem>

#include "media/PngEncoder.h"
#include "os/StorageFiles.h"

namespace Veltrane::Core {

std::string ScreenshotFileName(const std::string& gameId, std::time_t when, const std::string& extension) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H-%M-%S", &local);
    return (gameId.empty() ? std::string("Game") : gameId) + " " + stamp + "." + extension;
}

std::string WriteCaptureFile(const std::string& folder, const std::string& base, const std::string& extension,
                             const std::vector<std::uint8_t>& bytes, std::time_t when, std::string& error) {
    namespace fs = std::filesystem;
    if (!Storage::TryCreateDirectory(folder, error)) {
        error = "The folder '" + folder + "' cannot be made: " + error;
        return {};
    }
    const std::string name = ScreenshotFileName(base, when, extension);
    const std::string stem = name.substr(0, name.size() - extension.size() - 1);
    fs::path path = fs::path(folder) / name;
    std::error_code code;
    for (int copy = 2; fs::exists(path, code) && copy < 1000; ++copy)
        path = fs::path(folder) / (stem + " (" + std::to_string(copy) + ")." + extension);
    if (fs::exists(path, code)) {
        error = "too many captures in one second";
        return {};
    }
    if (!Storage::TryWriteAllBytes(path.string(), bytes.data(), static_cast<std::int64_t>(bytes.size()), error))
        return {};
    error.clear();
    return path.string();
}

std::string SaveScreenshot(const std::string& folder, const std::string& gameId,
                           const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                           std::time_t when, std::string& error) {
    std::vector<std::uint8_t> png = Media::PngEncoder::Encode(pixels, width, height, false);
    if (png.empty()) {
        error = "The screenshot has no picture.";
        return {};
    }
    return WriteCaptureFile(folder, gameId.empty() ? std::string("Game") : gameId, "png", png, when, error);
}

}  // namespace Veltrane::Core
