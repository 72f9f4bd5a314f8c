// What every movie-clip load of ActionScript 1/2 shares: level names, the
// variables a load sends, starting a movie or variables load into a clip or
// level, the routing of the getURL actions' load forms, and the MovieClip
// methods getURL, loadMovie, loadVariables and unloadMovie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1NavigationRequest.h"

namespace Veltrane::Display {
class MovieClip;
}

namespace Veltrane::Avm1 {

class Avm1Context;
class Avm1Interpreter;
class Avm1Object;

namespace Avm1MovieLoading {

// Send methods as scripts give them: 0 none, 1 GET, 2 POST.
inline constexpr std::int32_t kMethodNone = 0;
inline constexpr std::int32_t kMethodGet = 1;
inline constexpr std::int32_t kMethodPost = 2;

// The level of a "_level" name (case-sensitive prefix; "_level" alone is 0);
// -1 for no level name, a negative number for out-of-range levels.
std::int32_t ParseLevelName(const std::u16string& name);
// The request a load or URL request sends: GET appends the source's
// variables to the URL, POST sends them as the UTF-8 body; gives the encoded
// variables (empty for no method or no source).
std::u16string BuildLoadRequest(Avm1Context* context, const std::u16string& url, std::int32_t method,
                                Avm1Object* source, std::u16string& requestUrl, bool& post,
                                std::vector<std::uint8_t>& body);
// url, then "?" or "&" and the query (url alone for an empty query).
std::u16string AppendQuery(const std::u16string& url, const std::u16string& query);
// An object's enumerable, non-function variables (names starting "__" left
// out), escaped, with "%20" sent as "+".
std::u16string EncodeVariablesForSend(Avm1Object* object, Avm1Context* context);
// The level's clip, made (empty) when missing; null for a negative level.
Display::MovieClip* FindOrCreateLevel(Avm1Context* context, std::int32_t level);
// A movie load into the clip (an empty URL queues an unload instead).
void LoadMovieInto(Avm1Context* context, Display::MovieClip* target, const std::optional<std::u16string>& url,
                   std::int32_t method, Avm1Object* source, const std::string& label);
// URL-encoded variables into |target|; the clip's Data event when |target| is its own object.
void LoadVariables(Avm1Context* context, Display::MovieClip* clip, Avm1Object* target, const std::u16string& url,
                   std::int32_t method, Avm1Object* source);
// The load forms of GetUrl and GetUrl2 (levels, load-into-target and
// load-variables bits). True when the request was one (also when it ended
// without effect); false sends it on as a URL request.
bool LoadIntoTarget(Avm1Context* context, Avm1Interpreter& interpreter, const Avm1UrlLoad& load);

}  // namespace Avm1MovieLoading

class Avm1MovieClipNetworkBuiltins {
public:
    // getURL, loadMovie, loadVariables and unloadMovie on the current set's
    // MovieClip prototype; the first three run in their caller's script frame.
    static void Install(Avm1Context* context);
};

}  // namespace Veltrane::Avm1
