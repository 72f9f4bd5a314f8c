#include "core/SwfMovieLookupTables.h"

#include <typeinfo>

#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/SwfTextureCache.h"
#include "gfx/Mesh.h"
#include "gfx/Texture2D.h"
#include "rendering/meshes/ShapeMesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfMovie.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfSpriteCharacter.h"

namespace Veltrane::Core {

namespace {

constexpr std::int32_t kLastCharacterId = 65535;

template <typename T>
std::shared_ptr<T> CharacterOf(const std::shared_ptr<Tags::SwfMovie>& movie, std::int64_t id) {
    if (!movie || id < 0 || id > kLastCharacterId) return nullptr;
    std::shared_ptr<Tags::SwfCharacter> character = movie->FindCharacter(static_cast<std::uint16_t>(id));
    // Exactly the kind: a morph shape is no shape here.
    if (!character || typeid(*character) != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(character);
}

}  // namespace

Display::MovieClip* SpriteDefinition::Instantiate(Display::IMovieClipHost* host) const {
    if (!sprite || host == nullptr) return nullptr;
    std::shared_ptr<Tags::SwfTimeline> timeline = sprite->EnsureParsed();
    if (!timeline) return nullptr;
    auto* clip = GcNew<Display::MovieClip>(host, std::move(timeline));
    clip->characterId = characterId;
    return clip;
}

void SpriteDefinitionTable::Build(const std::shared_ptr<Tags::SwfMovie>& movie) {
    definitions_.Clear();
    if (!movie) return;
    for (const auto& [id, character] : movie->Characters) {
        auto sprite = std::dynamic_pointer_cast<Tags::SwfSpriteCharacter>(character);
        if (!sprite) continue;
        auto definition = std::make_shared<SpriteDefinition>();
        definition->sprite = std::move(sprite);
        definition->characterId = id;
        definitions_.Set(id, std::move(definition));
    }
}

Display::MovieClip* SpriteDefinitionTable::TryInstantiate(std::int32_t characterId,
                                                          Display::IMovieClipHost* host) const {
    const std::shared_ptr<SpriteDefinition>* definition = definitions_.Find(characterId);
    return definition != nullptr && *definition ? (*definition)->Instantiate(host) : nullptr;
}

std::shared_ptr<Gfx::Texture2D> MovieBitmapTable::GetTexture(std::int32_t characterId) {
    if (const auto* cached = textures_.Find(characterId)) return *cached;
    if (textureCache == nullptr || !CharacterOf<Tags::SwfBitmapCharacter>(movie, characterId)) return nullptr;
    std::shared_ptr<Gfx::Texture2D> texture = textureCache->GetOrMakeTexture(static_cast<std::uint16_t>(characterId));
    if (texture) textures_.Set(characterId, texture);
    return texture;
}

std::shared_ptr<Rendering::ShapeMesh> MovieShapeTable::GetMesh(std::int32_t characterId) {
    if (const auto* cached = meshes_.Find(characterId)) return *cached;
    if (meshCache == nullptr) return nullptr;
    auto shape = CharacterOf<Tags::SwfShapeCharacter>(movie, characterId);
    if (!shape) return nullptr;
    std::shared_ptr<Rendering::ShapeMesh> mesh = meshCache->GetShapeMesh(shape);
    if (!mesh) return nullptr;
    meshes_.Set(characterId, mesh);
    if (mesh->mesh) held_.Set(characterId, mesh->mesh);
    return mesh;
}

void MovieShapeTable::RequestAhead(std::uint32_t characterId) {
    if (characterId > kLastCharacterId || meshCache == nullptr) return;
    if (meshes_.ContainsKey(static_cast<std::int32_t>(characterId))) return;
    if (auto shape = CharacterOf<Tags::SwfShapeCharacter>(movie, characterId)) meshCache->RequestAsyncShape(shape);
}

Rendering::SwfMeshCache* MovieShapeTable::AheadMeshCache(std::uint32_t characterId) {
    if (characterId > kLastCharacterId || meshCache == nullptr) return nullptr;
    if (meshes_.ContainsKey(static_cast<std::int32_t>(characterId))) return nullptr;
    auto shape = CharacterOf<Tags::SwfShapeCharacter>(movie, characterId);
    if (!shape) return nullptr;
    return meshCache->PrefetchShape(shape) ? meshCache : nullptr;
}

void MovieShapeTable::Clear() {
    meshes_.Clear();
    held_.Clear();
}

}  // namespace Veltrane::Core
