// Per-movie tables keyed by character id that sit in front of the movie's
// character dictionary and its caches: sprite definitions for placing
// clips, the textures of bitmaps and the meshes of shapes. Repeated requests
// skip the dictionary and the type test. Used on the runtime's thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Dictionary.h"

namespace Veltrane::Display {
class IMovieClipHost;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Gfx {
class Mesh;
class Texture2D;
}  // namespace Veltrane::Gfx

namespace Veltrane::Rendering {
class SwfMeshCache;
class SwfTextureCache;
struct ShapeMesh;
}  // namespace Veltrane::Rendering

namespace Veltrane::Tags {
class SwfMovie;
class SwfSpriteCharacter;
}  // namespace Veltrane::Tags

namespace Veltrane::Core {

struct SpriteDefinition {
    std::shared_ptr<Tags::SwfSpriteCharacter> sprite;
    std::uint16_t characterId = 0;

    // A clip over the sprite's parsed timeline with |host|; null without a
    // host or a timeline.
    Display::MovieClip* Instantiate(Display::IMovieClipHost* host) const;
};

class SpriteDefinitionTable {
public:
    void Build(const std::shared_ptr<Tags::SwfMovie>& movie);
    // Null when the id has no definition (a sprite added after the table
    // was built is left to the caller's own path).
    Display::MovieClip* TryInstantiate(std::int32_t characterId, Display::IMovieClipHost* host) const;
    std::int32_t Count() const { return definitions_.Count(); }

private:
    Dictionary<std::int32_t, std::shared_ptr<SpriteDefinition>> definitions_;
};

class MovieBitmapTable {
public:
    std::shared_ptr<Tags::SwfMovie> movie;
    Rendering::SwfTextureCache* textureCache = nullptr;

    // Empty for ids that name no bitmap of the movie; only a made texture is kept.
    std::shared_ptr<Gfx::Texture2D> GetTexture(std::int32_t characterId);
    std::int32_t Count() const { return textures_.Count(); }

private:
    Dictionary<std::int32_t, std::shared_ptr<Gfx::Texture2D>> textures_;
};

class MovieShapeTable {
public:
    std::shared_ptr<Tags::SwfMovie> movie;
    Rendering::SwfMeshCache* meshCache = nullptr;

    // Empty for ids that name no shape of the movie; only a built mesh is kept.
    std::shared_ptr<Rendering::ShapeMesh> GetMesh(std::int32_t characterId);
    // A placed shape: the mesh cache may build its mesh ahead of the draw.
    void RequestAhead(std::uint32_t characterId);
    // Queues the shape for building ahead; the cache when it took it, else null.
    Rendering::SwfMeshCache* AheadMeshCache(std::uint32_t characterId);
    // Before the mesh cache changes quality: the meshes kept here are of the old one.
    void Clear();
    std::int32_t Count() const { return meshes_.Count(); }

private:
    Dictionary<std::int32_t, std::shared_ptr<Rendering::ShapeMesh>> meshes_;
    // The GPU mesh of each entry, kept as long as the entry.
    Dictionary<std::int32_t, std::shared_ptr<Gfx::Mesh>> held_;
};

}  // namespace Veltrane::Core
