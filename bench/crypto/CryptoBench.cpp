// AES block encryption and decryption against OpenSSL's EVP AES-128-ECB over
// 64 KB in one call. Ours does the block work through libcrypto too: the
// many-block call costs what EVP costs; the one-block calls (RTMFP's chaining)
// add libcrypto's per-call cost for every block, shown by the PerBlock cases.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "base/AesKeySchedule.h"

namespace {

constexpr size_t kBytes = 64 * 1024;
const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

std::vector<uint8_t> Input() {
    std::vector<uint8_t> data(kBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    return data;
}

void BM_AesEncryptOurs(benchmark::State& state) {
    using Veltrane::DotNet::AesKeySchedule;
    AesKeySchedule schedule;
    AesKeySchedule::Init(schedule, kKey, sizeof kKey);
    std::vector<uint8_t> data = Input();
    for (auto _ : state) {
        for (size_t i = 0; i < data.size(); i += 16)
            AesKeySchedule::EncryptBlock(schedule, data.data() + i, data.data() + i);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_AesEncryptBlocksOurs(benchmark::State& state) {
    using Veltrane::DotNet::AesKeySchedule;
    AesKeySchedule schedule;
    AesKeySchedule::Init(schedule, kKey, sizeof kKey);
    std::vector<uint8_t> data = Input();
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state) {
        AesKeySchedule::EncryptBlocks(schedule, data.data(), out.data(), kBytes / 16);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_AesDecryptBlocksOurs(benchmark::State& state) {
    using Veltrane::DotNet::AesKeySchedule;
    AesKeySchedule schedule;
    AesKeySchedule::Init(schedule, kKey, sizeof kKey);
    std::vector<uint8_t> data = Input();
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state) {
        AesKeySchedule::DecryptBlocks(schedule, data.data(), out.data(), kBytes / 16);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_AesDecryptOurs(benchmark::State& state) {
    using Veltrane::DotNet::AesKeySchedule;
    AesKeySchedule schedule;
    AesKeySchedule::Init(schedule, kKey, sizeof kKey);
    std::vector<uint8_t> data = Input();
    for (auto _ : state) {
        for (size_t i = 0; i < data.size(); i += 16)
            AesKeySchedule::DecryptBlock(schedule, data.data() + i, data.data() + i);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void RunOpenSsl(benchmark::State& state, bool encrypt) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr, kKey, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(context, 0);
    std::vector<uint8_t> data = Input();
    std::vector<uint8_t> out(kBytes + 16);
    for (auto _ : state) {
        int length = 0;
        EVP_CipherUpdate(context, out.data(), &length, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void BM_AesEncryptOpenSsl(benchmark::State& state) { RunOpenSsl(state, true); }
void BM_AesDecryptOpenSsl(benchmark::State& state) { RunOpenSsl(state, false); }

}  // namespace

BENCHMARK(BM_AesEncryptBlocksOurs)->Name("AesEncrypt64KB/ours");
BENCHMARK(BM_AesEncryptOpenSsl)->Name("AesEncrypt64KB/peer:OpenSSL EVP AES-128-ECB");
BENCHMARK(BM_AesDecryptBlocksOurs)->Name("AesDecrypt64KB/ours");
BENCHMARK(BM_AesDecryptOpenSsl)->Name("AesDecrypt64KB/peer:OpenSSL EVP AES-128-ECB");
BENCHMARK(BM_AesEncryptOurs)->Name("AesEncryptPerBlock64KB/ours");
BENCHMARK(BM_AesEncryptOpenSsl)->Name("AesEncryptPerBlock64KB/peer:OpenSSL EVP AES-128-ECB");
BENCHMARK(BM_AesDecryptOurs)->Name("AesDecryptPerBlock64KB/ours");
BENCHMARK(BM_AesDecryptOpenSsl)->Name("AesDecryptPerBlock64KB/peer:OpenSSL EVP AES-128-ECB");
