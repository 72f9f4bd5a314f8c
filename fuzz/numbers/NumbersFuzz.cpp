// Reads arbitrary text with the general number parser and both script
// readers. The general parser must agree with the C library on plain
// decimals, a strict script read that succeeds must read the same in lenient
// mode, and a parsed finite value must come back from its shortest text.
//
// The first byte chooses how the rest becomes UTF-16: as bytes widened one to
// one, or as little-endian unit pairs.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Double.h"
#include "base/NumberFormat.h"
#include "base/ScriptNumber.h"

namespace {

uint64_t NumbersFuzzBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

[[noreturn]] void NumbersFuzzFail(const char* what, const std::u16string& text) {
    std::fprintf(stderr, "%s:", what);
    for (char16_t c : text) {
        std::fprintf(stderr, " %04X", static_cast<unsigned>(c));
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

bool IsPlainDecimal(const std::u16string& text) {
    if (text.empty()) {
        return false;
    }
    for (char16_t c : text) {
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-')) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::DotNet;
    if (size == 0 || size > (1u << 16)) {
        return 0;
    }
    std::u16string text;
    if ((data[0] & 1) == 0) {
        for (size_t i = 1; i < size; ++i) {
            text.push_back(static_cast<char16_t>(data[i]));
        }
    } else {
        for (size_t i = 1; i + 1 < size; i += 2) {
            text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        }
    }
    const int32_t length = static_cast<int32_t>(text.size());

    double value = 1.0;
    const bool parsed = Double::TryParse(text.data(), length, &value);
    if (!parsed && NumbersFuzzBits(value) != 0) {
        NumbersFuzzFail("failed parse left a value", text);
    }
    if (parsed && IsPlainDecimal(text)) {
        const std::string narrow(text.begin(), text.end());
        if (NumbersFuzzBits(std::strtod(narrow.c_str(), nullptr)) != NumbersFuzzBits(value)) {
            NumbersFuzzFail("differs from strtod", text);
        }
    }
    if (parsed && std::isfinite(value)) {
        char buffer[64];
        const auto written = FormatDoubleShortest(buffer, buffer + sizeof buffer, value);
        const std::u16string again(buffer, written.ptr);
        double back = 0;
        if (!Double::TryParse(again.data(), static_cast<int32_t>(again.size()), &back) ||
            NumbersFuzzBits(back) != NumbersFuzzBits(value)) {
            NumbersFuzzFail("shortest text does not read back", text);
        }
    }

    ParseAvm1Decimal(text.data(), length, true);
    ParseAvm1Decimal(text.data(), length, false);
    const int32_t firstNonSpace = SkipScriptSpace(text.data(), length, 0);
    for (int version : {10, 11}) {
        double strictValue = 0;
        double lenientValue = 0;
        const bool strictOk = ParseAvm2Decimal(text.data(), length, version, true, &strictValue);
        const bool lenientOk = ParseAvm2Decimal(text.data(), length, version, false, &lenientValue);
        if (strictOk && firstNonSpace < length &&
            (!lenientOk || NumbersFuzzBits(strictValue) != NumbersFuzzBits(lenientValue))) {
            NumbersFuzzFail("strict and lenient disagree", text);
        }
    }
    return 0;
}
