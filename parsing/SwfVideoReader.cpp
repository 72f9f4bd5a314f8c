// DefineVideoStream and VideoFrame.
#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "tags/SwfVideoCharacter.h"

namespace Veltrane::Parsing {

void SwfParser::DefineVideoStream(SwfBitReader& reader) {
    reader.Align();
    auto video = std::make_shared<Tags::SwfVideoCharacter>();
    video->Id = reader.ReadUI16();
    video->FrameCount = reader.ReadUI16();
    video->Width = reader.ReadUI16();
    video->Height = reader.ReadUI16();
    reader.ReadUBits(4);
    video->Deblocking = static_cast<std::uint8_t>(reader.ReadUBits(3));
    video->Smoothing = reader.ReadBit();
    video->CodecId = reader.ReadUI8();
    AddCharacter(std::move(video));
}

void SwfParser::VideoFrame(SwfBitReader& reader) {
    reader.Align();
    const std::uint16_t streamId = reader.ReadUI16();
    const std::uint16_t frameNumber = reader.ReadUI16();
    auto video = std::dynamic_pointer_cast<Tags::SwfVideoCharacter>(movie_->FindCharacter(streamId));
    if (!video) return;
    video->Frames.Set(frameNumber, std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining())));
}

}  // namespace Veltrane::Parsing
