// UTF-8 <-> UTF-16 conversion of 1 MB texts, ours against glibc's iconv
// (UTF-8 <-> UTF-16LE). Both get the same well-formed input each round and
// produce a fresh output buffer.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/TextEncoding.h"

namespace {

using namespace Veltrane;

// Mostly ASCII with accented letters, some CJK and an occasional emoji, like
// the text of a localised game.
std::string MakeMixedText(std::size_t bytes) {
    std::string text;
    std::uint32_t state = 12345;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t r = (state >> 16) % 100;
        if (r < 80)
            text.push_back(static_cast<char>('a' + r % 26));
        else if (r < 90)
            TextEncoding::AppendUtf8CodePoint(text, 0xC0 + r);
        else if (r < 98)
            TextEncoding::AppendUtf8CodePoint(text, 0x4E00 + r * 37);
        else
            TextEncoding::AppendUtf8CodePoint(text, 0x1F600 + r);
    }
    return text;
}

std::string MakeAsciiText(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes; ++i) text.push_back(static_cast<char>(' ' + i % 95));
    return text;
}

// Converts with iconv into a buffer sized for the worst case, then shrinks it.
template <typename Out>
Out IconvConvert(iconv_t cd, const void* data, std::size_t bytes, std::size_t outCapacityBytes) {
    Out out;
    out.resize(outCapacityBytes / sizeof(typename Out::value_type));
    char* in = const_cast<char*>(static_cast<const char*>(data));
    std::size_t inLeft = bytes;
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = outCapacityBytes;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1))
        throw std::runtime_error("iconv failed");
    out.resize((outCapacityBytes - outLeft) / sizeof(typename Out::value_type));
    return out;
}

void Utf8ToUtf16Ours(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        std::u16string out = TextEncoding::Utf8ToUtf16(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf8ToUtf16Iconv(benchmark::State& state, const std::string& text) {
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        std::u16string out = IconvConvert<std::u16string>(cd, text.data(), text.size(), text.size() * 2);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void Utf16ToUtf8Ours(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state) {
        std::string out = TextEncoding::Utf16ToUtf8(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}

void Utf16ToUtf8Iconv(benchmark::State& state, const std::u16string& text) {
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    for (auto _ : state) {
        std::string out = IconvConvert<std::string>(cd, text.data(), text.size() * 2, text.size() * 3);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * 2));
}

const std::string& MixedUtf8() {
    static const std::string text = MakeMixedText(1 << 20);
    return text;
}
const std::string& AsciiUtf8() {
    static const std::string text = MakeAsciiText(1 << 20);
    return text;
}
const std::u16string& MixedUtf16() {
    static const std::u16string text = TextEncoding::Utf8ToUtf16(MixedUtf8());
    return text;
}
const std::u16string& AsciiUtf16() {
    static const std::u16string text = TextEncoding::Utf8ToUtf16(AsciiUtf8());
    return text;
}

void BM_Utf8ToUtf16MixedOurs(benchmark::State& s) { Utf8ToUtf16Ours(s, MixedUtf8()); }
void BM_Utf8ToUtf16MixedIconv(benchmark::State& s) { Utf8ToUtf16Iconv(s, MixedUtf8()); }
void BM_Utf8ToUtf16AsciiOurs(benchmark::State& s) { Utf8ToUtf16Ours(s, AsciiUtf8()); }
void BM_Utf8ToUtf16AsciiIconv(benchmark::State& s) { Utf8ToUtf16Iconv(s, AsciiUtf8()); }
void BM_Utf16ToUtf8MixedOurs(benchmark::State& s) { Utf16ToUtf8Ours(s, MixedUtf16()); }
void BM_Utf16ToUtf8MixedIconv(benchmark::State& s) { Utf16ToUtf8Iconv(s, MixedUtf16()); }
void BM_Utf16ToUtf8AsciiOurs(benchmark::State& s) { Utf16ToUtf8Ours(s, AsciiUtf16()); }
void BM_Utf16ToUtf8AsciiIconv(benchmark::State& s) { Utf16ToUtf8Iconv(s, AsciiUtf16()); }

}  // namespace

BENCHMARK(BM_Utf8ToUtf16MixedOurs)->Name("Utf8ToUtf16Mixed1MB/ours");
BENCHMARK(BM_Utf8ToUtf16MixedIconv)->Name("Utf8ToUtf16Mixed1MB/peer:glibc iconv");
BENCHMARK(BM_Utf8ToUtf16AsciiOurs)->Name("Utf8ToUtf16Ascii1MB/ours");
BENCHMARK(BM_Utf8ToUtf16AsciiIconv)->Name("Utf8ToUtf16Ascii1MB/peer:glibc iconv");
BENCHMARK(BM_Utf16ToUtf8MixedOurs)->Name("Utf16ToUtf8Mixed1MB/ours");
BENCHMARK(BM_Utf16ToUtf8MixedIconv)->Name("Utf16ToUtf8Mixed1MB/peer:glibc iconv");
BENCHMARK(BM_Utf16ToUtf8AsciiOurs)->Name("Utf16ToUtf8Ascii1MB/ours");
BENCHMARK(BM_Utf16ToUtf8AsciiIconv)->Name("Utf16ToUtf8Ascii1MB/peer:glibc iconv");
