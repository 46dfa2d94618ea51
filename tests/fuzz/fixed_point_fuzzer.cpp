// The fixed-point output of any double, width and count of decimals,
// against the exact decimal expansion of the double.
//
// Promises checked on every input, beyond the sanitizers' own:
// - formatFixed gives the text rounded from the exact expansion: at the last
//   decimal or at the 11th significant digit, halves away from zero;
// - writeFixedQuickly, given just the room it asks for, writes the same text
//   or answers null, and answers null only for a value it leaves to the
//   general path (not finite, 10^21 or more, or a text longer than its room).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fixed_point.h"
#include "common/fixed_point_reference.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const int width = provider.ConsumeIntegralInRange<int>(0, 40);
    const int decimals = provider.ConsumeIntegralInRange<int>(0, 10);
    // The bits of the double as they come, or a value near a decimal tie
    // (an integer scaled by a power of ten), where rounding goes wrong first.
    double value = 0;
    if (provider.ConsumeBool()) {
        value = std::bit_cast<double>(provider.ConsumeIntegral<std::uint64_t>());
    } else {
        const auto significand = provider.ConsumeIntegral<std::int64_t>();
        value = static_cast<double>(significand) * std::pow(10.0, provider.ConsumeIntegralInRange<int>(-25, 25));
        if (provider.ConsumeBool()) value = std::nextafter(value, provider.ConsumeBool() ? 0.0 : INFINITY);
    }
    const std::string want = common::exactFixedText(value, width, decimals);
    fuzzing::require(common::formatFixed(value, width, decimals) == want, "formatFixed differs from the exact text");

    std::vector<char> room(static_cast<std::size_t>(std::max(width, common::quickFixedRoom)));
    const char* end = common::writeFixedQuickly(room.data(), value, width, decimals);
    const std::size_t textLength = want.size() - want.find_first_not_of(' ');
    const bool leftToTheGeneralPath = !std::isfinite(value) || std::fabs(value) >= 1e21 ||
                                      textLength > static_cast<std::size_t>(common::quickFixedRoom);
    if (end == nullptr) {
        fuzzing::require(leftToTheGeneralPath, "writeFixedQuickly refused a value it can write");
    } else {
        fuzzing::require(!leftToTheGeneralPath, "writeFixedQuickly wrote a value it leaves to the general path");
        const std::string written(room.data(), static_cast<std::size_t>(end - room.data()));
        fuzzing::require(written == want, "writeFixedQuickly differs from the exact text");
    }
    return 0;
}
