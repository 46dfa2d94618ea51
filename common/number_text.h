#pragma once
// Decimal numbers as chemists' files write them: "-1.25", "+0.413",
// "2.877584e-07", "-2.061398e-017". The grammar is strict and independent of
// the C locale, so "1,5", "inf", "nan", "0x1p3", ".5" and "5." are no numbers.

#include <string_view>

namespace common {

/// How reading a number's text turned out.
enum class NumberReading {
    Read,        ///< the text is a number; the value is set
    NotANumber,  ///< the text does not follow the grammar
    OutOfRange,  ///< the text is a number too large in magnitude for a double
};

/// Reads `text`, which must be, as a whole: an optional sign, one or more
/// digits, optionally "." and one or more digits, optionally "E" or "e" with
/// an optional sign and one or more digits. A value too small for a double
/// reads as 0; a zero never keeps a sign ("-0.0" reads as 0).
NumberReading readDecimalNumber(std::string_view text, double& value);

/// Reads the word at `first` (its run of bytes above 32, up to `last`) when it
/// is a plain decimal, a sign, digits and optionally "." and digits, of at most
/// 19 digits, whose value one IEEE division gives correctly rounded; answers
/// where the word ends. Answers null, setting nothing, for any other word,
/// which readDecimalNumber then reads with its checks; what it reads, it reads
/// as readDecimalNumber does.
const char* readPlainDecimalWord(const char* first, const char* last, double& value);

}  // namespace common
