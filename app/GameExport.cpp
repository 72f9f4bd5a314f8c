#include "app/GameExport.h"

#include <filesystem>
#include <vector>

#include "platform/GameFolderExport.h"

namespace Veltrane {

bool ExportGameFolder(const std::string& folder, const Library::GameApp::Source& game, const std::string& programPath,
                      std::string& error) {
    std::error_code code;
    if (std::filesystem::exists(folder, code)) {
        error = "A file or folder of that name is already there.";
        return false;
    }
    std::vector<uint8_t> container;
    std::string packError;
    if (!Library::GameApp::WriteTo(game, container, packError)) {
        error = packError.empty() ? std::string("The game folder could not be made.") : packError;
        return false;
    }
    return Platform::ExportGameFolder(folder, game.title, container, programPath, error);
}

}  // namespace Veltrane
