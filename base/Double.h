#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace Veltrane::DotNet {

class BigInteger;

// Culture-free conversion of decimal text to the nearest double.
struct Double {
    // Significant digits kept when reading a number. A double, or a midpoint
    // between two doubles, has at most 767 significant digits, so digits past
    // this many only matter as "something non-zero was cut off".
    static constexpr int MaxSignificantDigits = 800;

    // True when the whole text, less surrounding white space, is a decimal
    // number ("1.5", ".5", "5.", "-1e-3") or one of the words NaN and
    // Infinity (any letter case, optional sign). Writes the nearest double
    // (ties to even) on success and +0.0 on failure; never throws.
    static bool TryParse(const char16_t* text, int32_t count, double* result);

    // Nearest double to digits x 10^exponent, ties to even; digits are
    // '0'-'9' without leading zeros (empty is zero).
    static double DigitsToDouble(std::string_view digits, int exponent);

    // Nearest double to value x 2^binaryExponent (value >= 0), ties to even;
    // sticky says a non-zero remainder was cut off below the value's last bit.
    static double RoundScaled(const BigInteger& value, int binaryExponent, bool sticky);

    // Lengths equal and the units equal after mapping ASCII 'a'-'z' to upper case.
    static bool EqualsAsciiIgnoreCase(const char16_t* text, int32_t length, const char* ascii, int32_t asciiLength);
};

// Collects the significant digits of a decimal number as it is read. Leading
// zeros are skipped; past Double::MaxSignificantDigits a digit is only counted
// and remembered when non-zero, so megabyte digit runs cost linear time and
// bounded memory while the value still rounds exactly.
class DecimalDigitBuffer {
public:
    void Push(unsigned digit) {
        if (digits_.empty() && digit == 0) {
            return;
        }
        if (digits_.size() < static_cast<size_t>(Double::MaxSignificantDigits)) {
            digits_.push_back(static_cast<char>('0' + digit));
        } else {
            ++dropped_;
            sticky_ = sticky_ || digit != 0;
        }
    }

    // Push for each unit of a run of ASCII digits.
    void PushRun(const char16_t* run, const char16_t* end) {
        if (digits_.empty()) {
            while (run != end && *run == u'0') {
                ++run;
            }
        }
        const size_t room = static_cast<size_t>(Double::MaxSignificantDigits) - digits_.size();
        const size_t take = std::min(room, static_cast<size_t>(end - run));
        for (size_t i = 0; i < take; ++i) {
            digits_.push_back(static_cast<char>(run[i]));
        }
        run += take;
        dropped_ += end - run;
        for (; run != end && !sticky_; ++run) {
            sticky_ = *run != u'0';
        }
    }

    bool Empty() const { return digits_.empty(); }

    // Ends the run and returns the kept digits; the value read is
    // digits x 10^(decimal exponent + the returned shift). A cut-off non-zero
    // tail is stood in for by one more digit '1', which keeps the value
    // strictly between the same two neighbours of the kept digits.
    int64_t Seal() {
        int64_t shift = dropped_;
        if (sticky_) {
            digits_.push_back('1');
            --shift;
            sticky_ = false;
        }
        dropped_ = 0;
        return shift;
    }

    const std::string& Digits() const { return digits_; }

private:
    std::string digits_;
    int64_t dropped_ = 0;
    bool sticky_ = false;
};

}  // namespace Veltrane::DotNet
