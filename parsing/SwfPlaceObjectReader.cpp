// PlaceObject tags, filter lists and clip actions.
#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "parsing/SwfReadException.h"

namespace Veltrane::Parsing {

namespace Cat = Core::SwfDiagnosticCategories;

namespace PlaceObjectDetail {

void MapFirstPlaceFlags(std::uint8_t flags, Tags::SwfPlaceCommand& command) {
    command.Set(Tags::SwfPlaceFlags::IsMove, flags & 0x01);
    command.Set(Tags::SwfPlaceFlags::HasCharacter, flags & 0x02);
    command.Set(Tags::SwfPlaceFlags::HasMatrix, flags & 0x04);
    command.Set(Tags::SwfPlaceFlags::HasColorTransform, flags & 0x08);
    command.Set(Tags::SwfPlaceFlags::HasRatio, flags & 0x10);
    command.Set(Tags::SwfPlaceFlags::HasName, flags & 0x20);
    command.Set(Tags::SwfPlaceFlags::HasClipDepth, flags & 0x40);
    command.Set(Tags::SwfPlaceFlags::HasClipActions, flags & 0x80);
}

void ReadFilterBits(SwfBitReader& reader, Tags::SwfFilter& filter, bool onTop, int passBits) {
    filter.Inner = reader.ReadBit();
    filter.Knockout = reader.ReadBit();
    filter.CompositeSource = reader.ReadBit();
    if (onTop) filter.OnTop = reader.ReadBit();
    filter.Passes = static_cast<std::int32_t>(reader.ReadUBits(passBits));
}

}  // namespace PlaceObjectDetail

std::shared_ptr<Tags::SwfPlaceCommand> SwfParser::PlaceObject(SwfBitReader& reader) {
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->PlaceVersion = 1;
    command->Set(Tags::SwfPlaceFlags::HasCharacter);
    command->CharacterId = reader.ReadUI16();
    command->Depth = reader.ReadUI16();
    command->Set(Tags::SwfPlaceFlags::HasMatrix);
    command->Matrix = reader.ReadMatrix();
    reader.Align();
    if (reader.Remaining() > 0) {
        command->Set(Tags::SwfPlaceFlags::HasColorTransform);
        command->SetColorTransform(reader.ReadCxform());
    }
    return command;
}

std::shared_ptr<Tags::SwfPlaceCommand> SwfParser::PlaceObject2(SwfBitReader& reader) {
    const std::uint8_t flags = reader.ReadUI8();
    const std::uint16_t depth = reader.ReadUI16();
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->PlaceVersion = 2;
    command->Depth = depth;
    PlaceObjectDetail::MapFirstPlaceFlags(flags, *command);
    ReadPlaceObjectBody(reader, *command, false);
    return command;
}

std::shared_ptr<Tags::SwfPlaceCommand> SwfParser::PlaceObject3(SwfBitReader& reader, int placeVersion) {
    const std::uint8_t flags = reader.ReadUI8();
    const std::uint8_t flags2 = reader.ReadUI8();
    const std::uint16_t depth = reader.ReadUI16();
    auto command = std::make_shared<Tags::SwfPlaceCommand>();
    command->PlaceVersion = static_cast<std::uint8_t>(placeVersion);
    command->Depth = depth;
    PlaceObjectDetail::MapFirstPlaceFlags(flags, *command);
    command->Set(Tags::SwfPlaceFlags::HasFilterList, flags2 & 0x01);
    command->Set(Tags::SwfPlaceFlags::HasBlendMode, flags2 & 0x02);
    command->Set(Tags::SwfPlaceFlags::HasCacheAsBitmap, flags2 & 0x04);
    command->Set(Tags::SwfPlaceFlags::HasClassName, flags2 & 0x08);
    command->Set(Tags::SwfPlaceFlags::HasImage, flags2 & 0x10);
    command->Set(Tags::SwfPlaceFlags::HasVisible, flags2 & 0x20);
    command->Set(Tags::SwfPlaceFlags::HasOpaqueBackground, flags2 & 0x40);
    if (command->Has(Tags::SwfPlaceFlags::HasClassName) ||
        (command->Has(Tags::SwfPlaceFlags::HasImage) && !command->Has(Tags::SwfPlaceFlags::HasCharacter))) {
        std::u16string className = ReadString(reader);
        command->Set(Tags::SwfPlaceFlags::HasClassName);
        if (!className.empty() || command->Extension) command->EnsureExtension().ClassName = std::move(className);
    }
    ReadPlaceObjectBody(reader, *command, true);
    if (placeVersion == 4) {
        reader.Align();
        command->EnsureExtension().AmfData =
            std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
    }
    return command;
}

void SwfParser::ReadPlaceObjectBody(SwfBitReader& reader, Tags::SwfPlaceCommand& command, bool placeObject3) {
    if (command.Has(Tags::SwfPlaceFlags::HasCharacter)) command.CharacterId = reader.ReadUI16();
    if (command.Has(Tags::SwfPlaceFlags::HasMatrix)) command.Matrix = reader.ReadMatrix();
    if (command.Has(Tags::SwfPlaceFlags::HasColorTransform)) command.SetColorTransform(reader.ReadCxformWithAlpha());
    if (command.Has(Tags::SwfPlaceFlags::HasRatio)) command.Ratio = reader.ReadUI16();
    if (command.Has(Tags::SwfPlaceFlags::HasName)) {
        std::u16string name = ReadString(reader);
        if (!name.empty()) command.EnsureExtension().Name = std::move(name);
    }
    if (command.Has(Tags::SwfPlaceFlags::HasClipDepth)) command.ClipDepth = reader.ReadUI16();
    if (placeObject3) {
        if (command.Has(Tags::SwfPlaceFlags::HasFilterList)) command.SetFilters(ReadFilterList(reader));
        if (command.Has(Tags::SwfPlaceFlags::HasBlendMode)) command.BlendMode = reader.ReadUI8();
        if (command.Has(Tags::SwfPlaceFlags::HasCacheAsBitmap)) {
            reader.Align();
            if (reader.Remaining() == 0)
                command.Set(Tags::SwfPlaceFlags::CacheAsBitmap);
            else
                command.Set(Tags::SwfPlaceFlags::CacheAsBitmap, reader.ReadUI8() != 0);
        }
        if (command.Has(Tags::SwfPlaceFlags::HasVisible))
            command.Set(Tags::SwfPlaceFlags::Visible, reader.ReadUI8() != 0);
        if (command.Has(Tags::SwfPlaceFlags::HasOpaqueBackground)) {
            const Types::Color32 color = reader.ReadRgba();
            if (color.Packed() != 0) command.EnsureExtension().OpaqueBackground = color;
        }
    }
    if (command.Has(Tags::SwfPlaceFlags::HasClipActions)) {
        std::uint32_t allEvents = 0;
        auto actions = ReadClipActions(reader, allEvents);
        command.SetClipActions(std::move(actions), allEvents);
    }
}

std::vector<std::shared_ptr<Tags::SwfFilter>> SwfParser::ReadFilterList(SwfBitReader& reader) {
    std::vector<std::shared_ptr<Tags::SwfFilter>> filters;
    const std::uint8_t count = reader.ReadUI8();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t id = reader.ReadUI8();
        if (id > 7) throw SwfReadException("Unknown filter id " + std::to_string(id) + ".");
        auto filter = std::make_shared<Tags::SwfFilter>();
        filter->Type = static_cast<Tags::SwfFilterType>(id);
        Tags::SwfFilter& f = *filter;
        switch (id) {
        case 0:
            f.Color = reader.ReadRgba();
            f.BlurX = reader.ReadFixed();
            f.BlurY = reader.ReadFixed();
            f.Angle = reader.ReadFixed();
            f.Distance = reader.ReadFixed();
            f.Strength = reader.ReadFixed8();
            PlaceObjectDetail::ReadFilterBits(reader, f, false, 5);
            break;
        case 1:
            f.BlurX = reader.ReadFixed();
            f.BlurY = reader.ReadFixed();
            f.Passes = static_cast<std::int32_t>(reader.ReadUBits(5));
            reader.ReadUBits(3);
            break;
        case 2:
            f.Color = reader.ReadRgba();
            f.BlurX = reader.ReadFixed();
            f.BlurY = reader.ReadFixed();
            f.Strength = reader.ReadFixed8();
            PlaceObjectDetail::ReadFilterBits(reader, f, false, 5);
            break;
        case 3:
            f.Color = reader.ReadRgba();
            f.HighlightColor = reader.ReadRgba();
            f.BlurX = reader.ReadFixed();
            f.BlurY = reader.ReadFixed();
            f.Angle = reader.ReadFixed();
            f.Distance = reader.ReadFixed();
            f.Strength = reader.ReadFixed8();
            PlaceObjectDetail::ReadFilterBits(reader, f, true, 4);
            break;
        case 4:
        case 7: {
            const std::uint8_t n = reader.ReadUI8();
            std::vector<Types::Color32> colors;
            colors.reserve(n);
            for (int c = 0; c < n; ++c) colors.push_back(reader.ReadRgba());
            for (int c = 0; c < n; ++c)
                f.GradientEntries.push_back(Tags::SwfGradientEntry{reader.ReadUI8(), colors[c]});
            f.BlurX = reader.ReadFixed();
            f.BlurY = reader.ReadFixed();
            f.Angle = reader.ReadFixed();
            f.Distance = reader.ReadFixed();
            f.Strength = reader.ReadFixed8();
            PlaceObjectDetail::ReadFilterBits(reader, f, true, 4);
            break;
        }
        case 5: {
            f.MatrixX = reader.ReadUI8();
            f.MatrixY = reader.ReadUI8();
            f.Divisor = reader.ReadFloat();
            f.Bias = reader.ReadFloat();
            if (f.MatrixX * f.MatrixY > 1024)
                throw SwfReadException("Convolution kernel size " + std::to_string(f.MatrixX) + "x" +
                                       std::to_string(f.MatrixY) + " is out of range.");
            const int cells = f.MatrixX * f.MatrixY;
            f.Values.reserve(static_cast<std::size_t>(cells));
            for (int c = 0; c < cells; ++c) f.Values.push_back(reader.ReadFloat());
            f.DefaultColor = reader.ReadRgba();
            reader.ReadUBits(6);
            f.Clamp = reader.ReadBit();
            f.PreserveAlpha = reader.ReadBit();
            break;
        }
        case 6:
            f.Values.reserve(20);
            for (int c = 0; c < 20; ++c) f.Values.push_back(reader.ReadFloat());
            break;
        default: break;
        }
        reader.Align();
        filters.push_back(std::move(filter));
    }
    return filters;
}

