#include "common/fixed_point.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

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

/// How many digits `n` has (at least one), by comparisons alone.
int digitCount(std::uint64_t n) {
    int count = 1;
    for (std::uint64_t limit = 10; count < 20 && n >= limit; limit *= 10) ++count;
    return count;
}

/// "00" to "99", the text of every two-digit number.
constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// Writes the digits of `units` (the value in units of 10^-decimals) with the
/// point in place, backwards from `end`; answers where the text begins.
char* writeScaled(char* end, std::uint64_t units, int decimals) {
    char* out = end;
    int i = 0;
    for (; i + 2 <= decimals; i += 2) {
        out -= 2;
        std::memcpy(out, digitPairs + 2 * (units % 100), 2);
        units /= 100;
    }
    if (i < decimals) {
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

/// writeScaled's text appended to `out`.
void appendScaledText(std::string& out, std::uint64_t units, int decimals) {
    char digits[32];
    char* const end = digits + sizeof digits;
    const char* text = writeScaled(end, units, decimals);
    out.append(text, static_cast<std::size_t>(end - text));
}

/// Below 10^(11 - decimals) the last decimal comes before the 11th
/// significant digit, so plain rounding at the last decimal is right.
constexpr double scaledRoundingLimit[maxDecimals + 1] = {1e11, 1e10, 1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 1e2, 1e1};

int clampDecimals(int decimals) { return decimals < 0 ? 0 : (decimals > maxDecimals ? maxDecimals : decimals); }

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

namespace {

/// roundScaledExact's answer, found with one multiplication of doubles
/// unless the value lies near a tie. Below 10^11 < 2^37 the product is
/// within half a unit in the last place, 2^-16, of the exact one, and the
/// rest after the whole units is exact; so outside a band of 2^-12 around a
/// half the rounding of the product is the rounding of the exact value.
template <int decimals>
std::uint64_t roundScaled(double magnitude) {
    constexpr double tieBand = 0x1p-12;
    const double scaled = magnitude * static_cast<double>(powersOfTen[decimals]);
    // Below 10^11 the signed conversion, cheaper than the unsigned one, serves.
    const auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    const double rest = scaled - static_cast<double>(whole);
    if (rest > 0.5 - tieBand && rest < 0.5 + tieBand) return roundScaledExact(magnitude, decimals);
    return whole + (rest > 0.5 ? 1 : 0);
}

/// writeScaled for a number of decimals known at compile time, given the
/// whole units and the `fraction` (below 10^decimals) apart: the fraction
/// digits of up to 9 decimals are found in 32-bit arithmetic, two at a time.
template <int decimals>
char* writeFraction(char* end, std::uint64_t integerPart, std::uint64_t fraction) {
    using Fraction = std::conditional_t<(decimals <= 9), std::uint32_t, std::uint64_t>;
    auto rest = static_cast<Fraction>(fraction);
    char* out = end;
    for (int i = 0; i + 2 <= decimals; i += 2) {
        out -= 2;
        std::memcpy(out, digitPairs + 2 * (rest % 100), 2);
        rest /= 100;
    }
    if constexpr (decimals % 2 == 1) *--out = static_cast<char>('0' + rest);
    if constexpr (decimals > 0) *--out = '.';
    while (integerPart >= 100) {
        out -= 2;
        std::memcpy(out, digitPairs + 2 * (integerPart % 100), 2);
        integerPart /= 100;
    }
    if (integerPart >= 10) {
        out -= 2;
        std::memcpy(out, digitPairs + 2 * integerPart, 2);
    } else {
        *--out = static_cast<char>('0' + integerPart);
    }
    return out;
}

/// writeFixedQuickly for a number of decimals known at compile time, so that
/// every division by a power of ten becomes a multiplication.
template <int decimals>
char* writeFixedWithDecimals(char* out, double value, int width) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < scaledRoundingLimit[decimals])) return nullptr;  // NaN too
    const bool negative = value < 0;  // -0.0 is no negative number
    const std::uint64_t units = roundScaled<decimals>(magnitude);
    const std::uint64_t integerPart = units / powersOfTen[decimals];
    const int integerDigits = digitCount(integerPart);
    const int length = (negative ? 1 : 0) + integerDigits + (decimals > 0 ? 1 + decimals : 0);
    const int padding = width > length ? width - length : 0;
    // Blanks over the whole room in two stores; the text overwrites the rest.
    static_assert(quickFixedRoom == 16);
    constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (padding <= quickFixedRoom) std::memcpy(out, blanks, sizeof blanks);
    else std::memset(out, ' ', static_cast<std::size_t>(padding));
    char* const end = out + padding + length;
    char* const text = writeFraction<decimals>(end, integerPart, units % powersOfTen[decimals]);
    if (negative) text[-1] = '-';
    return end;
}

}  // namespace

char* writeFixedQuickly(char* out, double value, int width, int decimals) {
    switch (clampDecimals(decimals)) {
        case 0: return writeFixedWithDecimals<0>(out, value, width);
        case 1: return writeFixedWithDecimals<1>(out, value, width);
        case 2: return writeFixedWithDecimals<2>(out, value, width);
        case 3: return writeFixedWithDecimals<3>(out, value, width);
        case 4: return writeFixedWithDecimals<4>(out, value, width);
        case 5: return writeFixedWithDecimals<5>(out, value, width);
        case 6: return writeFixedWithDecimals<6>(out, value, width);
        case 7: return writeFixedWithDecimals<7>(out, value, width);
        case 8: return writeFixedWithDecimals<8>(out, value, width);
        case 9: return writeFixedWithDecimals<9>(out, value, width);
        default: return writeFixedWithDecimals<10>(out, value, width);
    }
}

void appendFixed(std::string& out, double value, int width, int decimals) {
    decimals = clampDecimals(decimals);
    char quick[64];
    if (width <= static_cast<int>(sizeof quick)) {
        if (const char* end = writeFixedQuickly(quick, value, width, decimals)) {
            out.append(quick, static_cast<std::size_t>(end - quick));
            return;
        }
    }
    const std::size_t start = out.size();
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    } else {
        if (value < 0) out += '-';
        const double magnitude = std::fabs(value);
        if (magnitude < scaledRoundingLimit[static_cast<std::size_t>(decimals)]) {
            appendScaledText(out, roundScaledExact(magnitude, decimals), decimals);
        } else {
            appendLarge(out, magnitude, decimals);
        }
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
