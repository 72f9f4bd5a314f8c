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

const char* NaNText(bool quiet, bool zeroPayload, bool negative) {
    if (!quiet) {
        return "nan(snan)";
    }
    return negative && zeroPayload ? "nan(ind)" : "nan";
}

struct DoubleLimits {
    using Value = double;
    static constexpr double IntegerLimit = 9007199254740992.0;  // 2^53
};

struct FloatLimits {
    using Value = float;
    static constexpr double IntegerLimit = 16777216.0;  // 2^24
};

// DecimalDigits with room past the digits, so that runs of them are copied in
// fixed 32-byte moves (inline) instead of library calls of variable length.
struct PaddedDigits {
    char digits[64];
    int count = 0;
    int exponent = 0;
};

// Shortest digits that read back to a (a > 0, finite). std::to_chars gives the
// shortest correctly rounded digits, nearest to a among the shortest: the same
// record as the least printf precision whose text reads back to a, since only
// a power of two (narrower below than above) could favour a farther neighbour,
// and none does within the range of the type (checked for every one by the
// tests against the former printf search).
template <typename Limits>
PaddedDigits ShortestDigits(typename Limits::Value a) {
    PaddedDigits best;
    const double wide = static_cast<double>(a);
    // (floor is a library call on the base instruction set; the conversion
    // is exact below the limit.)
    if (wide < Limits::IntegerLimit && static_cast<double>(static_cast<uint64_t>(wide)) == wide) {
        uint64_t v = static_cast<uint64_t>(wide);
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        (void)ec;
        int length = static_cast<int>(end - buffer);
        best.exponent = length - 1;
        while (length > 1 && buffer[length - 1] == '0') {
            --length;
        }
        std::memcpy(best.digits, buffer, sizeof buffer);
        best.count = length;
        return best;
    }
    // "d[.ddd]e(+|-)x": the digits are moved whole, the exponent read back
    // from the end. (The buffer leaves room for the fixed-size move.)
    char buffer[64];
    const char* end = std::to_chars(buffer, buffer + 32, a, std::chars_format::scientific).ptr;
    const char* e = end - 3;
    while (*e != 'e') {
        --e;
    }
    int exponent = 0;
    for (const char* q = e + 2; q < end; ++q) {
        exponent = exponent * 10 + (*q - '0');
    }
    best.exponent = e[1] == '-' ? -exponent : exponent;
    best.digits[0] = buffer[0];
    std::memcpy(best.digits + 1, buffer + 2, 32);
    best.count = e - buffer > 1 ? static_cast<int>(e - buffer) - 1 : 1;
    return best;
}

// The text of a format call, built on the stack: the longest is a fixed
// subnormal ("0." then 323 zeros and 17 digits) or the exact digits of the
// largest double (309).
class TextBuffer {
public:
    void Push(char c) { text_[length_++] = c; }
    void Append(const char* s, size_t n) {
        std::memcpy(text_ + length_, s, n);
        length_ += n;
    }
    // n <= 32 characters from a run readable for 32.
    void AppendDigits(const char* s, size_t n) {
        std::memcpy(text_ + length_, s, 32);
        length_ += n;
    }
    void Append(const char* s) { Append(s, std::strlen(s)); }
    void AppendZeros(size_t n) {
        if (n <= 32) {
            std::memset(text_ + length_, '0', 32);
        } else {
            std::memset(text_ + length_, '0', n);
        }
        length_ += n;
    }
    char* End() { return text_ + length_; }
    char* Limit() { return text_ + sizeof text_; }
    void Grow(char* end) { length_ = static_cast<size_t>(end - text_); }

    std::to_chars_result Fit(char* first, char* last) const {
        if (length_ > static_cast<size_t>(last - first)) {
            return {last, std::errc::value_too_large};
        }
        // Short texts in two overlapping fixed-size moves, inline.
        const size_t n = length_;
        if (n >= 16 && n <= 32) {
            std::memcpy(first, text_, 16);
            std::memcpy(first + n - 16, text_ + n - 16, 16);
        } else if (n >= 8 && n < 16) {
            std::memcpy(first, text_, 8);
            std::memcpy(first + n - 8, text_ + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(first, text_, 4);
            std::memcpy(first + n - 4, text_ + n - 4, 4);
        } else if (n < 4) {
            for (size_t i = 0; i < n; ++i) {
                first[i] = text_[i];
            }
        } else {
            std::memcpy(first, text_, n);
        }
        return {first + n, std::errc{}};
    }

private:
    // 343 at most, and room for a 32-byte move past the end.
    char text_[400];
    size_t length_ = 0;
};

void AppendScientific(TextBuffer& text, const PaddedDigits& d) {
    text.Push(d.digits[0]);
    if (d.count > 1) {
        text.Push('.');
        text.AppendDigits(d.digits + 1, static_cast<size_t>(d.count - 1));
    }
    text.Push('e');
    text.Push(d.exponent < 0 ? '-' : '+');
    const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
    if (magnitude <= 9) {
        text.Push('0');
    }
    text.Grow(std::to_chars(text.End(), text.Limit(), magnitude).ptr);
}

// integerLimit: below it every integer's shortest digits are its exact value.
void AppendFixed(TextBuffer& text, const PaddedDigits& d, double a, double integerLimit) {
    const int n = d.count;
    const int x = d.exponent;
    const int h = x - n + 1;
    if (h == 0) {
        text.AppendDigits(d.digits, static_cast<size_t>(n));
    } else if (h > 0 && a < integerLimit) {
        // An integer below 2^53 (2^24 for floats): its digits are its value.
        text.AppendDigits(d.digits, static_cast<size_t>(n));
        text.AppendZeros(static_cast<size_t>(h));
    } else if (h > 0) {
        // The exact value of the binary number, not the shortest digits
        // padded: with a precision, to_chars writes what "%.0f" does.
        text.Grow(std::to_chars(text.End(), text.Limit(), a, std::chars_format::fixed, 0).ptr);
    } else if (x < 0) {
        text.Append("0.");
        text.AppendZeros(static_cast<size_t>(-x - 1));
        text.AppendDigits(d.digits, static_cast<size_t>(n));
    } else {
        text.AppendDigits(d.digits, static_cast<size_t>(x + 1));
        text.Push('.');
        text.AppendDigits(d.digits + x + 1, static_cast<size_t>(n - x - 1));
    }
}

template <typename Limits>
std::to_chars_result FormatCore(char* first, char* last, typename Limits::Value value, std::chars_format form,
                                bool quietNaN, bool zeroPayload) {
    TextBuffer text;
    const bool negative = std::signbit(value);
    if (negative) {
        text.Push('-');
    }
    if (std::isinf(value)) {
        text.Append("inf");
        return text.Fit(first, last);
    }
    if (std::isnan(value)) {
        text.Append(NaNText(quietNaN, zeroPayload, negative));
        return text.Fit(first, last);
    }
    const typename Limits::Value a = std::fabs(value);
    if (a == 0) {
        text.Append(form == std::chars_format::scientific ? "0e+00" : "0");
        return text.Fit(first, last);
    }
    const PaddedDigits d = ShortestDigits<Limits>(a);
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
        AppendScientific(text, d);
    } else {
        AppendFixed(text, d, static_cast<double>(a), Limits::IntegerLimit);
    }
    return text.Fit(first, last);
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
            text += NaNText(quiet, zeroPayload, negative);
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
