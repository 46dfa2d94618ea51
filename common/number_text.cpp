#include "common/number_text.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace common {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Passes over the digits at `pos`; answers how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    return pos - start;
}

/// The power of ten of the leading non-zero digit of a number whose mantissa
/// digits are `integerDigits` "." `fractionDigits` and whose exponent text
/// (digits only, no sign) is `exponentDigits`: tells an overflow from an
/// underflow once the conversion has found the value out of range.
bool isTooLarge(std::string_view integerDigits, std::string_view fractionDigits, bool exponentNegative,
                std::string_view exponentDigits) {
    std::int64_t leading = 0;
    const std::size_t firstInteger = integerDigits.find_first_not_of('0');
    if (firstInteger != std::string_view::npos) {
        leading = static_cast<std::int64_t>(integerDigits.size() - firstInteger) - 1;
    } else {
        const std::size_t firstFraction = fractionDigits.find_first_not_of('0');
        leading = -static_cast<std::int64_t>(firstFraction + 1);
    }
    // Exponents beyond a billion decide the question alone; saturate there.
    std::int64_t exponent = 0;
    for (char c : exponentDigits) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > 1'000'000'000) break;
    }
    if (exponentNegative) exponent = -exponent;
    return leading + exponent > 0;
}

}  // namespace

NumberReading readDecimalNumber(std::string_view text, double& value) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t integerStart = pos;
    if (skipDigits(text, pos) == 0) return NumberReading::NotANumber;
    const std::string_view integerDigits = text.substr(integerStart, pos - integerStart);
    std::string_view fractionDigits;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fractionStart = ++pos;
        if (skipDigits(text, pos) == 0) return NumberReading::NotANumber;
        fractionDigits = text.substr(fractionStart, pos - fractionStart);
    }
    bool exponentNegative = false;
    std::string_view exponentDigits;
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exponentNegative = text[pos++] == '-';
        const std::size_t exponentStart = pos;
        if (skipDigits(text, pos) == 0) return NumberReading::NotANumber;
        exponentDigits = text.substr(exponentStart, pos - exponentStart);
    }
    if (pos != text.size()) return NumberReading::NotANumber;

    // The grammar is checked; from_chars (which knows no "+" and no locale)
    // only converts what is left after the sign.
    double magnitude = 0;
    const char* first = text.data() + integerStart;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, magnitude, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        if (isTooLarge(integerDigits, fractionDigits, exponentNegative, exponentDigits)) {
            return NumberReading::OutOfRange;
        }
        magnitude = 0;
    } else if (error != std::errc() || end != last) {
        return NumberReading::NotANumber;
    }
    value = negative && magnitude != 0 ? -magnitude : magnitude;
    return NumberReading::Read;
}

}  // namespace common
