#include "common/number_text.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <iterator>
#include <system_error>

#include "common/dos_text.h"

namespace common {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// 10^0 to 10^7 as integers.
constexpr std::uint64_t powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

/// 10^0 to 10^22: the powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// Passes over the digits at `pos`; answers how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    return pos - start;
}

/// The power of ten of the leading non-zero digit of a number whose mantissa
/// digits are `integerDigits` "." `fractionDigits` and whose exponent
/// (saturated at a billion either way) is `exponent`: tells an overflow from an
/// underflow once the conversion has found the value out of range.
bool isTooLarge(std::string_view integerDigits, std::string_view fractionDigits, std::int64_t exponent) {
    std::int64_t leading = 0;
    const std::size_t firstInteger = integerDigits.find_first_not_of('0');
    if (firstInteger != std::string_view::npos) {
        leading = static_cast<std::int64_t>(integerDigits.size() - firstInteger) - 1;
    } else {
        const std::size_t firstFraction = fractionDigits.find_first_not_of('0');
        leading = -static_cast<std::int64_t>(firstFraction + 1);
    }
    return leading + exponent > 0;
}

/// The digits of a number's text, as the grammar check found them.
struct NumberParts {
    bool negative = false;
    std::string_view integerDigits, fractionDigits;
    std::uint64_t significand = 0;  ///< all mantissa digits as one integer, when at most 19
    std::int64_t exponent = 0;      ///< the exponent's value, saturated at a billion
};

/// Passes over the digits at `pos`, adding them to `accumulated`; answers how many there were.
std::size_t readDigits(std::string_view text, std::size_t& pos, std::uint64_t& accumulated) {
    const std::size_t start = pos;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) accumulated = accumulated * 10 + (text[pos] - '0');
    return pos - start;
}

/// Checks the grammar, splitting the text into its parts; false when it is no number.
bool splitNumber(std::string_view text, NumberParts& parts) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) parts.negative = text[pos++] == '-';
    const std::size_t integerStart = pos;
    if (readDigits(text, pos, parts.significand) == 0) return false;
    parts.integerDigits = text.substr(integerStart, pos - integerStart);
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fractionStart = ++pos;
        if (readDigits(text, pos, parts.significand) == 0) return false;
        parts.fractionDigits = text.substr(fractionStart, pos - fractionStart);
    }
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        bool exponentNegative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exponentNegative = text[pos++] == '-';
        const std::size_t exponentStart = pos;
        if (skipDigits(text, pos) == 0) return false;
        // Exponents beyond a billion decide every question alone; saturate there.
        for (char c : text.substr(exponentStart, pos - exponentStart)) {
            parts.exponent = parts.exponent * 10 + (c - '0');
            if (parts.exponent > 1'000'000'000) break;
        }
        if (exponentNegative) parts.exponent = -parts.exponent;
    }
    return pos == text.size();
}

/// The value when one IEEE operation gives it correctly rounded: a
/// significand of at most 2^53 and a power of ten of at most 22 either way,
/// both exact as doubles (Clinger's fast path). The numbers of chemists'
/// files nearly all take it.
bool convertExactly(const NumberParts& parts, double& magnitude) {
    constexpr std::int64_t maxPower = std::size(exactPowersOfTen) - 1;
    if (parts.integerDigits.size() + parts.fractionDigits.size() > 19) return false;  // may have overflowed
    if (parts.significand > (std::uint64_t{1} << 53)) return false;
    const std::int64_t power = parts.exponent - static_cast<std::int64_t>(parts.fractionDigits.size());
    if (power < -maxPower || power > maxPower) return false;
    const auto significand = static_cast<double>(parts.significand);
    magnitude = power < 0 ? significand / exactPowersOfTen[-power] : significand * exactPowersOfTen[power];
    return true;
}

}  // namespace

