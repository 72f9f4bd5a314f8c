// Whole SWF files through the header, the tag loop and dispatch, then the
// deferred sprite bodies and shape decoding that players run later.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "parsing/SwfParser.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfSpriteCharacter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane;
    auto sink = std::make_shared<Core::SwfDiagnostics>();
    sink->SetLevel(0);
    std::shared_ptr<Tags::SwfMovie> movie;
    try {
        Parsing::SwfParser parser(sink);
        movie = parser.Parse(std::vector<std::uint8_t>(data, data + size));
    } catch (const Exception&) {
        return 0;
    }
    for (const auto& entry : movie->Characters) {
        try {
            if (auto* sprite = dynamic_cast<Tags::SwfSpriteCharacter*>(entry.value.get())) {
                std::vector<Tags::SwfBuffer> actions;
                sprite->CollectPrefetchedActions(actions);
                const bool wasPending = sprite->IsPending();
                // A parsed body always leaves at least one frame.
                if (sprite->EnsureParsed()->Frames.empty() && wasPending) __builtin_trap();
            } else if (auto* shape = dynamic_cast<Tags::SwfShapeCharacter*>(entry.value.get())) {
                const std::int32_t counted = shape->EdgeCount();
                auto decoded = shape->GetShapeData();
                if (decoded && static_cast<std::int32_t>(decoded->Edges.size()) != counted) __builtin_trap();
            }
        } catch (const Exception&) {}
    }
    return 0;
}
