#include "common/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using common::NumberReading;

TEST(NumberText, ReadsTheNumbersThatHinFilesHold) {
    struct Case {
        std::string_view text;
        double want;
    };
    const Case cases[] = {
        {"0", 0.0},
        {"-1.25", -1.25},
        {"+0.413", 0.413},  // charges written with a plus sign
        {"2.877584e-07", 2.877584e-07},
        {"-2.061398e-017", -2.061398e-17},  // three-digit exponent
        {"1.5E-3", 1.5e-3},
        {"2e4", 2e4},
        {"2E+4", 2e4},
        {"007.50", 7.5},
        {"1e308", 1e308},
        {"4e-320", 4e-320},  // subnormal, still representable
        {"1e-400", 0.0},     // too small: reads as zero
        {"-1e-400", 0.0},
        {"0e999999999999999999999", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 99;
        ASSERT_EQ(NumberReading::Read, common::readDecimalNumber(c.text, value));
        EXPECT_EQ(c.want, value);
    }
}

/// The correctly rounded value of a text without sign, from the library.
double libraryValue(std::string_view digits) {
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

TEST(NumberText, EveryValueIsTheCorrectlyRoundedOne) {
    // Texts at the edges of the one-operation conversion (2^53, 19 digits,
    // powers of ten up to 22 either way) and past them.
    const std::string_view edges[] = {
        "9007199254740992",     "9007199254740993",    "9007199254740993e-5", "9007199254740992e22",
        "9007199254740992e23",  "1e22",                "1e23",                "1e-22",
        "1e-23",                "1234567890123456789", "12345678901234567890", "0.1234567890123456789",
        "123456789012345.6789", "4.35e-22",            "8.9999999999999999",  "0.30000000000000004",
    };
    for (std::string_view text : edges) {
        SCOPED_TRACE(text);
        double value = 0;
        ASSERT_EQ(NumberReading::Read, common::readDecimalNumber(text, value));
        EXPECT_EQ(libraryValue(text), value);
    }
    // And texts of every shape: 1 to 20 digits, the point anywhere, an
    // exponent now and then; a fixed generator keeps the run the same.
    std::uint64_t state = 2026;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const std::size_t digits = 1 + next() % 20;
        const std::size_t point = next() % (digits + 1);
        for (std::size_t d = 0; d < digits; ++d) {
            if (d == point && d > 0) text += '.';
            text += static_cast<char>('0' + next() % 10);
        }
        if (next() % 3 == 0) {
            text += 'e';
            text += std::to_string(static_cast<int>(next() % 61) - 30);
        }
        SCOPED_TRACE(text);
        double value = 0;
        ASSERT_EQ(NumberReading::Read, common::readDecimalNumber(text, value));
        ASSERT_EQ(libraryValue(text), value);
        std::string negated = "-";
        negated += text;
        ASSERT_EQ(NumberReading::Read, common::readDecimalNumber(negated, value));
        ASSERT_EQ(libraryValue(text) == 0 ? 0.0 : -libraryValue(text), value);
    }
}

TEST(NumberText, ZeroNeverKeepsItsSign) {
    for (std::string_view text : {"-0", "-0.0", "-0e5", "-1e-999"}) {
        SCOPED_TRACE(text);
        double value = 99;
        ASSERT_EQ(NumberReading::Read, common::readDecimalNumber(text, value));
        EXPECT_FALSE(std::signbit(value));
    }
}

TEST(NumberText, RefusesEverythingOutsideTheGrammar) {
    const std::string_view texts[] = {
        "",     "-",   "+",   "1,5",      ".5",   "5.",    "1.2.3", "1e", "1e+", "e5",  "--1",   "+-1",     "inf",
        "-inf", "nan", "NaN", "infinity", "0x10", "0x1p3", "1 ",    " 1", "1d5", "1_0", "12abc", "1.5E-3x", "**",
    };
    for (std::string_view text : texts) {
        SCOPED_TRACE(text);
        double value = 99;
        EXPECT_EQ(NumberReading::NotANumber, common::readDecimalNumber(text, value));
        EXPECT_EQ(99, value);  // left untouched
    }
}

TEST(NumberText, TooLargeIsOutOfRange) {
    for (std::string_view text : {"1e309", "-1e309", "2e308", "0.001e312", "1e1000000000000000"}) {
        SCOPED_TRACE(text);
        double value = 99;
        EXPECT_EQ(NumberReading::OutOfRange, common::readDecimalNumber(text, value));
    }
}

TEST(NumberText, APlainDecimalWordIsReadUpToTheByteThatEndsIt) {
    struct Case {
        std::string_view text;
        std::size_t wordLength;  ///< 0: no plain decimal, left to readDecimalNumber
    };
    const Case cases[] = {
        {"-57.15989 3 5 d", 9},
        {"0.4157\t-1", 6},
        {"+12.5\r\n", 5},
        {"-0.0 ", 4},
        {"9007199254740992 ", 16},      // 2^53 itself
        {"7", 1},                       // the word ends with the text
        {"9007199254740993 ", 0},       // above 2^53: one division may round twice
        {"12345678901234567890 ", 0},   // 20 digits
        {"1.5e-3 ", 0},                 // an exponent
        {"1.5x ", 0},                   // a byte above 32 that is no digit
        {".5 ", 0},
        {"5. ", 0},
        {"- 1", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 99;
        const char* end = common::readPlainDecimalWord(c.text.data(), c.text.data() + c.text.size(), value);
        if (c.wordLength == 0) {
            EXPECT_EQ(nullptr, end);
            EXPECT_EQ(99, value);  // left untouched
            continue;
        }
        EXPECT_EQ(c.text.data() + c.wordLength, end);
        double whole = 0;
        ASSERT_EQ(NumberReading::Read, common::readDecimalNumber(c.text.substr(0, c.wordLength), whole));
        EXPECT_EQ(whole, value);
        EXPECT_EQ(std::signbit(whole), std::signbit(value));
    }
}

TEST(NumberText, APlainDecimalWordReadsTheSameWithTextAfterIt) {
    // With 17 bytes or more at hand the word is read a word of eight bytes
    // at a time; words of every shape, each ended by a byte that ends a
    // word or by one that does not, followed by more text, must read as the
    // grammar says. A fixed generator keeps the run the same.
    std::uint64_t state = 1701;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    const std::string_view enders = " \t\r\n\x1A\x01";
    const std::string_view others = "!/:e,x-+\x80\xff";  // neither digit nor point: no plain decimal
    for (int i = 0; i < 50000; ++i) {
        std::string word;
        if (next() % 3 == 0) word += next() % 2 == 0 ? '-' : '+';
        std::string digits;
        const std::size_t integerDigits = next() % 11;  // 0 and 8 or more: the slower ways and refusals
        for (std::size_t d = 0; d < integerDigits; ++d) digits += static_cast<char>('0' + next() % 10);
        word += digits;
        std::size_t fractionDigits = 0;
        const bool point = next() % 4 != 0;
        if (point) {
            word += '.';
            fractionDigits = next() % 11;
            for (std::size_t d = 0; d < fractionDigits; ++d) {
                const char digit = static_cast<char>('0' + next() % 10);
                word += digit;
                digits += digit;
            }
        }
        const bool ended = next() % 5 != 0;
        const char after = ended ? enders[next() % enders.size()] : others[next() % others.size()];
        std::string text = word + after;
        for (int t = 0; t < static_cast<int>(next() % 24); ++t) text += static_cast<char>(next() % 256);

        const bool plain = integerDigits > 0 && (!point || fractionDigits > 0) && ended && digits.size() <= 19 &&
                           std::stoull(digits) <= (std::uint64_t{1} << 53);
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        const std::vector<char> bytes(text.begin(), text.end());  // just as long: the sanitizers see a read past it
        double value = 99;
        const char* end = common::readPlainDecimalWord(bytes.data(), bytes.data() + bytes.size(), value);
        if (!plain) {
            ASSERT_EQ(nullptr, end);
            ASSERT_EQ(99, value);
            continue;
        }
        ASSERT_EQ(bytes.data() + word.size(), end);
        double whole = 0;
        ASSERT_EQ(NumberReading::Read, common::readDecimalNumber(word, whole));
        ASSERT_EQ(whole, value);
        ASSERT_EQ(std::signbit(whole), std::signbit(value));
    }
}

}  // namespace
