#include "tests/support/CodecTestData.h"

#include <lzma.h>
#include <zlib.h>

#include <random>

namespace Veltrane::CodecTestData {

const std::vector<NamedInput>& Inputs() {
    static const std::vector<NamedInput> inputs = [] {
        std::vector<NamedInput> v;
        v.push_back({"empty", {}});
        v.push_back({"one_byte", {0x41}});
        v.push_back({"two_bytes", {0x41, 0x42}});
        std::mt19937 rng(1234);
        Bytes random(100000);
        for (auto& b : random) b = static_cast<std::uint8_t>(rng());
        v.push_back({"incompressible", random});
        v.push_back({"repetitive", Bytes(300000, 0x5A)});
        Bytes pattern;
        for (int i = 0; i < 200000; ++i) pattern.push_back(static_cast<std::uint8_t>("abcabcabd"[i % 9]));
        v.push_back({"short_period", pattern});
        std::string words[] = {"stage ", "frame ", "sprite ", "shape ", "button ", "text\n", "movie ", "the "};
        Bytes text;
        while (text.size() < 300000) {
            const std::string& w = words[rng() % 8];
            text.insert(text.end(), w.begin(), w.end());
            if (rng() % 13 == 0) text.push_back(static_cast<std::uint8_t>('0' + rng() % 10));
        }
        v.push_back({"text", text});
        Bytes mixed;
        while (mixed.size() < 10u * 1000 * 1000) {
            switch (rng() % 4) {
            case 0:
                for (int i = 0; i < 4000; ++i) mixed.push_back(static_cast<std::uint8_t>(rng()));
                break;
            case 1: mixed.insert(mixed.end(), 3000 + rng() % 5000, static_cast<std::uint8_t>(rng())); break;
            case 2:
                for (int i = 0; i < 8000; ++i) mixed.push_back(text[(i + rng() % 7) % text.size()]);
                break;
            default: {
                const std::size_t from = mixed.empty() ? 0 : rng() % mixed.size();
                for (int i = 0; i < 6000 && !mixed.empty(); ++i) mixed.push_back(mixed[(from + i) % mixed.size()]);
            }
            }
        }
        v.push_back({"mixed_10mb", mixed});
        return v;
    }();
    return inputs;
}

Bytes ZlibRawDeflate(const Bytes& data, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes ZlibRawInflate(const Bytes& data, std::size_t expectedSize, bool& ok) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(expectedSize + 1);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    ok = rc == Z_STREAM_END;
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

Bytes LiblzmaAloneEncode(const Bytes& data, int preset) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, static_cast<std::uint32_t>(preset));
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options) != LZMA_OK) return {};
    Bytes out(data.size() + data.size() / 2 + 4096);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    while (lzma_code(&s, LZMA_FINISH) == LZMA_OK) {}
    out.resize(s.total_out);
    lzma_end(&s);
    return out;
}

Bytes LiblzmaAloneDecode(const Bytes& stream, bool& ok) {
    lzma_stream s = LZMA_STREAM_INIT;
    ok = false;
    if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) return {};
    Bytes out;
    std::uint8_t chunk[65536];
    s.next_in = stream.data();
    s.avail_in = stream.size();
    lzma_ret rc;
    do {
        s.next_out = chunk;
        s.avail_out = sizeof chunk;
        rc = lzma_code(&s, LZMA_FINISH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
    } while (rc == LZMA_OK);
    ok = rc == LZMA_STREAM_END;
    lzma_end(&s);
    return out;
}

}  // namespace Veltrane::CodecTestData
