#include "common/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

TEST(FixedPoint, RoundsHalfAwayFromZeroAndNeverCuts) {
    struct Case {
        double value;
        int width, decimals;
        std::string_view want;
    };
    const Case cases[] = {
        {0.5, 12, 7, "   0.5000000"},
        {-1.25, 12, 7, "  -1.2500000"},
        {0.0, 12, 7, "   0.0000000"},
        {-0.0, 12, 7, "   0.0000000"},          // a zero read as "-0" has no sign
        {9.99999996, 12, 7, "  10.0000000"},
        {-100.0, 12, 7, "-100.0000000"},
        {-1000.0, 12, 7, "-1000.0000000"},      // too wide: written whole
        {0.00390625, 12, 7, "   0.0039063"},    // printf would round this tie to even
        {-0.00390625, 12, 7, "  -0.0039063"},
        {-0.00000001, 12, 7, "  -0.0000000"},   // negative, rounds to zero
        {0.00000005, 12, 7, "   0.0000000"},    // stored as 4.99999...e-8: below the tie
        {0.0000000500000001, 12, 7, "   0.0000001"},
        {1.00000005, 12, 7, "   1.0000000"},    // binary value just below the tie
        {9999.9999999, 12, 7, "9999.9999999"},  // 12 characters: no blank in front
        {12345.678901234, 12, 7, "12345.6789010"},        // 11 significant digits, then "0"
        {-12345.678906, 12, 7, "-12345.6789060"},
        {99999.9999999999, 12, 7, "100000.0000000"},      // carries into a new digit
        {123456789.123, 12, 7, "123456789.1200000"},
        {1e20, 12, 7, "100000000000000000000.0000000"},
        {7.5, 4, 0, "   8"},
        {0.4, 4, 0, "   0"},
        {2.5, 4, 0, "   3"},
        {100.0, 4, 0, " 100"},
        {12345.0, 4, 0, "12345"},
        {0.15, 1, 1, "0.1"},                     // 0.15 is stored as 0.1499999...
        {1e-300, 12, 7, "   0.0000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.want, common::formatFixed(c.value, c.width, c.decimals));
    }
}

/// formatFixed's answer worked out the slow way, from the exact decimal
/// expansion that glibc prints: for values below 10^(11 - decimals), where
/// only the last decimal rounds.
std::string roundedFromExactExpansion(double value, int width, int decimals) {
    char exact[1200];
    std::snprintf(exact, sizeof exact, "%.1100f", std::fabs(value));
    std::string digits(exact);
    const std::size_t point = digits.find('.');
    digits.erase(point, 1);
    const std::size_t kept = point + static_cast<std::size_t>(decimals);
    const bool up = digits[kept] >= '5';  // the exact rest is at least one half
    digits.resize(kept);
    if (up) {
        std::size_t i = kept;
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) digits = "1" + digits;
        else ++digits[i - 1];
    }
    const std::size_t integerDigits = digits.size() - static_cast<std::size_t>(decimals);
    std::string number;
    if (value < 0) number += '-';
    number.append(digits, 0, integerDigits);
    if (decimals > 0) {
        number += '.';
        number.append(digits, integerDigits);
    }
    const std::size_t pad = number.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - number.size() : 0;
    return std::string(pad, ' ') + number;
}

TEST(FixedPoint, RoundsLikeTheExactDecimalExpansion) {
    // Exact ties (odd multiples of 2^-8 and 2^-9 have 8 or 9 decimals), the
    // doubles on either side of each, and values of every size below the
    // 11-digit limit, both signs; a fixed generator keeps the run the same.
    std::uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    for (int i = 0; i < 20000; ++i) {
        const int decimals = static_cast<int>(next() % 11);
        double value = 0;
        switch (i % 4) {
            case 0: value = static_cast<double>(next() % 100000 * 2 + 1) / (i % 8 == 0 ? 256.0 : 512.0); break;
            case 1: value = std::nextafter(static_cast<double>(next() % 100000 * 2 + 1) / 256.0, 0.0); break;
            case 2: value = std::nextafter(static_cast<double>(next() % 100000 * 2 + 1) / 256.0, 1e9); break;
            default: value = std::ldexp(static_cast<double>(next() % (1ull << 53)), -static_cast<int>(next() % 90)); break;
        }
        if (next() % 2 == 0) value = -value;
        if (std::fabs(value) >= std::pow(10.0, 11 - decimals)) continue;  // the digit-string path's cases
        SCOPED_TRACE(testing::Message() << value << " to " << decimals << " decimals");
        ASSERT_EQ(roundedFromExactExpansion(value, 12, decimals), common::formatFixed(value, 12, decimals));
    }
}

TEST(FixedPoint, IntegersAreRightAlignedAndNeverCut) {
    EXPECT_EQ(" 6", common::formatInteger(6, 2));
    EXPECT_EQ("54", common::formatInteger(54, 2));
    EXPECT_EQ("123", common::formatInteger(123, 2));
}

}  // namespace
