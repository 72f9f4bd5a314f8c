// Export of a game, given as its source, as a folder that plays it on its own
// (the layout is in platform/GameFolderExport.h).
#pragma once

#include <string>

#include "library/GameApp.h"

namespace Veltrane {

// Packs the game into its container and exports the folder; on failure the
// error text holds the sentence to show.
bool ExportGameFolder(const std::string& folder, const Library::GameApp::Source& game, const std::string& programPath,
                      std::string& error);

}  // namespace Veltrane
