#include "parsing/ZlibDeflate.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/Exception.h"
#include "parsing/DeflateTables.h"

namespace Veltrane::Parsing {

namespace DeflateDetail {

using DeflateTables::kDistanceBase;
using DeflateTables::kDistanceExtra;
using DeflateTables::kLengthBase;
using DeflateTables::kLengthExtra;
constexpr int kWindow = 32768;
constexpr int kMaxMatch = 258;
constexpr int kMaxCandidates = 128;

// Index of the largest base not above |value|.
template <std::size_t N>
int BaseIndex(const std::uint16_t (&bases)[N], int value) {
  int i = static_cast<int>(N) - 1;
  while (bases[i] > value) --i;
  return i;
}

// Equal leading bytes of |a| and |b|, at most |maxLength|; eight at a time.
inline int MatchLength(const std::uint8_t* a, const std::uint8_t* b, int maxLength) {
  int length = 0;
  while (length + 8 <= maxLength) {
    std::uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) return length + (__builtin_ctzll(x ^ y) >> 3);  // little-endian hosts
    length += 8;
  }
  while (length < maxLength && a[length] == b[length]) ++length;
  return length;
}

inline std::uint32_t ReverseBits(std::uint32_t code, int length) {
  std::uint32_t r = 0;
  for (int i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

}  // namespace DeflateDetail

class DeflateBitWriter {
 public:
  explicit DeflateBitWriter(std::size_t initialSize) : bytes_(std::max<std::size_t>(initialSize, 16)) {}

  void PutBits(std::uint32_t value, int count) {
    bitBuffer_ |= static_cast<std::uint64_t>(value) << bitCount_;
    bitCount_ += count;
    while (bitCount_ >= 8) {
      PutByte(static_cast<std::uint8_t>(bitBuffer_));
      bitBuffer_ >>= 8;
      bitCount_ -= 8;
    }
  }

  // Huffman codes go most significant bit first.
  void PutCode(std::uint32_t code, int length) { PutBits(DeflateDetail::ReverseBits(code, length), length); }

  void PutFixedSymbol(int symbol) {
    if (symbol < 144) PutCode(0x30 + symbol, 8);
    else if (symbol < 256) PutCode(0x190 + symbol - 144, 9);
    else if (symbol < 280) PutCode(symbol - 256, 7);
    else PutCode(0xC0 + symbol - 280, 8);
  }

  void Flush() {
    while (bitCount_ >= 8) {
      PutByte(static_cast<std::uint8_t>(bitBuffer_));
      bitBuffer_ >>= 8;
      bitCount_ -= 8;
    }
    if (bitCount_ > 0) {
      PutByte(static_cast<std::uint8_t>(bitBuffer_));
      bitBuffer_ = 0;
      bitCount_ = 0;
    }
  }

  std::vector<std::uint8_t> Take() {
    bytes_.resize(position_);
    bytes_.shrink_to_fit();
    return std::move(bytes_);
  }
  std::size_t Size() const { return position_; }

 private:
  void PutByte(std::uint8_t b) {
    if (position_ == bytes_.size()) bytes_.resize(bytes_.size() * 2);
    bytes_[position_++] = b;
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
};

namespace DeflateDetail {

std::vector<std::uint8_t> StoredBlocks(const std::uint8_t* input, std::int32_t offset, std::int32_t count) {
  const std::int64_t blocks = std::max<std::int64_t>(1, (static_cast<std::int64_t>(count) + 65534) / 65535);
  const std::int64_t size = count + blocks * 5;
  if (size > 0x7FFFFFFF) throw OverflowException();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  std::size_t w = 0;
  std::int64_t left = count;
  const std::uint8_t* p = input + offset;
  for (std::int64_t b = 0; b < blocks; ++b) {
    const std::uint32_t len = static_cast<std::uint32_t>(std::min<std::int64_t>(left, 65535));
    out[w++] = b == blocks - 1 ? 1 : 0;
    out[w++] = static_cast<std::uint8_t>(len);
    out[w++] = static_cast<std::uint8_t>(len >> 8);
    out[w++] = static_cast<std::uint8_t>(~len);
    out[w++] = static_cast<std::uint8_t>((~len) >> 8);
    if (len > 0) std::memcpy(out.data() + w, p, len);
    w += len;
    p += len;
    left -= len;
  }
  return out;
}

}  // namespace DeflateDetail

std::vector<std::uint8_t> ZlibDeflate::Deflate(const std::uint8_t* input, std::int32_t offset, std::int32_t count) {
  using namespace DeflateDetail;
  DeflateBitWriter writer(static_cast<std::size_t>(count) / 2 + 64);
  writer.PutBits(3, 3);  // final block, fixed codes
  if (count > 0) {
    auto head = std::make_unique<std::int32_t[]>(kWindow);
    auto chain = std::make_unique<std::int32_t[]>(kWindow);
    std::fill_n(head.get(), kWindow, -1);
    const std::uint8_t* const data = input;
    const std::int32_t end = offset + count;
    auto hashAt = [data](std::int32_t k) {
      return ((data[k] & 0x1F) << 10) ^ (data[k + 1] << 5) ^ data[k + 2];
    };
    auto insert = [&](std::int32_t k) {
      const int h = hashAt(k);
      chain[(k - offset) & (kWindow - 1)] = head[h];
      head[h] = k;
    };
    std::int32_t p = offset;
    while (p < end) {
      const std::int32_t r = end - p;
      int best = 0;
      std::int32_t bestDistance = 0;
      if (r >= 3) {
        const int maxLength = std::min(r, kMaxMatch);
        std::int32_t c = head[hashAt(p)];
        int examined = 0;
        while (c != -1 && p - c <= kWindow && examined < kMaxCandidates) {
          ++examined;
          if (data[c + best] == data[p + best]) {
            const int length = MatchLength(data + c, data + p, maxLength);
            if (length > best) {
              best = length;
              bestDistance = p - c;
              if (best >= maxLength) break;
            }
          }
          const std::int32_t next = chain[(c - offset) & (kWindow - 1)];
          if (next >= c) break;
          c = next;
        }
      }
      if (best >= 3) {
        const int li = BaseIndex(kLengthBase, best);
        writer.PutFixedSymbol(257 + li);
        if (kLengthExtra[li] > 0) writer.PutBits(static_cast<std::uint32_t>(best - kLengthBase[li]), kLengthExtra[li]);
        const int di = BaseIndex(kDistanceBase, bestDistance);
        writer.PutCode(static_cast<std::uint32_t>(di), 5);
        if (di >= 4) writer.PutBits(static_cast<std::uint32_t>(bestDistance - kDistanceBase[di]), kDistanceExtra[di]);
        for (std::int32_t k = p; k < p + best; ++k) {
          if (k <= end - 3) insert(k);
        }
        p += best;
      } else {
        writer.PutFixedSymbol(data[p]);
        if (r >= 3) insert(p);
        ++p;
      }
    }
  }
  writer.PutFixedSymbol(256);
  writer.Flush();
  const std::int64_t storedEstimate = static_cast<std::int64_t>(count) + (count / 65535) * 5 + 5;
  if (storedEstimate < static_cast<std::int64_t>(writer.Size())) return StoredBlocks(input, offset, count);
  return writer.Take();
}

std::vector<std::uint8_t> ZlibDeflate::DeflateVector(const std::vector<std::uint8_t>& input, std::int32_t offset,
                                                     std::int32_t count) {
  if (offset < 0 || count < 0 ||
      static_cast<std::int64_t>(offset) + count > static_cast<std::int64_t>(input.size()))
    throw ArgumentOutOfRangeException("Specified argument was out of the range of valid values.");
  return Deflate(input.data(), offset, count);
}

}  // namespace Veltrane::Parsing
