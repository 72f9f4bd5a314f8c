// Export lookup by linkage name.
#include "tags/SwfMovie.h"

namespace Veltrane::Tags {

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x == y) continue;
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + (u'a' - u'A'));
        if (x != y) return false;
    }
    return true;
}

bool SwfMovie::FindExportedCharacter(const std::u16string& name, std::uint16_t& id,
                                     std::shared_ptr<SwfCharacter>& character) const {
    const std::uint16_t* found = ExportIds.Find(name);
    if (!found) {
        for (const auto& [exportName, exportId] : ExportIds) {
            if (EqualsIgnoreAsciiCase(exportName, name)) {
                found = &exportId;
                break;
            }
        }
    }
    if (!found) {
        id = 0;
        character.reset();
        return false;
    }
    id = *found;
    character = FindCharacter(id);
    return character != nullptr;
}

}  // namespace Veltrane::Tags
