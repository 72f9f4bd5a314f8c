#include "parsing/SwfBitReader.h"

#include <algorithm>

#include "base/Exception.h"
#include "base/TextEncoding.h"
#include "parsing/ActionPrefetchCache.h"
#include "parsing/SwfBufferOrigins.h"
#include "parsing/SwfReadException.h"

namespace Veltrane::Parsing {

namespace BitReaderDetail {

const std::uint8_t* CheckedData(const SwfBitReader::Buffer& data) {
    if (!data) throw ArgumentNullException("data");
    return data->data();
}

std::uint32_t CheckedLength(const SwfBitReader::Buffer& data) {
    if (!data) throw ArgumentNullException("data");
    return static_cast<std::uint32_t>(data->size());
}

}  // namespace BitReaderDetail

SwfBitReader::SwfBitReader(Buffer data)
    : SwfBitReader(data, 0, static_cast<std::int32_t>(BitReaderDetail::CheckedLength(data))) {}

SwfBitReader::SwfBitReader(Buffer data, std::int32_t windowOffset, std::int32_t windowLength)
    : data_(BitReaderDetail::CheckedData(data)), bufferLength_(static_cast<std::uint32_t>(data->size())) {
    owner_ = std::move(data);
    SetWindow(windowOffset, windowLength);
}

SwfBitReader::SwfBitReader(const std::vector<std::uint8_t>& data)
    : data_(data.data()), bufferLength_(static_cast<std::uint32_t>(data.size())) {
    SetWindow(0, static_cast<std::int32_t>(bufferLength_));
}

SwfBitReader::SwfBitReader(const std::uint8_t* data, std::uint32_t bufferLength, std::int32_t windowOffset,
                           std::int32_t windowLength)
    : data_(data), bufferLength_(bufferLength) {
    if (!data && bufferLength > 0) throw ArgumentNullException("data");
    SetWindow(windowOffset, windowLength);
}

void SwfBitReader::SetWindow(std::int32_t offset, std::int32_t length) {
    if (offset < 0 || length < 0 ||
        static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(length) >
            static_cast<std::int64_t>(bufferLength_))
        throw ArgumentOutOfRangeException("Reader window lies outside the buffer.");
    windowStart_ = offset;
    windowEnd_ = offset + length;
    position_ = offset;
    bitIndex_ = 0;
}

SwfBitReader SwfBitReader::SubReader(std::int32_t offset, std::int32_t length) const {
    SwfBitReader sub = *this;
    sub.SetWindow(offset, length);
    return sub;
}

void SwfBitReader::Seek(std::int32_t position) {
    if (position < windowStart_ || position > windowEnd_) {
        throw SwfReadException("Seek to " + std::to_string(position) + " outside window [" +
                               std::to_string(windowStart_) + "," + std::to_string(windowEnd_) + "].");
    }
    position_ = position;
    bitIndex_ = 0;
}

void SwfBitReader::Skip(std::int64_t count) {
    Align();
    const std::int64_t target =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(position_) + count, windowStart_, windowEnd_);
    position_ = static_cast<std::int32_t>(target);
}

void SwfBitReader::ThrowReadOverrun(std::int64_t count) const {
    throw SwfReadException("Read of " + std::to_string(count) + " byte(s) at " + std::to_string(position_) +
                           " exceeds window end " + std::to_string(windowEnd_) + ".");
}

void SwfBitReader::ThrowBitOverrun() const {
    throw SwfReadException("Bit read past end of window at " + std::to_string(position_) + ".");
}

std::uint32_t SwfBitReader::ReadUBitsSlow(std::int32_t width) {
    std::uint32_t value = 0;
    for (std::int32_t i = 0; i < width; ++i) {
        if (position_ >= windowEnd_) ThrowBitOverrun();
        const std::uint32_t bit = (data_[position_] >> (7 - bitIndex_)) & 1u;
        value = (value << 1) | bit;
        if (++bitIndex_ == 8) {
            bitIndex_ = 0;
            ++position_;
        }
    }
    return value;
}

