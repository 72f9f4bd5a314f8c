#pragma once

#include <charconv>
#include <string>

namespace Veltrane::DotNet {

// Up to 32 decimal digits d1.d2...dn x 10^exponent.
struct DecimalDigits {
    char digits[32] = {};
    int count = 0;
    int exponent = 0;
};

// Conversions of doubles and floats to text in the manner of std::to_chars:
// they write into [first, last) without a terminator and return the end of the
// text, or (last, value_too_large) when the range is too small (nothing is
// written then). Output never depends on the user's locale.
//
// Forms: std::chars_format{} is the plain shortest form, which picks fixed or
// scientific layout by length; scientific and fixed lay out the same shortest
// digits. Specials read "inf", "nan", "nan(ind)" (the sign-bit-set default NaN)
// and "nan(snan)", preceded by "-" when the sign bit is set.
std::to_chars_result FormatDoubleShortest(char* first, char* last, double value);
// Only scientific and fixed; any other form gives (first, invalid_argument).
std::to_chars_result FormatDouble(char* first, char* last, double value, std::chars_format form);
std::to_chars_result FormatFloatShortest(char* first, char* last, float value);
std::to_chars_result FormatFloat(char* first, char* last, float value, std::chars_format form);
// printf-style: fixed "%.*f", scientific "%.*e", hex "%.*a" without the "0x",
// anything else "%.*g"; a negative precision means 6.
std::to_chars_result FormatDoublePrecision(char* first, char* last, double value, std::chars_format form,
                                           int precision);

// The shortest-digits engines behind the functions above (form as above).
std::to_chars_result FormatDoubleCore(char* first, char* last, double value, std::chars_format form);
std::to_chars_result FormatFloatCore(char* first, char* last, float value, std::chars_format form);

// out = snprintf(format, precision, value) in the "C" locale; format is a
// "%.*" conversion of one double.
void PrintfC(std::string& out, const char* format, int precision, double value);
// out = "d[.ddd]e(+|-)XX" for the record (at least two exponent digits).
void ComposeScientific(std::string& out, const DecimalDigits& digits);
// True when the record, read back in the "C" locale, gives the value again.
bool RoundTripsDouble(const DecimalDigits& digits, double value);
bool RoundTripsFloat(const DecimalDigits& digits, float value);

}  // namespace Veltrane::DotNet
