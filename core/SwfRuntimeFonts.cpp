// Embedded fonts for text fields and static text, by name (cached per movie
// context) and by id.
#include "base/SwfCaseMapping.h"
#include "core/SwfRuntime.h"
#include "display/TextFieldObject.h"
#include "tags/SwfFontCharacter.h"

namespace Veltrane::Core {

namespace {

char16_t UpperForFontName(char16_t c) {
    if (c < 128) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return Types::SwfCaseMapping::ToUpper(c);
}

bool FontNameEquals(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperForFontName(a[i]) != UpperForFontName(b[i])) return false;
    }
    return true;
}

// DefineFont4 fonts serve the text engine only.
std::shared_ptr<Tags::SwfFontCharacter> AsFieldFont(const std::shared_ptr<Tags::SwfCharacter>& character) {
    auto font = std::dynamic_pointer_cast<Tags::SwfFontCharacter>(character);
    return font && !font->IsCff ? font : nullptr;
}

}  // namespace

SwfFontResult SwfRuntime::FontById(SwfMovieContext* context, std::uint16_t id) {
    SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    ResolveCharacter(context, id, owner, ownerId, character);
    SwfFontResult result;
    if (auto font = AsFieldFont(character)) {
        SwfMovieContext* defining = owner != nullptr ? owner : context;
        result.font = std::move(font);
        result.movieIndex = defining != nullptr ? defining->movieId : -1;
    }
    return result;
}

SwfFontResult SwfRuntime::ResolveFontByNameUncached(SwfMovieContext* context, const std::u16string& name, bool bold,
                                                    bool italic) {
    const Tags::SwfMovie& m = *context->movie;
    if (!name.empty() && !m.FontNames.Empty()) {
        const std::u16string lower = Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), false);
        const Tags::SwfFontKey keys[] = {
            {lower, bold, italic}, {lower, bold, false}, {lower, false, italic}, {lower, false, false}};
        const bool asked[] = {true, italic, bold, true};
        for (std::size_t i = 0; i < 4; ++i) {
            if (!asked[i]) continue;
            if (const std::uint16_t* id = m.FontNames.Find(keys[i])) {
                SwfFontResult found = FontById(context, *id);
                if (found.font) return found;
                break;
            }
        }
    }

    SwfFontResult best;
    int bestScore = -1;
    HashSet<std::uint16_t> seen;
    auto consider = [&](std::uint16_t id) {
        if (!seen.Add(id)) return;
        SwfMovieContext* owner = nullptr;
        std::uint16_t ownerId = 0;
        std::shared_ptr<Tags::SwfCharacter> character;
        ResolveCharacter(context, id, owner, ownerId, character);
        auto font = AsFieldFont(character);
        if (!font || !FontNameEquals(font->FontName, name)) return;
        const int score = (font->Bold == bold ? 2 : 0) + (font->Italic == italic ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best.font = std::move(font);
            best.movieIndex = (owner != nullptr ? owner : context)->movieId;
        }
    };
    for (const auto& [id, character] : m.Characters) {
        if (dynamic_cast<Tags::SwfFontCharacter*>(character.get()) != nullptr) consider(id);
    }
    for (const auto& block : m.ImportBlocks) {
        for (const auto& asset : block->Assets) {
            if (asset) consider(asset->Id);
        }
    }
    return best;
}

SwfFontResult SwfRuntime::ResolveFontByName(SwfMovieContext* context, const std::u16string& name, bool bold,
                                            bool italic) {
    if (context == nullptr || !context->movie) return SwfFontResult();
    const std::uint64_t epoch = SwfMovieContext::ReplacementEpoch();
    const std::int32_t count = context->movie->Characters.Count();
    if (context->fontCacheEpoch != epoch || context->fontCacheCharacterCount != count) {
        context->fontCache.Clear();
        context->fontCacheEpoch = epoch;
        context->fontCacheCharacterCount = count;
    }
    const Tags::SwfFontKey key{name, bold, italic};
    if (const SwfFontResult* cached = context->fontCache.Find(key)) return *cached;
    SwfFontResult result = ResolveFontByNameUncached(context, name, bold, italic);
    context->fontCache.Set(key, result);
    return result;
}

SwfFontResult SwfRuntime::ResolveRunFont(Display::TextFieldObject* field, const std::u16string& name, bool bold,
                                         bool italic) {
    if (field == nullptr || name.empty()) return SwfFontResult();
    SwfMovieContext* context = FindMovieContext(field->movieId);
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    if (avm2 && (context == nullptr || !context->movie || context->movie->IsActionScript3)) {
        SwfFontResult result;
        result.font = scriptMachines->ResolveScriptFont(*field, name, bold, italic, result.movieIndex);
        if (!result.font) result.movieIndex = -1;
        return result;
    }
    if (context == nullptr || !context->movie) return SwfFontResult();
    return ResolveFontByName(context, name, bold, italic);
}

std::shared_ptr<Tags::SwfFontCharacter> SwfRuntime::FontForMovie(std::int32_t movieIndex, std::uint16_t id) {
    SwfMovieContext* context = FindMovieContext(movieIndex);
    if (context == nullptr) return nullptr;
    SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    ResolveCharacter(context, id, owner, ownerId, character);
    return std::dynamic_pointer_cast<Tags::SwfFontCharacter>(character);
}

void SwfRuntime::RefreshTextFieldFont(Display::TextFieldObject* field) {
    if (field == nullptr) return;
    if (!field->fontResolver) {
        field->fontResolver = [this](Display::TextFieldObject& f, const std::u16string& name, bool bold, bool italic) {
            SwfFontResult result = ResolveRunFont(&f, name, bold, italic);
            return std::make_pair(result.font, result.movieIndex);
        };
    }
    field->fontCharacter.reset();
    field->fontContextId = -1;
    if (!field->embedFonts || field->fontName.empty()) return;
    SwfMovieContext* context = FindMovieContext(field->movieId);
    if (context == nullptr || !context->movie) return;
    SwfFontResult result = ResolveFontByName(context, field->fontName, field->bold, field->italic);
    if (result.font) {
        field->fontCharacter = result.font;
        field->fontContextId = result.movieIndex;
    }
}

}  // namespace Veltrane::Core
