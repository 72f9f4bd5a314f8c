#include "tags/SwfMovie.h"

#include "base/DefaultHash.h"

namespace Veltrane::Tags {

bool SwfNameTable::Add(std::uint16_t id, std::u16string name, Mode mode) {
    InsertionBehavior behavior = InsertionBehavior::None;
    if (mode == Overwrite)
        behavior = InsertionBehavior::OverwriteExisting;
    else if (mode == ThrowOnExisting)
        behavior = InsertionBehavior::ThrowOnExisting;
    return TryInsert(id, std::move(name), behavior);
}

std::uint64_t SwfFontKey::Hash() const noexcept {
    return HashUtf16(Name.data(), Name.size()) ^ (Bold ? 0x9E3779B97F4A7C15ull : 0) ^
           (Italic ? 0xC2B2AE3D27D4EB4Full : 0);
}

SwfMovie::SwfMovie() : MainTimeline(std::make_shared<SwfTimeline>()) {}

SwfMovie::~SwfMovie() = default;

std::shared_ptr<SwfCharacter> SwfMovie::FindCharacter(std::uint16_t id) const {
    const std::shared_ptr<SwfCharacter>* found = Characters.Find(id);
    return found ? *found : nullptr;
}

}  // namespace Veltrane::Tags
