#include "tests/support/SwfTestReader.h"

#include <stdexcept>

namespace Veltrane::Testing {

namespace {

class TestByteReader {
public:
    TestByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    void Need(size_t n) const {
        if (n > size_ - pos_) throw std::runtime_error("SWF data ends early");
    }
    uint8_t U8() {
        Need(1);
        return data_[pos_++];
    }
    uint16_t U16() {
        Need(2);
        const uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        Need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{data_[pos_ + i]} << (8 * i);
        pos_ += 4;
        return v;
    }
    uint32_t Bits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            if (bitPos_ == 0) {
                Need(1);
                current_ = data_[pos_++];
            }
            v = (v << 1) | ((current_ >> (7 - bitPos_)) & 1u);
            bitPos_ = (bitPos_ + 1) & 7;
        }
        return v;
    }
    int32_t SignedBits(int count) {
        const uint32_t v = Bits(count);
        if (count > 0 && count < 32 && (v & (1u << (count - 1)))) return static_cast<int32_t>(v | (~0u << count));
        return static_cast<int32_t>(v);
    }
    void Align() { bitPos_ = 0; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    const uint8_t* Here() const { return data_ + pos_; }
    void Skip(size_t n) {
        Need(n);
        pos_ += n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int bitPos_ = 0;
    uint8_t current_ = 0;
};

}  // namespace

std::vector<SwfTestTag> ReadTagsForTest(const uint8_t* data, size_t size) {
    TestByteReader r(data, size);
    std::vector<SwfTestTag> tags;
    while (r.Remaining() > 0) {
        const uint16_t header = r.U16();
        SwfTestTag tag;
        tag.code = static_cast<uint16_t>(header >> 6);
        tag.length = header & 0x3F;
        if (tag.length == 0x3F) {
            tag.length = r.U32();
            tag.longHeader = true;
        }
        r.Need(tag.length);
        tag.body.assign(r.Here(), r.Here() + tag.length);
        r.Skip(tag.length);
        const bool end = tag.code == 0;
        tags.push_back(std::move(tag));
        if (end) break;
    }
    return tags;
}

SwfTestFile ReadSwfForTest(const Bytes& file) {
    if (file.size() < 8) throw std::runtime_error("SWF data ends early");
    SwfTestFile out;
    out.signature.assign(file.begin(), file.begin() + 3);
    out.version = file[3];
    out.fileLength = static_cast<uint32_t>(file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t{file[7]} << 24));
    if (out.fileLength < 8 || out.fileLength > (64u << 20)) throw std::runtime_error("implausible SWF length");
    const size_t bodySize = out.fileLength - 8;
    Bytes body;
    if (out.signature == "FWS") {
        if (file.size() - 8 < bodySize) throw std::runtime_error("SWF data ends early");
        body.assign(file.begin() + 8, file.begin() + 8 + static_cast<std::ptrdiff_t>(bodySize));
    } else if (out.signature == "CWS") {
        body = ZlibDecompress(Bytes(file.begin() + 8, file.end()), bodySize);
    } else if (out.signature == "ZWS") {
        if (file.size() < 17) throw std::runtime_error("SWF data ends early");
        const uint32_t packed =
            static_cast<uint32_t>(file[8] | (file[9] << 8) | (file[10] << 16) | (uint32_t{file[11]} << 24));
        if (packed > file.size() - 17) throw std::runtime_error("SWF data ends early");
        body = LzmaDecompressSwf(Bytes(file.begin() + 12, file.begin() + 17), file.data() + 17, packed, bodySize);
    } else {
        throw std::runtime_error("not a SWF signature");
    }
    if (body.size() != bodySize) throw std::runtime_error("SWF body shorter than declared");

    TestByteReader r(body.data(), body.size());
    const int bits = static_cast<int>(r.Bits(5));
    out.stage.xMin = r.SignedBits(bits);
    out.stage.xMax = r.SignedBits(bits);
    out.stage.yMin = r.SignedBits(bits);
    out.stage.yMax = r.SignedBits(bits);
    r.Align();
    out.frameRate = r.U16();
    out.frameCount = r.U16();
    out.tags = ReadTagsForTest(r.Here(), r.Remaining());
    return out;
}

}  // namespace Veltrane::Testing
