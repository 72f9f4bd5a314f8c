#include "base/NumberFormat.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace Veltrane::DotNet {

namespace NumberFormatDetail {

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for its lifetime.
class ScopedCLocale {
public:
    ScopedCLocale() : previous_(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(previous_); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

std::to_chars_result FitText(char* first, char* last, const std::string& text) {
    if (text.size() > static_cast<size_t>(last - first)) {
        return {last, std::errc::value_too_large};
    }
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc{}};
}

void AppendNaNText(std::string& text, bool quiet, bool zeroPayload, bool negative) {
    if (!quiet) {
        text += "nan(snan)";
    } else if (negative && zeroPayload) {
        text += "nan(ind)";
    } else {
        text += "nan";
    }
}

// Digits of a "%.*e" text: '0'-'9' in order up to 'e' (at most 32), then the
// exponent after it.
void ReadPrintedDigits(const std::string& text, DecimalDigits& out) {
    out.count = 0;
    out.exponent = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] >= '0' && text[i] <= '9' && out.count < 32) {
            out.digits[out.count++] = text[i];
        }
    }
    if (i < text.size()) {
        out.exponent = std::atoi(text.c_str() + i + 1);
    }
}

bool NudgeUp(DecimalDigits& r) {
    for (int i = r.count - 1; i >= 0; --i) {
        if (r.digits[i] == '9') {
            r.digits[i] = '0';
        } else {
            ++r.digits[i];
            return true;
        }
    }
    return false;
}

bool NudgeDown(DecimalDigits& r) {
    for (int i = r.count - 1; i >= 0; --i) {
        if (r.digits[i] == '0') {
            r.digits[i] = '9';
        } else {
            --r.digits[i];
            break;
        }
    }
    return r.count > 0 && r.digits[0] != '0';
}

struct DoubleLimits {
    using Value = double;
    static constexpr double IntegerLimit = 9007199254740992.0;  // 2^53
    static constexpr int FirstPrecision = 16;
    static constexpr int MaxDigits = 17;
    static constexpr double SmallestNormal = 2.2250738585072014e-308;
    static constexpr int NudgeSum = 28;
    static bool RoundTrips(const DecimalDigits& d, double v) { return RoundTripsDouble(d, v); }
};

struct FloatLimits {
    using Value = float;
    static constexpr double IntegerLimit = 16777216.0;  // 2^24
    static constexpr int FirstPrecision = 8;
    static constexpr int MaxDigits = 9;
    static constexpr float SmallestNormal = 1.1754944e-38f;
    static constexpr int NudgeSum = 12;
    static bool RoundTrips(const DecimalDigits& d, float v) { return RoundTripsFloat(d, v); }
};

// Shortest digits that read back to a (a > 0, finite): printf's correctly
// rounded digits at a binary-searched precision, with one-digit nudges where
// printf's rounding misses the shortest text (subnormals, 16-17 digits).
template <typename Limits>
DecimalDigits ShortestDigits(typename Limits::Value a) {
    DecimalDigits best;
    const double wide = static_cast<double>(a);
    if (wide < Limits::IntegerLimit && wide == std::floor(wide)) {
        uint64_t v = static_cast<uint64_t>(wide);
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        (void)ec;
        int length = static_cast<int>(end - buffer);
        best.exponent = length - 1;
        while (length > 1 && buffer[length - 1] == '0') {
            --length;
        }
        std::memcpy(best.digits, buffer, static_cast<size_t>(length));
        best.count = length;
        return best;
    }
    std::string text;
    PrintfC(text, "%.*e", Limits::FirstPrecision, wide);
    ReadPrintedDigits(text, best);
    int lo = 1;
    int hi = Limits::MaxDigits;
    for (;;) {
        const int mid = (lo + hi) / 2;
        PrintfC(text, "%.*e", mid - 1, wide);
        DecimalDigits r;
        ReadPrintedDigits(text, r);
        bool ok = Limits::RoundTrips(r, a);
        if (!ok && (a < Limits::SmallestNormal || lo + hi >= Limits::NudgeSum)) {
            DecimalDigits up = r;
            if (NudgeUp(up) && Limits::RoundTrips(up, a)) {
                r = up;
                ok = true;
            } else {
                DecimalDigits down = r;
                if (NudgeDown(down) && Limits::RoundTrips(down, a)) {
                    r = down;
                    ok = true;
                }
            }
        }
        if (ok) {
            best = r;
            hi = mid;
            if (lo >= mid) {
                break;
            }
        } else {
            lo = mid + 1;
            if (lo >= hi) {
                break;
            }
        }
    }
    return best;
}

