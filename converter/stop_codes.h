#pragma once
// The planned ends of a melvar run: each code with its console lines and
// its exit status.

#include <cstdint>
#include <string>
#include <vector>

namespace converter {

/// The planned ends of a run.
enum class StopCode : std::uint8_t {
    NotHin = 0,
    Usage = 1,
    ReadingError = 2,
    WritingError = 3,
    NoMolecule = 4,
    DestroyedFile = 5,
    Ok = 6,
    TooManyHeaderLines = 7,
    About = 8,
    Version = 9,
    UnknownSetting = 10,
    UnknownOption = 11,
    Help = 12,
    UnknownHeading = 13,
    UnclosedGamessGroup = 14,
    ConfigurationNotText = 15,
    HinIsADevice = 16,
};

/// A planned end with the words its message names, in order, and what
/// standard error is to say of its cause.
struct Stop {
    StopCode code;
    std::vector<std::string> words;
    std::string causeFile = {};  ///< the file the cause is about; "" for the call as a whole
    std::string cause = {};      ///< why the stop came, in a few words; "" for nothing to add
};

/// Prints the lines of `stop.code`, each "{}" replaced by the next of its
/// words (the HIN file of NoMolecule and HinIsADevice, the line number and
/// text of UnknownSetting and UnknownHeading, the line number and group of
/// UnclosedGamessGroup, the word of UnknownOption), then its cause on
/// standard error, "melvar: <file>: <cause>", and ends the file's run
/// (throws common::PlannedStop) with the exit status: 0 after "oK!", the
/// usage, help and about texts and the version; 2 after an unknown option,
/// as for any program's misused command line; 1 after every other message.
[[noreturn]] void stopWithMessage(const Stop& stop);

/// The program's name in its diagnostics.
inline constexpr const char* programName = "melvar";

}  // namespace converter
