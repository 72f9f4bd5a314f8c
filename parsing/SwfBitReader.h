// The one reader of SWF data: bytes, bit fields and SWF records inside a
// bounded window of a byte buffer. Every overrun throws SwfReadException.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Color32.h"
#include "base/ColorTransform.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"

namespace Veltrane::Parsing {

class SwfBitReader {
public:
    using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;

    explicit SwfBitReader(Buffer data);
    SwfBitReader(Buffer data, std::int32_t windowOffset, std::int32_t windowLength);
    // Unowned: the caller keeps the bytes alive while the reader is used.
    explicit SwfBitReader(const std::vector<std::uint8_t>& data);
    // A temporary vector would die before the reader.
    explicit SwfBitReader(std::vector<std::uint8_t>&& data) = delete;
    SwfBitReader(const std::uint8_t* data, std::uint32_t bufferLength, std::int32_t windowOffset,
                 std::int32_t windowLength);

    void SetWindow(std::int32_t offset, std::int32_t length);
    // A reader over the same buffer; |offset| is absolute, the window only has to lie inside the buffer.
    SwfBitReader SubReader(std::int32_t offset, std::int32_t length) const;

    const Buffer& Owner() const { return owner_; }
    const std::uint8_t* Data() const { return data_; }
    std::uint32_t BufferLength() const { return bufferLength_; }
    std::int32_t Position() const { return position_; }
    std::int32_t BitIndex() const { return bitIndex_; }
    std::int32_t WindowStart() const { return windowStart_; }
    std::int32_t WindowEnd() const { return windowEnd_; }
    std::int32_t Remaining() const { return windowEnd_ - position_; }

    void Align() {
        if (bitIndex_ != 0) {
            ++position_;
            bitIndex_ = 0;
        }
    }
    void Seek(std::int32_t position);
    void Skip(std::int64_t count);

    std::uint8_t ReadUI8() { return Load<std::uint8_t>(); }
    std::int8_t ReadSI8() { return static_cast<std::int8_t>(Load<std::uint8_t>()); }
    std::uint16_t ReadUI16() { return Load<std::uint16_t>(); }
    std::int16_t ReadSI16() { return static_cast<std::int16_t>(Load<std::uint16_t>()); }
    std::uint32_t ReadUI32() { return Load<std::uint32_t>(); }
    std::int32_t ReadSI32() { return static_cast<std::int32_t>(Load<std::uint32_t>()); }
    float ReadFixed8() { return static_cast<float>(ReadSI16()) * (1.0f / 256.0f); }
    float ReadFixed() { return static_cast<float>(ReadSI32()) * (1.0f / 65536.0f); }
    float ReadFloat() {
        const std::uint32_t bits = ReadUI32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

    std::uint32_t ReadUBits(std::int32_t width);
    std::int32_t ReadSBits(std::int32_t width);
    float ReadFBits(std::int32_t width) { return static_cast<float>(ReadSBits(width)) * (1.0f / 65536.0f); }
    bool ReadBit();

    std::uint32_t ReadEncodedU32();
    std::u16string ReadString(int swfVersion);
    std::u16string ReadUtf8String();
    std::u16string ReadLengthPrefixedString(int swfVersion);
    std::vector<std::uint8_t> ReadBytes(std::int32_t count);
    Buffer ReadSharedBytes(std::int32_t count);

    Types::TwipsRect ReadRect();
    Types::Matrix2D ReadMatrix();
    Types::ColorTransform ReadCxform();
    Types::ColorTransform ReadCxformWithAlpha();
    Types::Color32 ReadRgb();
    Types::Color32 ReadRgba();

    // SWF strings: UTF-8 from version 6, else Shift-JIS when it looks like it, else Windows-1252.
    static std::u16string DecodeString(const std::uint8_t* bytes, std::size_t length, int swfVersion);

    [[noreturn]] void ThrowReadOverrun(std::int64_t count) const;
    [[noreturn]] void ThrowBitOverrun() const;

private:
    // Aligns, checks n bytes and reads a little-endian number.
    template <typename T>
    T Load() {
        Align();
        if (static_cast<std::int64_t>(position_) + static_cast<std::int64_t>(sizeof(T)) > windowEnd_)
            ThrowReadOverrun(sizeof(T));
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(data_[position_ + i]) << (8 * i));
        position_ += static_cast<std::int32_t>(sizeof(T));
        return value;
    }
    std::uint32_t ReadUBitsSlow(std::int32_t width);
    // Aligns and finds the string end: returns the length, sets |terminated|.
    std::int32_t ScanString(bool& terminated);
    Types::ColorTransform ReadCxformChannels(int channels);

    Buffer owner_;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t bufferLength_ = 0;
    std::int32_t position_ = 0;
    std::int32_t bitIndex_ = 0;
    std::int32_t windowStart_ = 0;
    std::int32_t windowEnd_ = 0;
};

}  // namespace Veltrane::Parsing