void AppendFixed(std::string& text, const DecimalDigits& d, double a) {
    const int n = d.count;
    const int x = d.exponent;
    const int h = x - n + 1;
    if (h == 0) {
        text.append(d.digits, static_cast<size_t>(n));
    } else if (h > 0) {
        // The exact value of the binary number, not the shortest digits padded.
        std::string printed;
        PrintfC(printed, "%.*f", 0, a);
        text += printed;
    } else if (x < 0) {
        text += "0.";
        text.append(static_cast<size_t>(-x - 1), '0');
        text.append(d.digits, static_cast<size_t>(n));
    } else {
        text.append(d.digits, static_cast<size_t>(x + 1));
        text.push_back('.');
        text.append(d.digits + x + 1, static_cast<size_t>(n - x - 1));
    }
}

template <typename Limits>
std::to_chars_result FormatCore(char* first, char* last, typename Limits::Value value, std::chars_format form,
                                bool quietNaN, bool zeroPayload) {
    std::string text;
    const bool negative = std::signbit(value);
    if (negative) {
        text.push_back('-');
    }
    if (std::isinf(value)) {
        text += "inf";
        return FitText(first, last, text);
    }
    if (std::isnan(value)) {
        AppendNaNText(text, quietNaN, zeroPayload, negative);
        return FitText(first, last, text);
    }
    const typename Limits::Value a = std::fabs(value);
    if (a == 0) {
        text += form == std::chars_format::scientific ? "0e+00" : "0";
        return FitText(first, last, text);
    }
    const DecimalDigits d = ShortestDigits<Limits>(a);
    const int n = d.count;
    const int h = d.exponent - n + 1;
    bool scientific;
    if (form == std::chars_format::scientific) {
        scientific = true;
    } else if (form == std::chars_format::fixed) {
        scientific = false;
    } else if (n == 1) {
        scientific = h < -3 || h > 4;
    } else {
        scientific = h < -n - 3 || h > 5;
    }
    if (scientific) {
        std::string sci;
        ComposeScientific(sci, d);
        text += sci;
    } else {
        AppendFixed(text, d, static_cast<double>(a));
    }
    return FitText(first, last, text);
}

void DoubleNaNKind(double value, bool& quiet, bool& zeroPayload) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    quiet = (bits & 0x0008000000000000ull) != 0;
    zeroPayload = (bits & 0x0007FFFFFFFFFFFFull) == 0;
}

void FloatNaNKind(float value, bool& quiet, bool& zeroPayload) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    quiet = (bits & 0x00400000u) != 0;
    zeroPayload = (bits & 0x003FFFFFu) == 0;
}

}  // namespace NumberFormatDetail

void PrintfC(std::string& out, const char* format, int precision, double value) {
    using namespace NumberFormatDetail;
    ScopedCLocale cLocale;
    char buffer[128];
    const int length = std::snprintf(buffer, sizeof buffer, format, precision, value);
    if (length < 0) {
        out.clear();
        return;
    }
    if (length < static_cast<int>(sizeof buffer)) {
        out.assign(buffer, static_cast<size_t>(length));
        return;
    }
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::snprintf(large.data(), large.size(), format, precision, value);
    out.assign(large.data(), static_cast<size_t>(length));
}

