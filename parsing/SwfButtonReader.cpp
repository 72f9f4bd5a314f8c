// DefineButton, DefineButton2, DefineButtonSound and DefineButtonCxform.
#include <algorithm>

#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "parsing/SwfReadException.h"
#include "tags/SwfButtonCharacter.h"
#include "tags/SwfSoundCharacter.h"

namespace Veltrane::Parsing {

namespace Cat = Core::SwfDiagnosticCategories;

void SwfParser::ReadButtonRecords(SwfBitReader& reader, Tags::SwfButtonCharacter& button, bool defineButton2) {
    if (reader.Remaining() <= 0) return;
    for (;;) {
        reader.Align();
        const std::uint8_t flags = reader.ReadUI8();
        if (flags == 0) return;
        auto record = std::make_shared<Tags::SwfButtonRecord>();
        record->States = flags & 0x0F;
        record->CharacterId = reader.ReadUI16();
        record->Depth = reader.ReadUI16();
        record->Matrix = reader.ReadMatrix();
        if (defineButton2) {
            record->ColorTransform = reader.ReadCxformWithAlpha();
            if (flags & 0x10) record->Filters = ReadFilterList(reader);
            if (flags & 0x20) {
                reader.Align();
                record->BlendMode = reader.ReadUI8();
            }
        }
        button.Records.push_back(std::move(record));
        reader.Align();
        if (reader.Remaining() <= 0) return;
    }
}

void SwfParser::DefineButton(SwfBitReader& reader) {
    reader.Align();
    auto button = std::make_shared<Tags::SwfButtonCharacter>();
    button->Id = reader.ReadUI16();
    ReadButtonRecords(reader, *button, false);
    auto action = std::make_shared<Tags::SwfButtonAction>();
    action->Conditions = 8;
    reader.Align();
    action->ActionBytes = reader.ReadSharedBytes(reader.Remaining());
    button->Actions.push_back(std::move(action));
    AddCharacter(std::move(button));
}

void SwfParser::DefineButton2(SwfBitReader& reader) {
    reader.Align();
    auto button = std::make_shared<Tags::SwfButtonCharacter>();
    button->Id = reader.ReadUI16();
    reader.ReadUBits(7);
    button->TrackAsMenu = reader.ReadBit();
    reader.Align();
    const std::int32_t offsetField = reader.Position();
    const std::uint16_t actionOffset = reader.ReadUI16();
    ReadButtonRecords(reader, *button, true);
    if (actionOffset != 0 && static_cast<std::int64_t>(offsetField) + actionOffset < reader.WindowEnd()) {
        reader.Seek(offsetField + actionOffset);
        while (reader.Remaining() >= 4) {
            const std::int32_t start = reader.Position();
            reader.Align();
            const std::uint16_t size = reader.ReadUI16();
            const std::uint16_t condition = reader.ReadUI16();
            auto action = std::make_shared<Tags::SwfButtonAction>();
            action->Conditions = condition & 0x1FF;
            action->KeyCode = condition >> 9;
            std::int64_t end = size == 0 ? reader.WindowEnd() : static_cast<std::int64_t>(start) + size;
            end = std::clamp<std::int64_t>(end, reader.Position(), reader.WindowEnd());
            action->ActionBytes = reader.ReadSharedBytes(static_cast<std::int32_t>(end - reader.Position()));
            button->Actions.push_back(std::move(action));
            if (size == 0) break;
            reader.Seek(static_cast<std::int32_t>(end));
        }
    }
    AddCharacter(std::move(button));
}

void SwfParser::DefineButtonSound(SwfBitReader& reader) {
    reader.Align();
    const std::uint16_t id = reader.ReadUI16();
    auto button = std::dynamic_pointer_cast<Tags::SwfButtonCharacter>(movie_->FindCharacter(id));
    std::array<std::uint16_t, 4> ids{};
    std::vector<std::shared_ptr<Tags::SwfSoundInfo>> infos(4);
    for (int slot = 0; slot < 4 && reader.Remaining() >= 2; ++slot) {
        reader.Align();
        ids[slot] = reader.ReadUI16();
        if (ids[slot] != 0) infos[slot] = ReadSoundInfo(reader);
    }
    if (!button) return;
    button->SoundIds.assign(1, ids);
    button->SoundInfos = std::move(infos);
}

void SwfParser::DefineButtonCxform(SwfBitReader& reader) {
    reader.Align();
    const std::uint16_t id = reader.ReadUI16();
    auto button = std::dynamic_pointer_cast<Tags::SwfButtonCharacter>(movie_->FindCharacter(id));
    try {
        for (std::size_t i = 0; reader.Remaining() > 0; ++i) {
            const Types::ColorTransform transform = reader.ReadCxform();
            reader.Align();
            if (!button) continue;
            button->ColorTransforms.push_back(transform);
            if (i == 0) button->ColorTransform = transform;
            if (i < button->Records.size()) button->Records[i]->ColorTransform = transform;
        }
    } catch (const SwfReadException& e) {
        diagnostics_->Warn(Cat::Parser, "DefineButtonCxform for button " + std::to_string(id) +
                                            " has a truncated transform: " + e.what());
    }
}

}  // namespace Veltrane::Parsing
