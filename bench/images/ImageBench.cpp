// Our PNG and JPEG decoders against libpng and libjpeg-turbo on real-world
// sizes (both produce 8-bit RGBA), and the time of perlinNoise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "display/SwfBitmapSurface.h"
#include "media/JpegDecoder.h"
#include "media/PngDecoder.h"
#include "tests/support/ImageTestCodecs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace Oracle = Veltrane::ImageTestCodecs;

// A photo-like picture: gradients, texture and a few hard edges.
Bytes Picture(int w, int h, bool alpha) {
    Bytes rgba = Oracle::GradientRgba(w, h, alpha, 11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (((x / 97) + (y / 61)) % 5 == 0) rgba[(std::size_t(y) * w + x) * 4 + 1] ^= 0x55;
    return rgba;
}

const Bytes& PngFile(int size, int colourType) {
    static std::map<std::pair<int, int>, Bytes> files;
    Bytes& file = files[{size, colourType}];
    if (file.empty()) {
        Oracle::PngSpec spec;
        spec.width = spec.height = size;
        spec.colourType = colourType;
        const Bytes rgba = Picture(size, size, colourType == 6);
        if (colourType == 3) {
            for (int i = 0; i < 256; ++i)
                spec.palette.insert(spec.palette.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
            for (std::size_t i = 0; i < rgba.size(); i += 4)
                spec.samples.push_back(std::uint8_t((rgba[i] + rgba[i + 1]) / 2));
        } else {
            const int channels = colourType == 6 ? 4 : 3;
            for (std::size_t i = 0; i < rgba.size(); i += 4)
                spec.samples.insert(spec.samples.end(), rgba.begin() + std::ptrdiff_t(i),
                                    rgba.begin() + std::ptrdiff_t(i + channels));
        }
        file = Oracle::EncodePng(spec);
    }
    return file;
}

const Bytes& JpegFile(int size, bool progressive) {
    static std::map<std::pair<int, bool>, Bytes> files;
    Bytes& file = files[{size, progressive}];
    if (file.empty()) {
        Oracle::JpegSpec spec;
        spec.width = spec.height = size;
        spec.quality = 85;
        spec.progressive = progressive;
        file = Oracle::EncodeJpeg(spec, Picture(size, size, false));
    }
    return file;
}

void PngOurs(benchmark::State& state) {
    const Bytes& file = PngFile(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        std::int32_t w = 0, h = 0;
        std::vector<std::uint32_t> pixels;
        Veltrane::Media::PngDecoder::DecodeBytes(file, w, h, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void PngLibpng(benchmark::State& state) {
    const Bytes& file = PngFile(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        int w = 0, h = 0;
        Bytes rgba;
        Oracle::DecodePng(file, w, h, rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
}

void JpegOurs(benchmark::State& state) {
    const Bytes& file = JpegFile(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        Veltrane::Media::JpegImage image;
        std::string error;
        Veltrane::Media::JpegDecoder::Decode(file.data(), std::int32_t(file.size()), image, error);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

void JpegLibjpeg(benchmark::State& state) {
    const Bytes& file = JpegFile(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        int w = 0, h = 0;
        Bytes rgba;
        Oracle::DecodeJpeg(file, w, h, rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
}

void Perlin(benchmark::State& state) {
    for (auto _ : state) {
        auto pixels = Veltrane::Display::SwfBitmapSurface::PerlinNoiseArgb(512, 512, true, 64, 64, 8, 7, false,
                                                                           state.range(0) != 0, 15, false, {});
        benchmark::DoNotOptimize(pixels.data());
    }
}

void RegisterAll() {
    static const std::pair<int, const char*> kTypes[] = {{2, "RGB"}, {6, "RGBA"}, {3, "Palette"}};
    for (int size : {256, 1024, 2048}) {
        for (const auto& [type, name] : kTypes) {
            const std::string base = "PngDecode" + std::string(name) + std::to_string(size);
            benchmark::RegisterBenchmark((base + "/ours").c_str(), PngOurs)
                ->Args({size, type})
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "/peer:libpng").c_str(), PngLibpng)
                ->Args({size, type})
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (int size : {512, 2048, 4096}) {
        for (int progressive : {0, 1}) {
            const std::string base =
                std::string(progressive ? "JpegDecodeProgressive" : "JpegDecodeBaseline") + std::to_string(size);
            benchmark::RegisterBenchmark((base + "/ours").c_str(), JpegOurs)
                ->Args({size, progressive})
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((base + "/peer:libjpeg-turbo").c_str(), JpegLibjpeg)
                ->Args({size, progressive})
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("PerlinNoise512x512x8Turbulence/ours", Perlin)->Arg(0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PerlinNoise512x512x8Fractal/ours", Perlin)->Arg(1)->Unit(benchmark::kMillisecond);
}

const int registered = (RegisterAll(), 0);

}  // namespace