namespace {

/// readPlainDecimalWord a byte at a time: for words near the end of the
/// text, and for runs of eight digits or more.
const char* readPlainDecimalWordByBytes(const char* p, const char* const end, double& value) {
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const auto isDigitAt = [&end](const char* at) { return at != end && static_cast<unsigned char>(*at - '0') < 10; };
    std::uint64_t significand = 0;
    const char* const integerStart = p;
    for (; isDigitAt(p); ++p) significand = significand * 10 + static_cast<unsigned char>(*p - '0');
    std::size_t digits = static_cast<std::size_t>(p - integerStart);
    if (digits == 0) return nullptr;
    std::size_t fractionDigits = 0;
    if (p != end && *p == '.') {
        const char* const fractionStart = ++p;
        for (; isDigitAt(p); ++p) significand = significand * 10 + static_cast<unsigned char>(*p - '0');
        fractionDigits = static_cast<std::size_t>(p - fractionStart);
        if (fractionDigits == 0) return nullptr;
    }
    digits += fractionDigits;
    const bool wordEnds = p == end || !isWordByte(*p);
    if (!wordEnds || digits > 19 || significand > (std::uint64_t{1} << 53)) return nullptr;
    // The significand and 10^fractionDigits are exact doubles: convertExactly's case.
    const double magnitude = static_cast<double>(significand) / exactPowersOfTen[fractionDigits];
    value = negative && magnitude != 0 ? -magnitude : magnitude;
    return p;
}

constexpr std::uint64_t asciiZeros = 0x3030303030303030ull;  // '0' in every byte
constexpr std::uint64_t highBits = 0x8080808080808080ull;

/// The eight bytes at `at` as one word, the first byte lowest.
std::uint64_t eightBytesAt(const char* at) {
    static_assert(std::endian::native == std::endian::little, "the digit lanes are read in text order");
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

/// How many of the bytes of `word` (first byte lowest) are digits before
/// the first that is none: 0 to 8. A byte minus '0' is a digit below 10;
/// adding 0x76 sets the high bit of every lane at 10 or more (the carry out
/// of a lane of 0x8A or more only spoils lanes after it).
int leadingDigitCount(std::uint64_t word) {
    const std::uint64_t lanes = word ^ asciiZeros;
    const std::uint64_t notDigits = ((lanes + 0x7676767676767676ull) | lanes) & highBits;
    return notDigits == 0 ? 8 : std::countr_zero(notDigits) / 8;
}

/// The value of the first `count` (1 to 8) digits of `word`: they are moved
/// to the top, zeros coming in ahead of them, and all lanes are joined in
/// three multiplications, 2, 4 and then 8 digits at a time.
std::uint64_t digitsValue(std::uint64_t word, int count) {
    std::uint64_t lanes = (word - asciiZeros) << (8 * (8 - count));
    lanes = lanes * 10 + (lanes >> 8);
    constexpr std::uint64_t mask = 0x000000FF000000FFull;
    constexpr std::uint64_t mul1 = 100 + (1000000ull << 32);
    constexpr std::uint64_t mul2 = 1 + (10000ull << 32);
    return (((lanes & mask) * mul1) + (((lanes >> 16) & mask) * mul2)) >> 32;
}

}  // namespace

const char* readPlainDecimalWord(const char* const first, const char* const end, double& value) {
    // With 17 bytes at hand, the sign and up to 7 + 1 + 7 characters are
    // read a word at a time: no branch depends on the digits.
    if (end - first < 17) return readPlainDecimalWordByBytes(first, end, value);
    const bool negative = *first == '-';
    const char* const integerStart = first + ((*first == '-' || *first == '+') ? 1 : 0);
    const std::uint64_t integerWord = eightBytesAt(integerStart);
    const int integerDigits = leadingDigitCount(integerWord);
    if (integerDigits == 8) return readPlainDecimalWordByBytes(first, end, value);
    const char* const fractionStart = integerStart + integerDigits + 1;
    const std::uint64_t fractionWord = eightBytesAt(fractionStart);
    const bool hasPoint = fractionStart[-1] == '.';
    const int fractionDigits = hasPoint ? leadingDigitCount(fractionWord) : 0;
    if (fractionDigits == 8) return readPlainDecimalWordByBytes(first, end, value);
    const char* const wordEnd = hasPoint ? fractionStart + fractionDigits : fractionStart - 1;
    if (integerDigits == 0 || (hasPoint && fractionDigits == 0) || isWordByte(*wordEnd)) {
        return nullptr;
    }
    // At most 14 digits: the significand is below 2^53, an exact double.
    const std::uint64_t fraction = hasPoint ? digitsValue(fractionWord, fractionDigits) : 0;
    const std::uint64_t significand =
        digitsValue(integerWord, integerDigits) * powersOfTen[fractionDigits] + fraction;
    // Below 2^53 the signed conversion, cheaper than the unsigned one, serves.
    const double magnitude =
        static_cast<double>(static_cast<std::int64_t>(significand)) / exactPowersOfTen[fractionDigits];
    // The sign bit set without a branch (signs come at random): never on a zero.
    const std::uint64_t signBit = std::uint64_t{negative && significand != 0} << 63;
    value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | signBit);
    return wordEnd;
}

NumberReading readDecimalNumber(std::string_view text, double& value) {
    NumberParts parts;
    if (!splitNumber(text, parts)) return NumberReading::NotANumber;
    double magnitude = 0;
    if (!convertExactly(parts, magnitude)) {
        // from_chars (which knows no "+" and no locale) converts what is
        // left after the sign; the grammar is already checked.
        const char* first = parts.integerDigits.data();
        const char* last = text.data() + text.size();
        const auto [end, error] = std::from_chars(first, last, magnitude, std::chars_format::general);
        if (error == std::errc::result_out_of_range) {
            if (isTooLarge(parts.integerDigits, parts.fractionDigits, parts.exponent)) return NumberReading::OutOfRange;
            magnitude = 0;
        } else if (error != std::errc() || end != last) {
            return NumberReading::NotANumber;
        }
    }
    value = parts.negative && magnitude != 0 ? -magnitude : magnitude;
    return NumberReading::Read;
}

}  // namespace common
