#pragma once
// The planned stops of trovik: each code with its console text.

#include <cstdint>
#include <string_view>

#include "common/console.h"

namespace refiner {

/// The handled ends of a run: the usage banner ends it with exit status 0,
/// every other code with 1.
enum class StopCode : std::uint8_t {
    Usage = 1,           ///< the usage banner
    LogNotFound = 2,     ///< "Gamess file not found"
    TmpNotCreated = 3,   ///< "Can't create <name>": the trimmed log's new file, or the lock file
    DeckNotCreated = 4,  ///< "Can't create <inpfile>"
    NoStepHeader = 7,    ///< "Unexpected error"
    BeingRefined = 8,    ///< "<log> is being refined by another trovik"
    NoFinalGeometry = 9, ///< "No final geometry found in <log> - left as it is"
    LogReadOnly = 10,        ///< "<log> is read-only - left as it is" (Windows' read-only mark)
    ZipLibraryMissing = 11,  ///< "libzip.dll is missing beside trovik.exe - nothing was archived"
    LogIsItsDeck = 12,       ///< "<log> would be replaced by its own deck - rename it to <base>.log"
    StillBeingWritten = 13,  ///< "<log> is still being written by another program - left as it is"
};

/// What stopWithMessage throws: a planned stop, with the exit status it gives.
struct RefinerStop : common::PlannedStop {
    int exitStatus = 0;
};

/// Prints the code's lines and ends the run (throws RefinerStop).
/// `subject` is the file the message names (TmpNotCreated, BeingRefined,
/// LogReadOnly, ZipLibraryMissing).
/// `other` is a second name the message takes (LogIsItsDeck: the base name).
[[noreturn]] void stopWithMessage(StopCode code, std::string_view subject = {}, std::string_view other = {});

/// Prints the usage banner.
void showUsageBanner();

/// Prints the program's name and version: "trovik 1.0.0".
void showVersion();

}  // namespace refiner
