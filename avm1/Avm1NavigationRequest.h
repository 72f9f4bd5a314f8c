// The records of getURL-style requests that the context hands to the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Avm1Value.h"
#include "base/Dictionary.h"
#include "base/SwfCaseMapping.h"

namespace Veltrane::Display {
class DisplayObject;
}

namespace Veltrane::Avm1 {

using Avm1RequestHeaders = Dictionary<std::u16string, std::vector<std::u16string>,
                                      Types::SwfCaseMapping::IgnoreCaseHash, Types::SwfCaseMapping::IgnoreCaseEqual>;

struct Avm1NavigationRequest {
    std::u16string url;
    std::u16string target;
    int32_t method = 0;  // 0 none, 1 GET, 2 POST
    bool loadTarget = false;
    bool loadVariables = false;
    bool fromGetUrl2 = false;
    Display::DisplayObject* source = nullptr;
    std::shared_ptr<std::vector<uint8_t>> body;
    std::u16string contentType;
    Avm1RequestHeaders headers;
    std::u16string originalUrl;
    std::optional<std::u16string> variables;
};

class Avm1Object;

// A GetUrl or GetUrl2 action's request as the loads see it.
struct Avm1UrlLoad {
    std::u16string url;
    std::u16string target;  // the target as text
    Avm1Value targetValue;  // the target as popped (a string for GetUrl)
    int32_t method = 0;     // 0 none, 1 GET, 2 POST
    bool loadTarget = false;
    bool loadVariables = false;
    bool fromGetUrl2 = false;
    // Where paths start: the frame's target, else its own movie's root.
    Display::DisplayObject* base = nullptr;
    // The root of the movie whose code runs.
    Display::DisplayObject* scriptRoot = nullptr;
    // The variables GET and POST send: a function's locals or the target's.
    Avm1Object* variables = nullptr;
};

struct Avm1FsCommandRequest {
    std::u16string command;
    std::u16string arguments;
    Display::DisplayObject* source = nullptr;
};

}  // namespace Veltrane::Avm1
