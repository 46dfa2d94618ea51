#include "common/fixed_point.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

constexpr int maxDecimals = 10;

// 128-bit products keep the rounding exact; __extension__ marks the type as
// the compiler's own so that pedantic builds accept it.
__extension__ typedef unsigned __int128 Wide;

/// 10^0 to 10^maxDecimals, every one exact.
constexpr auto powersOfTen = [] {
    std::array<std::uint64_t, maxDecimals + 1> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

/// Rounds |value| * 10^decimals to an integer, halves away from zero, exactly.
/// Only for |value| < 2^53 and decimals <= maxDecimals, where the product of
/// the 53-bit mantissa and 10^decimals fits in 128 bits.
std::uint64_t roundScaledExact(double magnitude, int decimals) {
    // magnitude = mantissa / 2^shift, read from the bits (magnitude >= 0).
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biasedExponent = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // a subnormal number
    if (biasedExponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biasedExponent;
    }
    const Wide scaled = static_cast<Wide>(mantissa) * powersOfTen[static_cast<std::size_t>(decimals)];
    if (shift <= 0) return static_cast<std::uint64_t>(scaled << -shift);
    if (shift >= 127) return 0;  // far below half a unit of the last decimal
    const Wide whole = scaled >> shift;
    const Wide rest = scaled - (whole << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    return static_cast<std::uint64_t>(whole + (rest >= half ? 1 : 0));
}

/// Writes the digits of `units` (the value in units of 10^-decimals) with the
/// point in place, backwards from `end`; answers where the text begins.
char* writeScaled(char* end, std::uint64_t units, int decimals) {
    char* out = end;
    for (int i = 0; i < decimals; ++i) {
        *--out = static_cast<char>('0' + units % 10);
        units /= 10;
    }
    if (decimals > 0) *--out = '.';
    do {  // at least the "0" ahead of the point
        *--out = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    return out;
}

/// The exact decimal expansion of |value|, rounded by digit strings: for
/// magnitudes whose 11th significant digit lies left of the last decimal.
void appendLarge(std::string& out, double magnitude, int decimals) {
    // A double of 2^13 or more has at most 40 fraction digits, so "%.60f" is
    // its exact decimal expansion; glibc prints it without rounding.
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.60f", magnitude);
    const char* point = std::strchr(exact, '.');
    const int integerDigits = static_cast<int>(point - exact);
    std::string digits(exact, static_cast<std::size_t>(point - exact));
    digits.append(point + 1);
    // Keep `significantDigits` digits, or all up to the last decimal if fewer.
    const int kept = std::min(significantDigits, integerDigits + decimals);
    std::string result = digits.substr(0, static_cast<std::size_t>(kept));
    if (digits[static_cast<std::size_t>(kept)] >= '5') {
        int i = kept - 1;
        while (i >= 0 && result[static_cast<std::size_t>(i)] == '9') result[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) ++result[static_cast<std::size_t>(i)];
        else result.insert(result.begin(), '1');
    }
    const int carried = static_cast<int>(result.size()) - kept;  // 1 when rounding added a digit
    result.resize(static_cast<std::size_t>(integerDigits + carried + decimals), '0');
    out.append(result, 0, static_cast<std::size_t>(integerDigits + carried));
    if (decimals > 0) {
        out += '.';
        out.append(result, static_cast<std::size_t>(integerDigits + carried), std::string::npos);
    }
}

}  // namespace

void appendFixed(std::string& out, double value, int width, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > maxDecimals) decimals = maxDecimals;
    // Below 10^(11 - decimals) the last decimal comes before the 11th
    // significant digit, so plain rounding at the last decimal is right.
    static constexpr double scaledRoundingLimit[maxDecimals + 1] = {1e11, 1e10, 1e9, 1e8, 1e7, 1e6,
                                                                    1e5,  1e4,  1e3, 1e2, 1e1};
    const double magnitude = std::fabs(value);
    const bool negative = value < 0;  // -0.0 is no negative number
    if (magnitude < scaledRoundingLimit[static_cast<std::size_t>(decimals)]) {
        // The usual case, written straight into a small buffer: at most 11
        // digits, the point, the sign.
        char buffer[32];
        char* const end = buffer + sizeof buffer;
        char* text = writeScaled(end, roundScaledExact(magnitude, decimals), decimals);
        if (negative) *--text = '-';
        const auto length = static_cast<std::size_t>(end - text);
        if (length < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - length, ' ');
        out.append(text, length);
        return;
    }
    const std::size_t start = out.size();
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    } else {
        if (negative) out += '-';
        appendLarge(out, magnitude, decimals);
    }
    const std::size_t length = out.size() - start;
    if (length < static_cast<std::size_t>(width)) out.insert(start, static_cast<std::size_t>(width) - length, ' ');
}

std::string formatFixed(double value, int width, int decimals) {
    std::string out;
    appendFixed(out, value, width, decimals);
    return out;
}

std::string formatInteger(std::int64_t value, int width) {
    std::string text = std::to_string(value);
    if (text.size() < static_cast<std::size_t>(width)) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

}  // namespace common
