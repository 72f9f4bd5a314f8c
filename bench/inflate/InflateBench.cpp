// Our DEFLATE and LZMA decoders against zlib's inflate and liblzma, on a
// generated SWF body and a larger mixed corpus; our deflate against zlib level 1.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "parsing/LzmaDecoder.h"
#include "parsing/ZlibDeflate.h"
#include "parsing/ZlibInflate.h"
#include "tests/support/CodecTestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tag-like records: shape edges as bit fields, matrices, names, action bytes.
Bytes SwfBody() {
    std::mt19937 rng(42);
    Bytes b;
    const char* names[] = {"button_play", "mc_background", "txt_score", "sprite_hero", "_root.menu"};
    while (b.size() < 4u * 1000 * 1000) {
        const int kind = static_cast<int>(rng() % 5);
        b.push_back(static_cast<std::uint8_t>(kind * 37));
        b.push_back(static_cast<std::uint8_t>(rng() % 64));
        if (kind == 0) {  // shape records: small deltas
            for (int i = 0; i < 200; ++i) b.push_back(static_cast<std::uint8_t>((rng() % 24) | ((i & 3) << 6)));
        } else if (kind == 1) {  // placement with a matrix
            const std::uint8_t m[] = {0x86, 0x12, 0x40, 0x00, 0x23, 0x45, 0x67};
            b.insert(b.end(), m, m + 7);
            b.push_back(static_cast<std::uint8_t>(rng() % 8));
        } else if (kind == 2) {
            const std::string n = names[rng() % 5];
            b.insert(b.end(), n.begin(), n.end());
            b.push_back(0);
        } else if (kind == 3) {  // bitmap-ish noise
            for (int i = 0; i < 120; ++i) b.push_back(static_cast<std::uint8_t>(rng()));
        } else {  // actions: repeated opcodes
            for (int i = 0; i < 60; ++i) b.push_back(static_cast<std::uint8_t>("\x96\x04\x00\x08\x01\x1c\x4e"[i % 7]));
        }
    }
    return b;
}

Bytes MixedCorpus() {
    std::mt19937 rng(7);
    Bytes text;
    const char* words[] = {"frame ", "stage ", "the ", "movie ", "clip ", "sound\n", "of ", "vector "};
    while (text.size() < 200000) {
        const std::string w = words[rng() % 8];
        text.insert(text.end(), w.begin(), w.end());
    }
    Bytes b;
    while (b.size() < 16u * 1000 * 1000) {
        switch (rng() % 4) {
        case 0:
            for (int i = 0; i < 3000; ++i) b.push_back(static_cast<std::uint8_t>(rng()));
            break;
        case 1: b.insert(b.end(), 2000 + rng() % 4000, static_cast<std::uint8_t>(rng())); break;
        case 2: {
            const std::size_t at = rng() % (text.size() - 20000);
            b.insert(b.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(at) + 20000);
            break;
        }
        default:  // 8-bit image rows with gradients
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 256; ++x) b.push_back(static_cast<std::uint8_t>(x + y * 3 + (rng() % 3)));
        }
    }
    return b;
}

const Bytes& Data(int which) {
    static const Bytes body = SwfBody();
    static const Bytes mixed = MixedCorpus();
    return which == 0 ? body : mixed;
}

const Bytes& Deflated(int which) {
    static const Bytes body = Veltrane::CodecTestData::ZlibRawDeflate(Data(0), 9, Z_DEFAULT_STRATEGY);
    static const Bytes mixed = Veltrane::CodecTestData::ZlibRawDeflate(Data(1), 6, Z_DEFAULT_STRATEGY);
    return which == 0 ? body : mixed;
}

const Bytes& Lzma(int which) {
    static const Bytes body = Veltrane::CodecTestData::LiblzmaAloneEncode(Data(0), 6);
    static const Bytes mixed = Veltrane::CodecTestData::LiblzmaAloneEncode(Data(1), 6);
    return which == 0 ? body : mixed;
}

void InflateOurs(benchmark::State& state, int which) {
    const Bytes& packed = Deflated(which);
    const std::int32_t size = static_cast<std::int32_t>(Data(which).size());
    for (auto _ : state) {
        Veltrane::Parsing::InflateResult result;
        Bytes out = Veltrane::Parsing::ZlibInflate::Inflate(packed.data(), 0, static_cast<std::int32_t>(packed.size()),
                                                            size, size, result);
        if (result != Veltrane::Parsing::InflateResult::Ok || out.size() != Data(which).size())
            state.SkipWithError("bad");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void InflateZlib(benchmark::State& state, int which) {
    const Bytes& packed = Deflated(which);
    const std::size_t size = Data(which).size();
    for (auto _ : state) {
        Bytes out(size);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(packed.data());
        z.avail_in = static_cast<uInt>(packed.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("bad");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void LzmaOurs(benchmark::State& state, int which) {
    const Bytes& stream = Lzma(which);
    const std::int32_t size = static_cast<std::int32_t>(Data(which).size());
    for (auto _ : state) {
        Bytes out = Veltrane::Parsing::LzmaDecoder::Decode(stream.data(), 5, stream.data(),
                                                           static_cast<std::int32_t>(stream.size()), 13,
                                                           static_cast<std::int32_t>(stream.size()) - 13, size);
        if (out.size() != Data(which).size()) state.SkipWithError("bad");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void LzmaLiblzma(benchmark::State& state, int which) {
    const Bytes& stream = Lzma(which);
    const std::size_t size = Data(which).size();
    for (auto _ : state) {
        Bytes out(size);
        lzma_stream s = LZMA_STREAM_INIT;
        if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) state.SkipWithError("init");
        s.next_in = stream.data();
        s.avail_in = stream.size();
        s.next_out = out.data();
        s.avail_out = out.size();
        lzma_ret rc;
        do rc = lzma_code(&s, LZMA_FINISH);
        while (rc == LZMA_OK && s.avail_out > 0);
        if (s.total_out != size) state.SkipWithError("bad");
        lzma_end(&s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void DeflateOurs(benchmark::State& state) {
    const Bytes& data = Data(1);
    std::size_t packed = 0;
    for (auto _ : state) {
        Bytes out = Veltrane::Parsing::ZlibDeflate::DeflateVector(data, 0, static_cast<std::int32_t>(data.size()));
        packed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(data.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

void DeflateZlib(benchmark::State& state) {
    const Bytes& data = Data(1);
    std::size_t packed = 0;
    for (auto _ : state) {
        Bytes out = Veltrane::CodecTestData::ZlibRawDeflate(data, 1, Z_DEFAULT_STRATEGY);
        packed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(data.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

}  // namespace

BENCHMARK_CAPTURE(InflateOurs, body, 0)->Name("InflateSwfBody/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateZlib, body, 0)->Name("InflateSwfBody/peer:zlib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateOurs, mixed, 1)->Name("InflateMixed16MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InflateZlib, mixed, 1)->Name("InflateMixed16MB/peer:zlib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LzmaOurs, body, 0)->Name("LzmaDecodeSwfBody/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LzmaLiblzma, body, 0)->Name("LzmaDecodeSwfBody/peer:liblzma")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LzmaOurs, mixed, 1)->Name("LzmaDecodeMixed16MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LzmaLiblzma, mixed, 1)->Name("LzmaDecodeMixed16MB/peer:liblzma")->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateOurs)->Name("DeflateMixed16MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateZlib)->Name("DeflateMixed16MB/peer:zlib")->Unit(benchmark::kMillisecond);
