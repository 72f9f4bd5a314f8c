#include "input/InputRecorder.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace Veltrane::Input {

void PayloadWriter::WriteVarUInt(uint64_t value) {
    while (value >= 0x80) {
        WriteByte(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    WriteByte(static_cast<uint8_t>(value));
}

void PayloadWriter::WriteZigZag(int32_t value) {
    const int64_t wide = value;
    WriteVarUInt((static_cast<uint64_t>(wide) << 1) ^ static_cast<uint64_t>(wide >> 63));
}

void PayloadWriter::WriteFloat(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) WriteByte(static_cast<uint8_t>(bits >> (8 * i)));
}

void PayloadWriter::WriteBytes(const std::string& value) {
    WriteVarUInt(value.size());
    bytes += value;
}

void PayloadWriter::WriteUtf16(const std::u16string& value) {
    WriteVarUInt(value.size());
    for (char16_t unit : value) WriteVarUInt(unit);
}

uint8_t PayloadReader::ReadByte() {
    if (position_ >= size_) {
        truncated = true;
        return 0;
    }
    return static_cast<uint8_t>(data_[position_++]);
}

uint64_t PayloadReader::ReadVarUInt() {
    uint64_t value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (position_ >= size_) {
            truncated = true;
            return 0;
        }
        const auto byte = static_cast<uint8_t>(data_[position_++]);
        if (shift < 64) value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    return value;  // ten bytes at most
}

int32_t PayloadReader::ReadZigZag() {
    const uint64_t u = ReadVarUInt();
    return static_cast<int32_t>(static_cast<int64_t>((u >> 1) ^ (0 - (u & 1))));
}

float PayloadReader::ReadFloat() {
    if (size_ - position_ < 4) {
        position_ = size_;
        truncated = true;
        return 0.0f;
    }
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(static_cast<uint8_t>(data_[position_ + i])) << (8 * i);
    position_ += 4;
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::string PayloadReader::ReadBytes() {
    const uint64_t length = ReadVarUInt();
    if (truncated || length > size_ - position_) {
        position_ = size_;
        truncated = true;
        return {};
    }
    std::string out(data_ + position_, static_cast<size_t>(length));
    position_ += static_cast<size_t>(length);
    return out;
}

std::u16string PayloadReader::ReadUtf16() {
    const uint64_t count = ReadVarUInt();
    // Each unit takes at least one byte, so the remaining size bounds the allocation.
    if (truncated || count > size_ - position_) {
        position_ = size_;
        truncated = true;
        return {};
    }
    std::u16string out;
    out.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count && !truncated; ++i) out.push_back(static_cast<char16_t>(ReadVarUInt()));
    return out;
}

namespace {

struct OwnerIds {
    std::mutex lock;
    std::unordered_map<const void*, uint64_t> ids;
};

OwnerIds& Owners() {
    static OwnerIds owners;
    return owners;
}

}  // namespace

uint64_t OwnerRecordId(const void* owner) {
    OwnerIds& owners = Owners();
    std::lock_guard<std::mutex> guard(owners.lock);
    auto [it, added] = owners.ids.emplace(owner, owners.ids.size());
    (void)added;
    return it->second;
}

const void* OwnerTokenForRecordId(uint64_t id) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(id * 16 + 16));
}

}  // namespace Veltrane::Input
