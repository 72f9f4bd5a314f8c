// Reads a fuzz input as a stream of small numbers; past the end every read gives 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Veltrane::Testing {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool More() const { return position < size; }
    uint32_t Byte() { return position < size ? data[position++] : 0; }
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Byte() % n; }
    int32_t Int() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
        return static_cast<int32_t>(value);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

}  // namespace Veltrane::Testing
