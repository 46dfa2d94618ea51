#pragma once
// The fixed-point text worked out the slow way, for the tests and the fuzz
// target to hold formatFixed and writeFixedQuickly against: from the exact
// decimal expansion of the double, which glibc's "%.1100f" prints in full
// (a double has at most 1074 fraction digits), rounded by digit strings.

#include <cmath>
#include <cstdio>
#include <string>

namespace common {

/// What formatFixed must give for `value`, `width` and `decimals` (0 to 10).
inline std::string exactFixedText(double value, int width, int decimals) {
    std::string number;
    if (!std::isfinite(value)) {
        number = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    } else {
        char expansion[1500];
        std::snprintf(expansion, sizeof expansion, "%.1100f", std::fabs(value));
        std::string digits(expansion);
        std::size_t point = digits.find('.');  // integer digits, at least the one "0"
        digits.erase(point, 1);
        const std::size_t firstNonZero = std::min(digits.find_first_not_of('0'), digits.size());
        // Rounded at the last decimal or at the 11th significant digit, whichever comes first.
        const std::size_t kept = std::min(point + static_cast<std::size_t>(decimals), firstNonZero + 11);
        const bool up = digits[kept] >= '5';  // the exact rest is at least one half
        digits.resize(kept);
        if (up) {
            std::size_t i = kept;
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            if (i > 0) {
                ++digits[i - 1];
            } else {
                digits.insert(digits.begin(), '1');
                ++point;
            }
        }
        digits.resize(point + static_cast<std::size_t>(decimals), '0');  // later positions print "0"
        if (value < 0) number += '-';
        number.append(digits, 0, point);
        if (decimals > 0) {
            number += '.';
            number.append(digits, point);
        }
    }
    const auto columns = static_cast<std::size_t>(width);
    return std::string(number.size() < columns ? columns - number.size() : 0, ' ') + number;
}

}  // namespace common
