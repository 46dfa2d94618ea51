#pragma once
// What melvar keeps of one HIN atom line: what the HIN reader hands to the
// deck writers.

#include <cstdint>
#include <string_view>

namespace converter {

/// One atom: its symbol field as read, its partial charge and its
/// Cartesian coordinates.
struct AtomRecord {
    char symbolField[3] = {};       ///< " C ", " Cl": the characters in front of the element as read
    std::uint8_t symbolLength = 0;  ///< 3, or fewer when the line ended sooner
    double charge = 0;              ///< the partial charge, in elementary charges
    double x = 0, y = 0, z = 0;     ///< Cartesian coordinates as they stand in the file

    std::string_view symbol() const { return {symbolField, symbolLength}; }
};

}  // namespace converter