void ComposeScientific(std::string& out, const DecimalDigits& digits) {
    out.clear();
    out.push_back(digits.digits[0]);
    if (digits.count > 1) {
        out.push_back('.');
        out.append(digits.digits + 1, static_cast<size_t>(digits.count - 1));
    }
    out.push_back('e');
    out.push_back(digits.exponent < 0 ? '-' : '+');
    const int magnitude = digits.exponent < 0 ? -digits.exponent : digits.exponent;
    if (magnitude <= 9) {
        out.push_back('0');
    }
    out += std::to_string(magnitude);
}

bool RoundTripsDouble(const DecimalDigits& digits, double value) {
    using namespace NumberFormatDetail;
    std::string text;
    ComposeScientific(text, digits);
    return strtod_l(text.c_str(), nullptr, CLocale()) == value;
}

bool RoundTripsFloat(const DecimalDigits& digits, float value) {
    using namespace NumberFormatDetail;
    std::string text;
    ComposeScientific(text, digits);
    return strtof_l(text.c_str(), nullptr, CLocale()) == value;
}

std::to_chars_result FormatDoubleCore(char* first, char* last, double value, std::chars_format form) {
    using namespace NumberFormatDetail;
    bool quiet = false;
    bool zeroPayload = false;
    DoubleNaNKind(value, quiet, zeroPayload);
    return FormatCore<DoubleLimits>(first, last, value, form, quiet, zeroPayload);
}

std::to_chars_result FormatFloatCore(char* first, char* last, float value, std::chars_format form) {
    using namespace NumberFormatDetail;
    bool quiet = false;
    bool zeroPayload = false;
    FloatNaNKind(value, quiet, zeroPayload);
    return FormatCore<FloatLimits>(first, last, value, form, quiet, zeroPayload);
}

std::to_chars_result FormatDoubleShortest(char* first, char* last, double value) {
    return FormatDoubleCore(first, last, value, std::chars_format{});
}

std::to_chars_result FormatDouble(char* first, char* last, double value, std::chars_format form) {
    using namespace NumberFormatDetail;
    if (form != std::chars_format::scientific && form != std::chars_format::fixed) {
        return {first, std::errc::invalid_argument};
    }
    return FormatDoubleCore(first, last, value, form);
}

std::to_chars_result FormatFloatShortest(char* first, char* last, float value) {
    return FormatFloatCore(first, last, value, std::chars_format{});
}

std::to_chars_result FormatFloat(char* first, char* last, float value, std::chars_format form) {
    using namespace NumberFormatDetail;
    if (form != std::chars_format::scientific && form != std::chars_format::fixed) {
        return {first, std::errc::invalid_argument};
    }
    return FormatFloatCore(first, last, value, form);
}

std::to_chars_result FormatDoublePrecision(char* first, char* last, double value, std::chars_format form,
                                           int precision) {
    using namespace NumberFormatDetail;
    std::string text;
    if (!std::isfinite(value)) {
        const bool negative = std::signbit(value);
        if (negative) {
            text.push_back('-');
        }
        if (std::isinf(value)) {
            text += "inf";
        } else {
            bool quiet = false;
            bool zeroPayload = false;
            DoubleNaNKind(value, quiet, zeroPayload);
            AppendNaNText(text, quiet, zeroPayload, negative);
        }
        return FitText(first, last, text);
    }
    const char* format = "%.*g";
    if (form == std::chars_format::fixed) {
        format = "%.*f";
    } else if (form == std::chars_format::scientific) {
        format = "%.*e";
    } else if (form == std::chars_format::hex) {
        format = "%.*a";
    }
    PrintfC(text, format, precision < 0 ? 6 : precision, value);
    if (form == std::chars_format::hex) {
        const size_t prefix = text.find("0x");
        if (prefix != std::string::npos) {
            text.erase(prefix, 2);
        }
    }
    return FitText(first, last, text);
}

}  // namespace Veltrane::DotNet
