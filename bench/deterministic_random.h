#pragma once
// The random numbers of the input generators: a small xorshift64* generator,
// so that every machine writes the same inputs for the same seed.

#include <cstdint>

struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    /// Uniform in [low, high).
    double uniform(double low, double high) { return low + (high - low) * static_cast<double>(next() >> 11) * 0x1p-53; }
    /// Uniform in [0, n).
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};
