// Device-font family names: a text format's font name ("Verdana", "Georgia,
// _serif", "_sans") becomes the ordered list of families to try.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veltrane::Rendering {

// The host-font configuration that steers the expansion. The default reads
// the host font registry, which leaves every setting unset.
struct SwfFontFamilyConfig {
    bool usesGenericFamilyConfig = false;
    std::optional<std::u16string> overrideFamily;
    // Configured family for "_sans", "_serif" or "_typewriter" (case ignored).
    std::function<std::optional<std::u16string>(std::u16string_view)> genericFamily;

    static SwfFontFamilyConfig FromRegistry();
};

// Never fails; empty only in the configured mode when nothing qualifies.
std::vector<std::u16string> ResolveFontFamilies(std::u16string_view name);
std::vector<std::u16string> ResolveFontFamilies(std::u16string_view name, const SwfFontFamilyConfig& config);

}  // namespace Veltrane::Rendering