std::uint32_t SwfBitReader::ReadUBits(std::int32_t width) {
    if (width == 0) return 0;
    if (static_cast<std::uint32_t>(width) > 32u)
        throw SwfReadException("Invalid unsigned bit width " + std::to_string(width) + ".");
    if (windowEnd_ - position_ >= 8) {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word = (word << 8) | data_[position_ + i];
        const std::uint32_t value = static_cast<std::uint32_t>((word << bitIndex_) >> (64 - width));
        const std::int32_t bits = bitIndex_ + width;
        position_ += bits >> 3;
        bitIndex_ = bits & 7;
        return value;
    }
    return ReadUBitsSlow(width);
}

std::int32_t SwfBitReader::ReadSBits(std::int32_t width) {
    const std::uint32_t value = ReadUBits(width);
    if (width <= 0 || width >= 32) return static_cast<std::int32_t>(value);
    const std::uint32_t sign = 1u << (width - 1);
    return static_cast<std::int32_t>((value ^ sign) - sign);
}

bool SwfBitReader::ReadBit() { return ReadUBitsSlow(1) != 0; }

std::uint32_t SwfBitReader::ReadEncodedU32() {
    Align();
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (position_ >= windowEnd_) ThrowReadOverrun(1);
        const std::uint8_t b = data_[position_++];
        if (i == 4) {
            value |= static_cast<std::uint32_t>(b) << 28;
            break;
        }
        value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) break;
    }
    return value;
}

std::int32_t SwfBitReader::ScanString(bool& terminated) {
    Align();
    const std::int32_t start = position_;
    std::int32_t end = start;
    while (end < windowEnd_ && data_[end] != 0) ++end;
    terminated = end < windowEnd_;
    position_ = terminated ? end + 1 : end;
    return end - start;
}

std::u16string SwfBitReader::DecodeString(const std::uint8_t* bytes, std::size_t length, int swfVersion) {
    if (length == 0) return std::u16string();
    if (swfVersion >= 6) return TextEncoding::Utf8ToUtf16(reinterpret_cast<const char*>(bytes), length);
    if (TextEncoding::IsLikelyShiftJis(bytes, length)) return TextEncoding::DecodeShiftJis(bytes, length);
    return TextEncoding::Windows1252ToUtf16(bytes, 0, length);
}

std::u16string SwfBitReader::ReadString(int swfVersion) {
    bool terminated = false;
    const std::int32_t start = bitIndex_ != 0 ? position_ + 1 : position_;
    const std::int32_t length = ScanString(terminated);
    return DecodeString(data_ + start, static_cast<std::size_t>(length), swfVersion);
}

std::u16string SwfBitReader::ReadUtf8String() {
    bool terminated = false;
    const std::int32_t start = bitIndex_ != 0 ? position_ + 1 : position_;
    const std::int32_t length = ScanString(terminated);
    if (length == 0) return std::u16string();
    return TextEncoding::Utf8ToUtf16Lenient(data_ + start, static_cast<std::size_t>(length));
}

std::u16string SwfBitReader::ReadLengthPrefixedString(int swfVersion) {
    const std::int32_t length = ReadUI8();
    if (static_cast<std::int64_t>(position_) + length > windowEnd_) ThrowReadOverrun(length);
    const std::int32_t start = position_;
    position_ += length;
    return DecodeString(data_ + start, static_cast<std::size_t>(length), swfVersion);
}

std::vector<std::uint8_t> SwfBitReader::ReadBytes(std::int32_t count) {
    Align();
    if (count < 0) throw ArgumentOutOfRangeException("count");
    if (static_cast<std::int64_t>(position_) + count > windowEnd_) ThrowReadOverrun(count);
    std::vector<std::uint8_t> out(data_ + position_, data_ + position_ + count);
    position_ += count;
    return out;
}

