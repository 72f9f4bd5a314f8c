#include "rendering/fonts/SwfFontFamilies.h"

#include "base/Char.h"
#include "rendering/fonts/SwfHostFontRegistry.h"

namespace Veltrane::Rendering {

namespace {

const std::vector<std::u16string>& SerifFamilies() {
    static const std::vector<std::u16string> list = {u"Times New Roman", u"Times", u"Noto Serif", u"serif"};
    return list;
}

const std::vector<std::u16string>& TypewriterFamilies() {
    static const std::vector<std::u16string> list = {u"Courier New", u"Courier", u"Noto Sans Mono", u"monospace"};
    return list;
}

const std::vector<std::u16string>& SansFamilies() {
    static const std::vector<std::u16string> list = {u"Arial", u"Helvetica", u"Roboto", u"Noto Sans", u"sans-serif"};
    return list;
}

bool AsciiEqualIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::u16string_view Trim(std::u16string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && Char::IsWhiteSpace(text[first])) ++first;
    while (last > first && Char::IsWhiteSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::vector<std::u16string_view> SplitTrimmed(std::u16string_view name) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = name.find(u',', start);
        parts.push_back(
            Trim(name.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start)));
        if (comma == std::u16string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

void AddName(std::vector<std::u16string>& list, std::u16string_view name) {
    for (const auto& existing : list) {
        if (existing == name) return;
    }
    list.emplace_back(name);
}

}  // namespace

SwfFontFamilyConfig SwfFontFamilyConfig::FromRegistry() {
    SwfFontFamilyConfig config;
    config.genericFamily = [](std::u16string_view generic) { return SwfHostFontRegistry::GetGenericFamily(generic); };
    return config;
}

std::vector<std::u16string> ResolveFontFamilies(std::u16string_view name) {
    // The registry's settings are never set in this player, so the built-in
    // lists always apply; reading them still goes through the registry lock.
    return ResolveFontFamilies(name, SwfFontFamilyConfig::FromRegistry());
}

std::vector<std::u16string> ResolveFontFamilies(std::u16string_view name, const SwfFontFamilyConfig& config) {
    auto generic = [&](std::u16string_view g) -> std::optional<std::u16string> {
        if (!config.genericFamily) return std::nullopt;
        if (!AsciiEqualIgnoreCase(g, u"_sans") && !AsciiEqualIgnoreCase(g, u"_serif") &&
            !AsciiEqualIgnoreCase(g, u"_typewriter"))
            return std::nullopt;
        return config.genericFamily(g);
    };
    std::vector<std::u16string> list;
    if (config.usesGenericFamilyConfig) {
        std::optional<std::u16string_view> first;
        for (std::u16string_view part : SplitTrimmed(name)) {
            if (part.empty()) continue;
            if (!first) first = part;
            if (part[0] == u'_') {
                if (auto family = generic(part)) AddName(list, *family);
            } else {
                AddName(list, part);
            }
        }
        std::u16string_view endGeneric = u"_sans";
        if (first && (*first)[0] == u'_')
            endGeneric = *first;
        else if (first && *first == u"Times New Roman")
            endGeneric = u"_serif";
        else if (first &&
                 (*first == u"Courier New" || *first == u"Courier" || *first == u"Consolas" || *first == u"NSimSun"))
            endGeneric = u"_typewriter";
        if (auto family = generic(endGeneric)) AddName(list, *family);
        return list;
    }
    if (config.overrideFamily) {
        for (std::u16string_view part : SplitTrimmed(name)) {
            if (!part.empty() && part[0] != u'_') AddName(list, part);
        }
        AddName(list, *config.overrideFamily);
        return list;
    }
    if (name.find(u',') != std::u16string_view::npos) {
        for (std::u16string_view part : SplitTrimmed(name)) {
            if (part.empty()) continue;
            if (part[0] == u'_') {
                for (const auto& family : ResolveFontFamilies(part, config)) AddName(list, family);
            } else {
                AddName(list, part);
            }
        }
        if (!list.empty()) {
            for (const auto& family : ResolveFontFamilies(u"_sans", config)) AddName(list, family);
            return list;
        }
    }
    if (AsciiEqualIgnoreCase(name, u"_serif")) return SerifFamilies();
    if (AsciiEqualIgnoreCase(name, u"_typewriter")) return TypewriterFamilies();
    if (AsciiEqualIgnoreCase(name, u"_sans")) return SansFamilies();
    return {std::u16string(name), u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"};
}

}  // namespace Veltrane::Rendering
