#include "common/fixed_point.h"
#include "common/fixed_point_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

namespace {

TEST(FixedPoint, RoundsHalfAwayFromZeroAndNeverCuts) {
    struct Case {
        double value;
        int width, decimals;
        std::string want;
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
        // Large coordinates, as a long chain laid out straight has them: the
        // 11th significant digit lies left of the last decimal.
        {10000.0, 12, 7, "10000.0000000"},
        {-10000.0, 12, 7, "-10000.0000000"},
        {9999.99999996, 12, 7, "10000.0000000"},        // rounds up into a fifth integer digit
        {4e6, 12, 7, "4000000.0000000"},
        {3999996.123456789, 12, 7, "3999996.1235000"},
        {1e7, 12, 7, "10000000.0000000"},
        {-12345678.987654321, 12, 7, "-12345678.9880000"},
        {12345.5078125, 12, 7, "12345.5078130"},        // an exact tie at the 11th digit
        {-12345.5078125, 12, 7, "-12345.5078130"},
        {12345.507812499998, 12, 7, "12345.5078120"},   // the double just below that tie
        {123456789015.0, 12, 7, "123456789020.0000000"},  // a tie left of the point
        {123456789014.99998, 12, 7, "123456789010.0000000"},
        {99999999999.5, 12, 7, "100000000000.0000000"},   // carries into a 12th digit
        {9999999999999999.0, 12, 7, "10000000000000000.0000000"},
        {-9.87654321987e18, 12, 7, "-9876543219900000000.0000000"},  // the longest the quick path writes
        {1.234567890123e19, 12, 7, "12345678901000000000.0000000"},
        {-1.234567890123e19, 12, 7, "-12345678901000000000.0000000"},  // beyond it: the general path
        {1e300, 4, 0, "1" + std::string(300, '0')},
        {-1.5e15, 4, 0, "-1500000000000000"},
        {12.3456789012345, 4, 10, "12.3456789010"},
        {99.999999999951, 1, 10, "100.0000000000"},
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
        SCOPED_TRACE(testing::Message() << value << " to " << decimals << " decimals");
        ASSERT_EQ(common::exactFixedText(value, 12, decimals), common::formatFixed(value, 12, decimals));
    }
}

TEST(FixedPoint, TheQuickWriterIsExactAtEveryMagnitude) {
    // Doubles of every size from 2^-30 to 2^70, the doubles nearest to a tie
    // at the 11th significant digit (written as decimal text, so that the
    // exact ties among them come out as ties) with their neighbours, and
    // powers of ten with theirs; every width and count of decimals. Each run
    // writes into a buffer of just the room promised, so that the sanitizer
    // build sees any write past it. A fixed generator keeps the run the same.
    std::uint64_t state = 1414;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    for (int i = 0; i < 60000; ++i) {
        double value = 0;
        switch (i % 3) {
            case 0:
                value = std::ldexp(static_cast<double>(next() % (1ull << 53)), static_cast<int>(next() % 101) - 83);
                break;
            case 1: {
                const std::uint64_t significand = 10'000'000'000 + next() % 90'000'000'000;
                char text[64];
                std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(significand),
                              static_cast<int>(next() % 20) - 11);
                value = std::strtod(text, nullptr);
                break;
            }
            default: value = std::pow(10.0, static_cast<int>(next() % 30) - 8); break;
        }
        if (next() % 3 == 0) value = std::nextafter(value, next() % 2 == 0 ? 0.0 : 1e300);
        if (next() % 2 == 0) value = -value;
        const int width = static_cast<int>(next() % 21);
        const int decimals = static_cast<int>(next() % 11);
        SCOPED_TRACE(testing::Message() << std::hexfloat << value << " in " << width << " columns, " << decimals
                                        << " decimals");
        const std::string want = common::exactFixedText(value, width, decimals);
        ASSERT_EQ(want, common::formatFixed(value, width, decimals));

        std::vector<char> room(static_cast<std::size_t>(std::max(width, common::quickFixedRoom)));
        const char* end = common::writeFixedQuickly(room.data(), value, width, decimals);
        const std::size_t textLength = want.size() - want.find_first_not_of(' ');
        if (textLength > static_cast<std::size_t>(common::quickFixedRoom) || std::fabs(value) >= 1e21) {
            ASSERT_EQ(nullptr, end);
        } else {
            ASSERT_NE(nullptr, end);
            ASSERT_EQ(want, std::string_view(room.data(), static_cast<std::size_t>(end - room.data())));
        }
    }
}

TEST(FixedPoint, TheQuickWriterLeavesWhatItCannotWrite) {
    const double values[] = {NAN, INFINITY, -INFINITY, -1e19, 1e20, 1e300};
    for (double value : values) {
        SCOPED_TRACE(value);
        char room[common::quickFixedRoom];
        EXPECT_EQ(nullptr, common::writeFixedQuickly(room, value, 12, 7));
    }
    EXPECT_EQ("  NAN", common::formatFixed(NAN, 5, 7));
    EXPECT_EQ("-INF", common::formatFixed(-INFINITY, 4, 7));
}

}  // namespace
