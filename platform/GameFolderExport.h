// Export of a game as a folder that plays it on its own:
//   <folder>/bin/veltrane               the program
//   <folder>/bin/libveltrane_jit.so     its JIT library, when the program has one beside it
//   <folder>/Resources/Game.veltrane    the game container (movie and manifest)
// The program finds the container from its own path and starts the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Platform {

// Builds the folder beside its final place and renames it there, so a failed
// export leaves nothing half made. An existing folder is never overwritten.
// On failure the error text holds the sentence to show.
bool ExportGameFolder(const std::string& folder, const std::string& title, const std::vector<uint8_t>& container,
                      const std::string& programPath, std::string& error);

}  // namespace Veltrane::Platform
