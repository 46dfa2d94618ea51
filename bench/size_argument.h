#pragma once
// The --size argument of the generators.

#include <cstdint>
#include <cstdlib>

/// "10M" gives 10000000; K, M and G are powers of 1000.
inline bool parseSize(const char* text, std::uint64_t& size) {
    char* end = nullptr;
    size = std::strtoull(text, &end, 10);
    if (end == text) return false;
    if (*end == 'K') size *= 1000, ++end;
    else if (*end == 'M') size *= 1000 * 1000, ++end;
    else if (*end == 'G') size *= 1000 * 1000 * 1000, ++end;
    return *end == '\0';
}
