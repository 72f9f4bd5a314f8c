// The records of getURL-style requests that the context hands to the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

struct Avm1FsCommandRequest {
    std::u16string command;
    std::u16string arguments;
    Display::DisplayObject* source = nullptr;
};

}  // namespace Veltrane::Avm1
