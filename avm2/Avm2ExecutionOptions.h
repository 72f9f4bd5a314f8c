// The switches that tune how ActionScript 3 code runs: one byte each (1 on,
// 0 off), read by index. One default set is made once per process and shared
// read-only by the shell, every runtime it creates (and their workers), each
// ActionScript 3 machine and its interpreter; nothing changes a switch while
// the program runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Veltrane::Avm2 {

// The switches by index; those without a name are carried with their default.
enum class Avm2ExecutionSwitch : std::size_t {
    QuickenedTier = 0,
    TypedFrames = 1,
    QuickenedBlocks = 2,
    QuickenedNodes = 3,
    QuickenedSiteStatistics = 4,
    QuickenedRotatedLoops = 5,
    QuickenedRotatedProjections = 6,
    QuickenedArrayLoads = 7,
    QuickenedComparisons = 8,
    QuickenedFusedProjection = 10,
    QuickenedIncrementCopies = 11,
    QuickenedPredicateGraphs = 13,
    QuickenedOrientations = 14,
    QuickenedIndexedStores = 15,
};

class Avm2ExecutionOptions {
public:
    static constexpr std::size_t kSwitchCount = 18;

    std::array<std::uint8_t, kSwitchCount> switches{1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1};

    bool IsOn(Avm2ExecutionSwitch which) const { return switches[static_cast<std::size_t>(which)] != 0; }

    // The process's default set, made on first use.
    static const std::shared_ptr<Avm2ExecutionOptions>& Default() {
        static const std::shared_ptr<Avm2ExecutionOptions> options = std::make_shared<Avm2ExecutionOptions>();
        return options;
    }
};

}  // namespace Veltrane::Avm2
