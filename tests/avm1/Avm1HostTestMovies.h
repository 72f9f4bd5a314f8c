// Tag bodies the ActionScript 1/2 host tests build movies from: buttons with
// condition actions and placements with clip actions.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/Avm1Assembler.h"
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
// The body of an ExportAssets tag naming one character.
inline Bytes ExportAssetsTag(uint16_t id, const std::string& name) {
    Bytes body;
    PutU16(body, 1);
    PutU16(body, id);
    for (const char c : name) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    return body;
}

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

// Clips "btn" at the origin and "area" 2000 twips to the right, both a
// 1000-twip square; frame 1 runs |script|, after a stop when |stopFirst|.
inline Bytes TwoClipsMovie(const Testing::Avm1Assembler& script, uint8_t version = 6, bool stopFirst = false) {
    Testing::SwfWriter writer(version, Testing::SwfRect{0, 4000, 0, 4000}, 12.0);
    writer.DefineShape(1, Testing::SwfRect{0, 1000, 0, 1000}, Testing::SwfRgba{0, 128, 255, 255});
    Testing::SwfTagStream sprite;
    Testing::SwfPlaceObject shape;
    shape.characterId = 1;
    sprite.PlaceObject2(shape).ShowFrame().End();
    writer.DefineSprite(3, 1, sprite);
    for (const auto& [depth, name, x] : {std::tuple{1, "btn", 0}, std::tuple{2, "area", 2000}}) {
        Testing::SwfPlaceObject place;
        place.depth = static_cast<uint16_t>(depth);
        place.characterId = 3;
        place.name = name;
        place.matrix = Testing::SwfMatrix{1.0, 1.0, 0.0, 0.0, x, 0};
        writer.PlaceObject2(place);
    }
    if (stopFirst) {
        Testing::Avm1Assembler stop;
        stop.Op(Testing::Avm1Op::Stop);
        writer.DoAction(stop.Build());
    }
    writer.DoAction(script.Build()).ShowFrame();
    return writer.Build();
}

}  // namespace Veltrane::Avm1HostTesting
