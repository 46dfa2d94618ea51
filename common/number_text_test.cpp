#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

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

}  // namespace
