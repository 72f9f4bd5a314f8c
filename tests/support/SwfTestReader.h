// Walks a SWF file's header and tags so tests can check the fixtures they
// write. Independent of the player's own reader; throws std::runtime_error
// on malformed input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/SwfWriter.h"

namespace Veltrane::Testing {

struct SwfTestTag {
    uint16_t code = 0;
    uint32_t length = 0;
    bool longHeader = false;
    Bytes body;
};

struct SwfTestFile {
    std::string signature;  // "FWS", "CWS" or "ZWS"
    uint8_t version = 0;
    uint32_t fileLength = 0;  // as declared: the uncompressed length
    SwfRect stage;
    uint16_t frameRate = 0;  // 8.8 fixed point
    uint16_t frameCount = 0;
    std::vector<SwfTestTag> tags;
};

SwfTestFile ReadSwfForTest(const Bytes& file);
// The tags of a tag sequence such as a DefineSprite body after its id and frame count.
std::vector<SwfTestTag> ReadTagsForTest(const uint8_t* data, size_t size);

}  // namespace Veltrane::Testing
