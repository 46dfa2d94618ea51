#pragma once
// The planned stops of trovik: each code with its console text.

#include <cstdint>

namespace refiner {

/// The handled failures of a run; every one ends the program with status 0.
enum class StopCode : std::uint8_t {
    Usage = 1,           ///< the usage banner
    LogNotFound = 2,     ///< "Gamess file not found"
    TmpNotCreated = 3,   ///< "Can't create <tmpfile>"
    DeckNotCreated = 4,  ///< "Can't create <inpfile>"
    NoStepHeader = 7,    ///< "Unexpected error"
};

/// Prints the code's lines and ends the run (throws common::PlannedStop).
[[noreturn]] void stopWithMessage(StopCode code);

}  // namespace refiner
