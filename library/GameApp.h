// The game-app container: a movie, its JSON manifest and a 32-byte trailer,
// appended to a copy of the program or standing alone as a bundle's
// "Game.veltrane".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Veltrane::Library {

struct GameApp {
    // What the share flow packs.
    struct Source {
        std::string title;
        std::string movieName;
        std::string flashVars;
        std::vector<std::uint8_t> movie;
    };

    // The texts read back from the manifest.
    struct Manifest {
        std::string title;
        std::string movieName;
        std::string saveId;
        std::string flashVars;
    };

    Manifest manifest;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Where the movie lies in the file.
    std::uint64_t movieOffset = 0;
    std::uint64_t movieLength = 0;

    // Movies above this are neither written nor read (512 MiB).
    static constexpr std::uint64_t MaxMovieLength = 0x20000000u;
    static constexpr std::uint32_t MaxManifestLength = 65536u;
    static constexpr std::size_t TrailerLength = 32;

    // Appends movie, manifest and trailer; on failure sets the error text and
    // leaves the vector unchanged.
    static bool AppendTo(std::vector<std::uint8_t>& out, const Source& source, std::string& error);
    // A game-app file alone: clears the vector, then AppendTo.
    static bool WriteTo(const Source& source, std::vector<std::uint8_t>& out, std::string& error);
    // A single-file app from the running program's bytes: a game already
    // appended to them is replaced.
    static bool ReadOwnProgram(std::vector<std::uint8_t>& program, const Source& source, std::string& error);

    // Empty when the file holds no game; throws std::runtime_error with a
    // sentence for the user when the game there is unusable.
    static std::optional<GameApp> Read(const std::string& path);
    // The movie bytes of a game that Read returned.
    static bool ReadMovie(const std::string& path, const GameApp& game, std::vector<std::uint8_t>& out);

    static bool IsValidMovieName(const std::string& name);
};

// Stage size in pixels from a SWF file's header rectangle; false when the
// bytes are not a SWF movie (width and height then untouched).
bool ReadSwfStageSize(const std::vector<std::uint8_t>& bytes, std::int32_t& width, std::int32_t& height);

// Appends the text as a quoted JSON string (bytes of 0x7F and above as they are).
void AppendJsonString(std::string& out, const std::string& text);

}  // namespace Veltrane::Library