std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> SwfParser::ReadClipActions(SwfBitReader& reader,
                                                                                   std::uint32_t& allEventFlags) {
    std::vector<std::shared_ptr<Tags::SwfClipActionRecord>> records;
    const bool wide = swfVersion_ >= 6;
    const std::int32_t flagSize = wide ? 4 : 2;
    auto readFlags = [&]() -> std::uint32_t { return wide ? reader.ReadUI32() : reader.ReadUI16(); };
    reader.ReadUI16();
    allEventFlags = readFlags();
    if (reader.Remaining() < flagSize) return records;
    for (;;) {
        const std::uint32_t events = readFlags();
        if (events == 0) return records;
        if (reader.Remaining() < 4) {
            diagnostics_->Warn(Cat::Parser, "ClipActionRecord is missing its ActionRecordSize field.");
            return records;
        }
        const std::uint32_t size = reader.ReadUI32();
        const std::int64_t left = reader.Remaining();
        if (size > static_cast<std::uint64_t>(left)) {
            diagnostics_->Warn(Cat::Parser, "ClipActionRecord declares " + std::to_string(size) +
                                                " byte(s), but only " + std::to_string(left) + " remain.");
            return records;
        }
        const std::int32_t end = reader.Position() + static_cast<std::int32_t>(size);
        auto record = std::make_shared<Tags::SwfClipActionRecord>();
        record->Events = events;
        record->EnabledEvents = events & allEventFlags;
        bool keep = true;
        if (events & Tags::SwfClipEventFlags::KeyPress) {
            if (size == 0) {
                diagnostics_->Warn(Cat::Parser, "keyPress ClipActionRecord has no key-code byte.");
                keep = false;
            } else {
                record->KeyCode = reader.ReadUI8();
            }
        }
        if (keep) {
            const std::int32_t actionLength = end > reader.Position() ? end - reader.Position() : 0;
            record->Actions = reader.ReadSharedBytes(actionLength);
            records.push_back(std::move(record));
        }
        reader.Seek(end);
        if (reader.Remaining() < flagSize) return records;
    }
}

}  // namespace Veltrane::Parsing
