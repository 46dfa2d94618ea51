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

/// Rounds |value| * 10^power to an integer, halves away from zero, exactly.
/// For a power of 0 to maxDecimals: |value| < 2^53, where the product of the
/// 53-bit mantissa and 10^power fits in 128 bits. For a power of -1 to
/// -maxDecimals: 10^11 <= |value| < 10^21, where the mantissa shifted to an
/// integer and 10^-power shifted by the fraction bits both fit.
std::uint64_t roundScaledExact(double magnitude, int power) {
    // magnitude = mantissa / 2^shift, read from the bits (magnitude >= 0).
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biasedExponent = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // a subnormal number
    if (biasedExponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biasedExponent;
    }
    if (power < 0) {
        // mantissa * 2^-shift / 10^-power, as one integer division.
        Wide dividend = mantissa;
        Wide divisor = powersOfTen[static_cast<std::size_t>(-power)];
        if (shift <= 0) dividend <<= -shift;
        else divisor <<= shift;
        const Wide whole = dividend / divisor;
        const Wide rest = dividend - whole * divisor;
        return static_cast<std::uint64_t>(whole + (2 * rest >= divisor ? 1 : 0));
    }
    const Wide scaled = static_cast<Wide>(mantissa) * powersOfTen[static_cast<std::size_t>(power)];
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

/// The product of |value| and 10^power rounded to an integer, halves away
/// from zero, found with one multiplication of doubles unless the value lies
/// near a tie; for products below 10^11 + 1 < 2^37. Such a product is within
/// 2^-15 of the exact one (one rounding of the product, and for a negative
/// power one more of the inexact 10^power), and the rest after the whole
/// units is exact; so outside a band of 2^-12 around a half the rounding of
/// the product is the rounding of the exact value.
std::uint64_t roundScaled(double magnitude, double scale, int power) {
    constexpr double tieBand = 0x1p-12;
    const double scaled = magnitude * scale;
    // Below 10^11 the signed conversion, cheaper than the unsigned one, serves.
    const auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    const double rest = scaled - static_cast<double>(whole);
    if (rest > 0.5 - tieBand && rest < 0.5 + tieBand) return roundScaledExact(magnitude, power);
    return whole + (rest > 0.5 ? 1 : 0);
}

/// The digits of `n` < 10^8, eight of them with leading zeros, as the bytes
/// of one word in text order (the first digit in the lowest byte), each
/// byte 0 to 9. Every step splits all lanes of the word with one
/// multiplication: 4 + 4 digits, then 2 + 2 in each half, then 1 + 1.
std::uint64_t eightDigitLanes(std::uint32_t n) {
    const std::uint64_t high = n / 10000, low = n % 10000;
    std::uint64_t lanes = high | (low << 32);  // two lanes of 32 bits below 10^4
    // y / 100 is (y * 10486) >> 20 for y < 10^4; the product stays in its lane.
    const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;
    lanes = hundreds | ((lanes - hundreds * 100) << 16);  // four lanes of 16 bits below 100
    // z / 10 is (z * 103) >> 10 for z < 100.
    const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000Full;
    return tens | ((lanes - tens * 10) << 8);
}

constexpr std::uint64_t asciiZeros = 0x3030303030303030ull;  // '0' in every byte
static_assert(std::endian::native == std::endian::little, "digit lanes are stored in text order");

/// Sixteen blanks at `out`: the padding of the usual text in one store,
/// which the text then overwrites in part.
void writeSixteenBlanks(char* out) {
    constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::memcpy(out, blanks, sizeof blanks);
}

/// Blanks over the first `padding` bytes of `out`, which has room for at
/// least quickFixedRoom bytes or `padding`, whichever is more.
void writePadding(char* out, int padding) {
    static_assert(quickFixedRoom >= 16);
    if (padding <= 16) writeSixteenBlanks(out);
    else std::memset(out, ' ', static_cast<std::size_t>(padding));
}

/// Writes the digits of `n` (10^10 to 10^11, 11 or 12 digits) at `out`;
/// answers how many.
int writeSignificand(char* out, std::uint64_t n) {
    const auto high = static_cast<std::uint32_t>(n / 100'000'000);  // 100 to 1000
    const std::uint64_t low = eightDigitLanes(static_cast<std::uint32_t>(n % 100'000'000)) + asciiZeros;
    int count = 0;
    if (high >= 1000) out[count++] = static_cast<char>('0' + high / 1000);
    std::memcpy(out + count, digitPairs + 2 * (high / 10 % 100), 2);
    out[count + 2] = static_cast<char>('0' + high % 10);
    std::memcpy(out + count + 3, &low, 8);
    return count + 11;
}

/// writeFixedQuickly for magnitudes of 10^(11 - decimals) up to the room's
/// limit, where the 11th significant digit lies left of the last decimal:
/// the value rounds to an 11-digit significand (12 when it carries into a
/// new digit), and the digit positions after it print as "0".
char* writeLargeFixed(char* out, double value, int width, int decimals) {
    constexpr int maxIntegerDigits = 21;  // below 10^21, every power of ten used is an exact double
    constexpr double exactPowers[maxIntegerDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21};
    constexpr double inversePowers[maxDecimals + 1] = {1e0,  1e-1, 1e-2, 1e-3, 1e-4, 1e-5,
                                                       1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
    const double magnitude = std::fabs(value);
    if (!(magnitude < exactPowers[maxIntegerDigits])) return nullptr;  // NaN and infinities too
    // The integer digits: with 2^(bits - 1) <= magnitude < 2^bits, it has
    // floor(bits * log10 2) or one more (1233 / 2^12 is log10 2 closely
    // enough for these sizes).
    const int bits = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1022;
    const int estimate = (bits * 1233) >> 12;
    const int integerDigits = estimate + (magnitude >= exactPowers[estimate] ? 1 : 0);
    const int power = significantDigits - integerDigits;  // below `decimals`; negative from 12 digits on
    const std::uint64_t significand =
        roundScaled(magnitude, power >= 0 ? exactPowers[power] : inversePowers[-power], power);

    char digits[12];
    const int significandDigits = writeSignificand(digits, significand);
    const int textIntegerDigits = significandDigits - power;  // the carry into a new digit included
    const bool negative = value < 0;
    const int length = (negative ? 1 : 0) + textIntegerDigits + (decimals > 0 ? 1 + decimals : 0);
    if (length > quickFixedRoom) return nullptr;
    const int padding = width > length ? width - length : 0;
    writePadding(out, padding);
    char* text = out + padding;
    if (negative) *text++ = '-';
    const int leading = power > 0 ? textIntegerDigits : significandDigits;  // significand digits ahead of the point
    std::memcpy(text, digits, static_cast<std::size_t>(leading));
    text += leading;
    if (power < 0) {
        std::memset(text, '0', static_cast<std::size_t>(-power));
        text -= power;
    }
    if (decimals > 0) {
        *text++ = '.';
        const int fractionDigits = power > 0 ? power : 0;
        std::memcpy(text, digits + leading, static_cast<std::size_t>(fractionDigits));
        std::memset(text + fractionDigits, '0', static_cast<std::size_t>(decimals - fractionDigits));
        text += decimals;
    }
    return text;
}

/// Writes `integerPart`, the point and the `fraction` (below 10^decimals)
/// with its leading zeros, backwards from `end`, for a number of decimals
/// known at compile time; answers where the text begins. The fraction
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
[[gnu::noinline]] char* writeFixedWithDecimals(char* out, double value, int width) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < scaledRoundingLimit[decimals])) return writeLargeFixed(out, value, width, decimals);
    const bool negative = value < 0;  // -0.0 is no negative number
    const std::uint64_t units = roundScaled(magnitude, static_cast<double>(powersOfTen[decimals]), decimals);
    const std::uint64_t integerPart = units / powersOfTen[decimals];
    const int integerDigits = digitCount(integerPart);
    const int length = (negative ? 1 : 0) + integerDigits + (decimals > 0 ? 1 + decimals : 0);
    const int padding = width > length ? width - length : 0;
    writePadding(out, padding);
    char* const end = out + padding + length;
    char* const text = writeFraction<decimals>(end, integerPart, units % powersOfTen[decimals]);
    if (negative) text[-1] = '-';
    return end;
}

