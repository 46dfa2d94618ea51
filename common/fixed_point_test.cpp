#include "common/fixed_point.h"

#include <gtest/gtest.h>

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

TEST(FixedPoint, IntegersAreRightAlignedAndNeverCut) {
    EXPECT_EQ(" 6", common::formatInteger(6, 2));
    EXPECT_EQ("54", common::formatInteger(54, 2));
    EXPECT_EQ("123", common::formatInteger(123, 2));
}

}  // namespace
