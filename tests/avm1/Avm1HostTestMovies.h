// Tag bodies the ActionScript 1/2 host tests build movies from: buttons with
// condition actions and placements with clip actions.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/SwfWriter.h"

namespace Veltrane::Avm1HostTesting {

using Testing::Bytes;

inline void PutU16(Bytes& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutU32(Bytes& bytes, uint32_t value) {
    PutU16(bytes, value & 0xFFFF);
    PutU16(bytes, value >> 16);
}

// DefineButton2 (tag 34) of one record showing |shape| in all four states,
// and its conditions: (condition word, action block without End).
inline Bytes DefineButton2(uint16_t id, uint16_t shape, const std::vector<std::pair<uint16_t, Bytes>>& conditions,
                           bool trackAsMenu = false) {
    const Bytes records = {0x0F, static_cast<uint8_t>(shape), static_cast<uint8_t>(shape >> 8), 1, 0, 0x00, 0x00, 0x00};
    Bytes body;
    PutU16(body, id);
    body.push_back(trackAsMenu ? 1 : 0);
    PutU16(body, static_cast<uint32_t>(2 + records.size()));
    body.insert(body.end(), records.begin(), records.end());
    for (size_t i = 0; i < conditions.size(); ++i) {
        Bytes actions = conditions[i].second;
        actions.push_back(0);
        PutU16(body, i + 1 == conditions.size() ? 0 : static_cast<uint32_t>(4 + actions.size()));
        PutU16(body, conditions[i].first);
        body.insert(body.end(), actions.begin(), actions.end());
    }
    return body;
}

// PlaceObject2 (tag 26) of a new character with a name and clip actions:
// (event flags, action block without End); SWF 6 and later layout.
inline Bytes PlaceWithClipActions(uint16_t depth, uint16_t character, const char* name,
                                  const std::vector<std::pair<uint32_t, Bytes>>& blocks) {
    Bytes body;
    body.push_back(0x80 | 0x20 | 0x02);  // clip actions, name, character
    PutU16(body, depth);
    PutU16(body, character);
    for (const char* c = name; *c != 0; ++c) body.push_back(static_cast<uint8_t>(*c));
    body.push_back(0);
    PutU16(body, 0);
    uint32_t all = 0;
    for (const auto& [events, actions] : blocks) all |= events;
    PutU32(body, all);
    for (const auto& [events, actions] : blocks) {
        PutU32(body, events);
        const bool keyPress = (events & 0x20000) != 0;
        PutU32(body, static_cast<uint32_t>(actions.size() + 1 + (keyPress ? 1 : 0)));
        if (keyPress) body.push_back(32);
        body.insert(body.end(), actions.begin(), actions.end());
        body.push_back(0);
    }
    PutU32(body, 0);
    return body;
}

}  // namespace Veltrane::Avm1HostTesting
