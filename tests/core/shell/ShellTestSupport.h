// Fixtures of the shell tests.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/shell/LaunchOptions.h"

namespace Veltrane::ShellTesting {

// An environment holding only the given variables.
inline Core::EnvironmentReader FakeEnvironment(std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace Veltrane::ShellTesting
