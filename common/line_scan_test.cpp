/*
 * Checks the prepared line-head lookup against a plain search over random sets of heads, then the
 * refusal of bad input and the choice of vector level. The level is shared by the whole process,
 * so the last test ends on the widest one instead of leaving the scalar code in use.
 */
#include "common/line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(LineHeads, MatchesExactlyItsHeadsWhicheverTheyAre) {
    // Sets of 1 to 8 heads from a few letters, so that sets share bytes and
    // near misses abound; every head matches, and nothing else does.
    std::uint64_t state = 11;
    const auto next = [&state](std::uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits are taken because the low bits of such a generator repeat after short
        // cycles; the fixed seed gives the same sets on every run.
        return (state >> 33) % n;
    };
    const std::string_view alphabet = " 1NSERCH=\r\n";
    const auto randomHead = [&] {
        std::string head;
        for (std::size_t i = 0; i < common::LineHeads::length; ++i) head += alphabet[next(alphabet.size())];
        return head;
    };
    for (int set = 0; set < 500; ++set) {
        std::vector<std::string> owned;
        // The count is drawn once, in the loop's initialiser. Equal heads may turn up, and
        // LineHeads lets them share a slot.
        for (std::size_t count = 1 + next(common::LineHeads::maxHeads); owned.size() < count;) owned.push_back(randomHead());
        const std::vector<std::string_view> heads(owned.begin(), owned.end());
        const common::LineHeads prepared(heads);
        for (const std::string& head : owned) EXPECT_TRUE(prepared.matches(head.data())) << head;
        for (int probe = 0; probe < 200; ++probe) {
            std::string other = owned[next(owned.size())];
            other[next(other.size())] = alphabet[next(alphabet.size())];  // often a near miss, sometimes a head
            const bool isHead = std::find(owned.begin(), owned.end(), other) != owned.end();
            EXPECT_EQ(isHead, prepared.matches(other.data())) << other;
        }
    }
}

TEST(LineHeads, NoHeadMatchesNothingAndBadHeadsAreRefused) {
    const common::LineHeads none{std::span<const std::string_view>{}};
    // An empty set leaves the table all zeros, so eight zero bytes would equal its entry; only the
    // count check in matches rejects them.
    EXPECT_FALSE(none.matches("\0\0\0\0\0\0\0\0"));
    EXPECT_FALSE(none.matches("1NSERCH="));
    constexpr std::string_view tooShort[] = {"1NSERCH"};
    EXPECT_THROW(common::LineHeads{tooShort}, std::invalid_argument);
    const std::vector<std::string_view> tooMany(common::LineHeads::maxHeads + 1, "1NSERCH=");
    EXPECT_THROW(common::LineHeads{tooMany}, std::invalid_argument);
}

TEST(SimdLevel, NeverGoesAboveWhatTheProcessorHas) {
    const common::SimdLevel best = common::supportedSimdLevel();
    EXPECT_EQ(common::SimdLevel::Scalar, common::useSimdLevel(common::SimdLevel::Scalar));
    // Avx2 is the highest level, so the request is cut down to whatever is supported.
    EXPECT_EQ(best, common::useSimdLevel(common::SimdLevel::Avx2));
    EXPECT_EQ(best, common::activeSimdLevel());
}

}  // namespace
