#include "platform/GameFolderExport.h"

#include <filesystem>
#include <fstream>

#include "platform/Log.h"

namespace Veltrane::Platform {

namespace GameExportDetail {

namespace fs = std::filesystem;

constexpr const char* kFailed = "The game folder could not be made.";

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return static_cast<bool>(file);
}

}  // namespace GameExportDetail

bool ExportGameFolder(const std::string& folder, const std::string& title, const std::vector<uint8_t>& container,
                      const std::string& programPath, std::string& error) {
    namespace fs = std::filesystem;
    using GameExportDetail::kFailed;
    error = kFailed;
    if (folder.empty() || programPath.empty()) return false;
    std::error_code code;
    if (fs::exists(folder, code)) {
        error = "A file or folder of that name is already there.";
        return false;
    }
    if (container.empty()) return false;

    const fs::path target(folder);
    const fs::path partial = target.string() + ".partial";
    fs::remove_all(partial, code);
    auto fail = [&](const std::string& what) {
        Log::Warning("Export: %s", what.c_str());
        std::error_code ignored;
        fs::remove_all(partial, ignored);
        return false;
    };
    if (!fs::create_directories(partial / "bin", code) || !fs::create_directories(partial / "Resources", code)) {
        return fail("cannot make " + partial.string() + ": " + code.message());
    }
    const fs::path program(programPath);
    if (!fs::copy_file(program, partial / "bin" / "veltrane", code)) {
        return fail("cannot copy the program: " + code.message());
    }
    fs::permissions(partial / "bin" / "veltrane",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    code);
    const fs::path jit = program.parent_path() / "libveltrane_jit.so";
    if (fs::exists(jit, code) && !fs::copy_file(jit, partial / "bin" / "libveltrane_jit.so", code)) {
        return fail("cannot copy the JIT library: " + code.message());
    }
    if (!GameExportDetail::WriteBytes(partial / "Resources" / "Game.veltrane", container)) {
        return fail("cannot write the game");
    }
    fs::rename(partial, target, code);
    if (code) return fail("cannot put the folder in place: " + code.message());
    Log::Info("Exported \"%s\" to %s", title.c_str(), folder.c_str());
    error.clear();
    return true;
}

}  // namespace Veltrane::Platform
