// DefineSound, StartSound/StartSound2, SOUNDINFO and the stream headers.
#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "tags/SwfSoundCharacter.h"

namespace Veltrane::Parsing {

namespace SoundReaderDetail {

void ApplySoundRateRule(std::int32_t& format, std::uint32_t rateBits, std::int32_t& sampleRate) {
    static const std::int32_t rates[] = {5512, 11025, 22050, 44100};
    if (format == 4 || format == 11)
        sampleRate = 16000;
    else if (format == 5 || format == 14)
        sampleRate = 8000;
    else
        sampleRate = rates[rateBits & 3];
    if (format == 14) format = 2;
}

}  // namespace SoundReaderDetail

void SwfParser::DefineSound(SwfBitReader& reader) {
    reader.Align();
    auto sound = std::make_shared<Tags::SwfSoundCharacter>();
    sound->Id = reader.ReadUI16();
    sound->Format = static_cast<std::int32_t>(reader.ReadUBits(4));
    const std::uint32_t rate = reader.ReadUBits(2);
    sound->Is16Bit = reader.ReadBit();
    sound->Stereo = reader.ReadBit();
    SoundReaderDetail::ApplySoundRateRule(sound->Format, rate, sound->SampleRate);
    sound->SampleCount = reader.ReadUI32();
    if (!TryShareMovieBytes(reader, sound->DataView))
        sound->Data = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
    AddCharacter(std::move(sound));
}

void SwfParser::StartSound(SwfBitReader& reader, Tags::SwfTimeline& timeline, bool startSound2) {
    auto command = std::make_shared<Tags::SwfStartSoundCommand>();
    if (startSound2) {
        command->ClassName = ReadString(reader);
    } else {
        reader.Align();
        command->SoundId = reader.ReadUI16();
    }
    command->SoundInfo = ReadSoundInfo(reader);
    timeline.CurrentFrame().AddStartSound(std::move(command));
}

std::shared_ptr<Tags::SwfSoundStreamHeader> SwfParser::ReadSoundStreamHead(SwfBitReader& reader) {
    auto header = std::make_shared<Tags::SwfSoundStreamHeader>();
    reader.ReadUBits(8);
    header->Format = static_cast<std::int32_t>(reader.ReadUBits(4));
    const std::uint32_t rate = reader.ReadUBits(2);
    header->Is16Bit = reader.ReadBit();
    header->Stereo = reader.ReadBit();
    SoundReaderDetail::ApplySoundRateRule(header->Format, rate, header->SampleRate);
    header->SampleCount = reader.ReadUI16();
    if (header->Format == 2 && reader.Remaining() >= 2) header->LatencySeek = reader.ReadSI16();
    return header;
}

std::shared_ptr<Tags::SwfSoundInfo> SwfParser::ReadSoundInfo(SwfBitReader& reader) {
    auto info = std::make_shared<Tags::SwfSoundInfo>();
    reader.ReadUBits(2);
    info->SyncStop = reader.ReadBit();
    info->SyncNoMultiple = reader.ReadBit();
    const bool hasEnvelope = reader.ReadBit();
    info->HasLoops = reader.ReadBit();
    info->HasOutPoint = reader.ReadBit();
    info->HasInPoint = reader.ReadBit();
    reader.Align();
    if (info->HasInPoint) info->InPoint = reader.ReadUI32();
    if (info->HasOutPoint) info->OutPoint = reader.ReadUI32();
    if (info->HasLoops) info->LoopCount = reader.ReadUI16();
    if (hasEnvelope) {
        const std::uint8_t points = reader.ReadUI8();
        info->Envelope.emplace(points, 0);
        for (std::size_t i = 0; i < points && reader.Remaining() >= 8; ++i) {
            const std::uint64_t position = reader.ReadUI32();
            const std::uint64_t left = reader.ReadUI16();
            const std::uint64_t right = reader.ReadUI16();
            (*info->Envelope)[i] = position | (left << 32) | (right << 48);
        }
    }
    return info;
}

}  // namespace Veltrane::Parsing