/// writeFixedQuickly for 7 decimals, the coordinates' format, in the usual
/// case: below 10^4, not near a tie, fitting in 12 to 25 columns with at
/// most four characters ahead of the point. It calls nothing but hands
/// every other case on whole (a tail call), so that it needs no registers
/// saved, and no branch in it depends on the digits or the sign: what is
/// ahead of the point (blanks, sign and digits) is made as one word of four
/// bytes, the point and the 7 decimals as one of eight.
char* writeCoordinate(char* out, double value, int width) {
    constexpr int decimals = 7;
    constexpr double tieBand = 0x1p-12;  // as in roundScaled
    const double magnitude = std::fabs(value);
    if (!(magnitude < scaledRoundingLimit[decimals]) || width < 12 || width > 16 + 1 + decimals + 1) {
        return writeFixedWithDecimals<decimals>(out, value, width);
    }
    const double scaled = magnitude * 1e7;
    const auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    const double rest = scaled - static_cast<double>(whole);
    if (rest > 0.5 - tieBand && rest < 0.5 + tieBand) return writeFixedWithDecimals<decimals>(out, value, width);
    const std::uint64_t units = whole + (rest > 0.5 ? 1 : 0);
    // 1 when the value is negative (-0.0 is not), as an integer read from the
    // bits: a comparison of doubles would become a branch, and signs come at random.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto negative = static_cast<std::uint32_t>((bits >> 63) & ((bits << 1) != 0 ? 1 : 0));
    const auto integerPart = static_cast<std::uint32_t>(units / powersOfTen[decimals]);  // up to 10^4
    const auto fraction = static_cast<std::uint32_t>(units % powersOfTen[decimals]);
    if (integerPart >= 10000) return writeFixedWithDecimals<decimals>(out, value, width);
    // The four bytes ahead of the point (first byte lowest): the digits with
    // leading zeros, which become blanks, and the blank before the digits
    // becomes '-' when the value is negative.
    std::uint16_t high = 0, low = 0;
    std::memcpy(&high, digitPairs + 2 * (integerPart / 100), 2);
    std::memcpy(&low, digitPairs + 2 * (integerPart % 100), 2);
    const std::uint32_t digits = high | (std::uint32_t{low} << 16);
    // Leading zeros are the low bytes that are '0'; the last digit always counts.
    const int leadingZeros = std::countr_zero((digits ^ 0x30303030u) | (1u << 24)) / 8;
    // Where the text ends is then always out + width, known without waiting
    // for the digits, so the caller's next field need not wait either.
    if ((negative & (leadingZeros == 0 ? 1u : 0u)) != 0) return writeFixedWithDecimals<decimals>(out, value, width);
    char* const end = out + width;
    writeSixteenBlanks(out);  // the padding, width - 12 of it
    const std::uint32_t kept = ~std::uint32_t{0} << (8 * leadingZeros);
    constexpr std::uint32_t blanks = 0x20202020;
    const std::uint32_t sign = (0u - negative) & (std::uint32_t{'-' ^ ' '} << (8 * ((leadingZeros - 1) & 3)));
    const std::uint32_t aheadText = ((digits & kept) | (blanks & ~kept)) ^ sign;
    // The point and the 7 decimals: the eight digits of the fraction (the
    // first one always 0) with '.' in place of that first one.
    const std::uint64_t fractionText = ((eightDigitLanes(fraction) + asciiZeros) & ~std::uint64_t{0xFF}) | '.';
    std::memcpy(end - 12, &aheadText, 4);
    std::memcpy(end - 8, &fractionText, 8);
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
        case 7: return writeCoordinate(out, value, width);
        case 8: return writeFixedWithDecimals<8>(out, value, width);
        case 9: return writeFixedWithDecimals<9>(out, value, width);
        default: return writeFixedWithDecimals<10>(out, value, width);
    }
}

void appendFixed(std::string& out, double value, int width, int decimals) {
    decimals = clampDecimals(decimals);
    // The text alone, then the blanks: the quick path serves any width.
    char quick[quickFixedRoom];
    if (const char* end = writeFixedQuickly(quick, value, 0, decimals)) {
        const auto length = static_cast<std::size_t>(end - quick);
        if (length < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - length, ' ');
        out.append(quick, length);
        return;
    }
    const std::size_t start = out.size();
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    } else {
        // The quick path writes every value below 10^(11 - decimals): what
        // is left is larger, 10^21 and more or a text longer than its room.
        if (value < 0) out += '-';
        appendLarge(out, std::fabs(value), decimals);
    }
    const std::size_t length = out.size() - start;
    if (length < static_cast<std::size_t>(width)) out.insert(start, static_cast<std::size_t>(width) - length, ' ');
}

std::string formatFixed(double value, int width, int decimals) {
    std::string out;
    appendFixed(out, value, width, decimals);
    return out;
}

}  // namespace common
