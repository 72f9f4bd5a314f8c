// The ContextMenu and ContextMenuItem classes of ActionScript 1/2: plain
// script objects whose members the runtime reads when the menu opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Avm1 {

class Avm1Context;

class Avm1ContextMenuBuiltins {
public:
    // Custom items a menu copy takes at most; the rest of a script-set
    // length is left out.
    static constexpr int32_t kMaxCopiedItems = 4096;

    static void Install(Avm1Context* context);
    // "print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save".
    static const std::vector<std::u16string>& BuiltInItemNames();
};

}  // namespace Veltrane::Avm1
