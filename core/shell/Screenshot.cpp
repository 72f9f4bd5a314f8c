#include "core/shell/Screenshot.h"

#include <filesystem>
#include <fstream>

#include "media/PngEncoder.h"

namespace Veltrane::Core {

std::string ScreenshotFileName(const std::string& gameId, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H-%M-%S", &local);
    return (gameId.empty() ? std::string("Game") : gameId) + " " + stamp + ".png";
}

std::string SaveScreenshot(const std::string& folder, const std::string& gameId,
                           const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height,
                           std::time_t when, std::string& error) {
    namespace fs = std::filesystem;
    std::vector<std::uint8_t> png = Media::PngEncoder::Encode(pixels, width, height, false);
    if (png.empty()) {
        error = "The screenshot has no picture.";
        return {};
    }
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        error = "The screenshot folder '" + folder + "' cannot be made: " + code.message();
        return {};
    }
    const std::string name = ScreenshotFileName(gameId, when);
    const std::string stem = name.substr(0, name.size() - 4);
    fs::path path = fs::path(folder) / name;
    for (int copy = 2; fs::exists(path, code) && copy < 1000; ++copy)
        path = fs::path(folder) / (stem + " (" + std::to_string(copy) + ").png");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
        error = "The screenshot '" + path.string() + "' cannot be written.";
        return {};
    }
    error.clear();
    return path.string();
}

}  // namespace Veltrane::Core
