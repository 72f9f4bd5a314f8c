// The six bitmap tags: bytes kept compressed, kind and pixel size sniffed.
#include <algorithm>

#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "tags/SwfBitmapCharacter.h"

namespace Veltrane::Parsing {

namespace BitmapReaderDetail {

std::int32_t BigEndian16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

// PNG sizes are unsigned 32-bit; a size that does not fit the signed field counts as not found.
std::int32_t PngDimension(const std::uint8_t* p) {
    const std::uint32_t value =
        (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
    return value > 0x7FFFFFFFu ? 0 : static_cast<std::int32_t>(value);
}

}  // namespace BitmapReaderDetail

void SwfParser::ScanJpegSize(Tags::SwfBitmapCharacter& character, const std::vector<std::uint8_t>& bytes) {
    const std::int64_t length = static_cast<std::int64_t>(bytes.size());
    std::int64_t n = length - 1;
    for (std::int64_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8) {
            n = i;
            break;
        }
    }
    n += 2;
    while (n + 3 < length) {
        if (bytes[n] != 0xFF) {
            ++n;
            continue;
        }
        const std::uint8_t marker = bytes[n + 1];
        if (marker >= 0xD0 && marker <= 0xD9) {
            n += 2;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (n + 9 < length) {
                character.Height = BitmapReaderDetail::BigEndian16(&bytes[n + 5]);
                character.Width = BitmapReaderDetail::BigEndian16(&bytes[n + 7]);
                return;
            }
        }
        const std::int64_t segment = BitmapReaderDetail::BigEndian16(&bytes[n + 2]);
        if (segment < 2) return;
        n += segment + 2;
    }
}

void SwfParser::DefineBits(SwfBitReader& reader, int initialKind, bool hasAlphaOffset, bool hasDeblocking) {
    reader.Align();
    auto bitmap = std::make_shared<Tags::SwfBitmapCharacter>();
    bitmap->Id = reader.ReadUI16();
    bitmap->Kind = static_cast<Tags::SwfBitmapKind>(initialKind);
    if (hasAlphaOffset) {
        const auto alphaOffset = static_cast<std::int32_t>(reader.ReadUI32());
        if (hasDeblocking) bitmap->Deblocking = static_cast<float>(reader.ReadSI16()) * (1.0f / 256.0f);
        const std::int32_t imageLength = std::clamp<std::int32_t>(alphaOffset, 0, reader.Remaining());
        bitmap->ImageData = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(imageLength));
        bitmap->AlphaData = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
    } else {
        bitmap->ImageData = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
    }
    const std::vector<std::uint8_t>& image = *bitmap->ImageData;
    if (initialKind != 0 && image.size() >= 8) {
        if (image[0] == 'G' && image[1] == 'I' && image[2] == 'F')
            bitmap->Kind = Tags::SwfBitmapKind::Gif;
        else if (image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G')
            bitmap->Kind = Tags::SwfBitmapKind::Png;
        if (hasAlphaOffset && (bitmap->Kind == Tags::SwfBitmapKind::Gif || bitmap->Kind == Tags::SwfBitmapKind::Png))
            bitmap->AlphaData.reset();
    }
    if (bitmap->Kind == Tags::SwfBitmapKind::Gif && image.size() >= 10) {
        bitmap->Width = image[6] | (image[7] << 8);
        bitmap->Height = image[8] | (image[9] << 8);
    } else if (bitmap->Kind == Tags::SwfBitmapKind::Png && image.size() > 23) {
        bitmap->Width = BitmapReaderDetail::PngDimension(&image[16]);
        bitmap->Height = BitmapReaderDetail::PngDimension(&image[20]);
    } else {
        ScanJpegSize(*bitmap, image);
    }
    AddCharacter(std::move(bitmap));
}

void SwfParser::DefineBitsLossless(SwfBitReader& reader, bool hasAlpha) {
    reader.Align();
    auto bitmap = std::make_shared<Tags::SwfBitmapCharacter>();
    bitmap->Id = reader.ReadUI16();
    bitmap->Kind = Tags::SwfBitmapKind::Lossless;
    bitmap->LosslessHasAlpha = hasAlpha;
    bitmap->LosslessFormat = reader.ReadUI8();
    bitmap->Width = reader.ReadUI16();
    bitmap->Height = reader.ReadUI16();
    if (bitmap->LosslessFormat == 3) bitmap->Deblocking = static_cast<float>(reader.ReadUI8()) + 1.0f;
    bitmap->ImageData = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
    AddCharacter(std::move(bitmap));
}

}  // namespace Veltrane::Parsing