SwfBitReader::Buffer SwfBitReader::ReadSharedBytes(std::int32_t count) {
    Align();
    const std::int32_t offset = position_;
    ActionPrefetchCache* cache = owner_ ? ActionPrefetchCache::Current() : nullptr;
    if (cache && cache->dataIdentity != owner_.get()) cache = nullptr;
    if (cache && !cache->recording) {
        auto it = cache->buffers.find(offset);
        if (it != cache->buffers.end() && it->second && static_cast<std::int64_t>(it->second->size()) == count) {
            position_ = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(offset) + count, windowStart_, windowEnd_));
            return it->second;
        }
    }
    auto block = std::make_shared<std::vector<std::uint8_t>>(ReadBytes(count));
    SwfBufferOrigins::Register(block, *this, offset);
    if (cache && cache->recording && cache->buffers.find(offset) == cache->buffers.end()) {
        cache->buffers.emplace(offset, block);
        cache->offsets.push_back(offset);
    }
    return block;
}

Types::TwipsRect SwfBitReader::ReadRect() {
    Align();
    Types::TwipsRect r;
    const std::int32_t bits = static_cast<std::int32_t>(ReadUBits(5));
    if (bits != 0) {
        r.xMin = ReadSBits(bits);
        r.xMax = ReadSBits(bits);
        r.yMin = ReadSBits(bits);
        r.yMax = ReadSBits(bits);
    }
    Align();
    return r;
}

Types::Matrix2D SwfBitReader::ReadMatrix() {
    Align();
    Types::Matrix2D m;
    if (ReadUBits(1)) {
        const std::int32_t bits = static_cast<std::int32_t>(ReadUBits(5));
        m.a = ReadFBits(bits);
        m.d = ReadFBits(bits);
    }
    if (ReadUBits(1)) {
        const std::int32_t bits = static_cast<std::int32_t>(ReadUBits(5));
        m.b = ReadFBits(bits);
        m.c = ReadFBits(bits);
    }
    const std::int32_t bits = static_cast<std::int32_t>(ReadUBits(5));
    m.tx = static_cast<float>(ReadSBits(bits));
    m.ty = static_cast<float>(ReadSBits(bits));
    Align();
    return m;
}

Types::ColorTransform SwfBitReader::ReadCxformChannels(int channels) {
    Align();
    const bool hasAdd = ReadUBits(1) != 0;
    const bool hasMult = ReadUBits(1) != 0;
    const std::int32_t bits = static_cast<std::int32_t>(ReadUBits(4));
    float mult[4] = {1, 1, 1, 1};
    float add[4] = {0, 0, 0, 0};
    bool stop = false;
    if (hasMult) {
        if (bits == 0) {
            for (int i = 0; i < channels; ++i) mult[i] = 0;
            stop = true;
        } else {
            for (int i = 0; i < channels; ++i) mult[i] = static_cast<float>(ReadSBits(bits)) * (1.0f / 256.0f);
        }
    }
    if (hasAdd && bits > 0 && !stop) {
        for (int i = 0; i < channels; ++i) add[i] = static_cast<float>(ReadSBits(bits)) / 255.0f;
    }
    Align();
    Types::ColorTransform c;
    c.redMultiplier = mult[0];
    c.greenMultiplier = mult[1];
    c.blueMultiplier = mult[2];
    c.redOffset = add[0];
    c.greenOffset = add[1];
    c.blueOffset = add[2];
    if (channels == 4) {
        c.alphaMultiplier = mult[3];
        c.alphaOffset = add[3];
    }
    return c;
}

Types::ColorTransform SwfBitReader::ReadCxform() { return ReadCxformChannels(3); }
Types::ColorTransform SwfBitReader::ReadCxformWithAlpha() { return ReadCxformChannels(4); }

Types::Color32 SwfBitReader::ReadRgb() {
    Types::Color32 c;
    c.r = ReadUI8();
    c.g = ReadUI8();
    c.b = ReadUI8();
    c.a = 255;
    return c;
}

Types::Color32 SwfBitReader::ReadRgba() {
    Types::Color32 c;
    c.r = ReadUI8();
    c.g = ReadUI8();
    c.b = ReadUI8();
    c.a = ReadUI8();
    return c;
}

}  // namespace Veltrane::Parsing
