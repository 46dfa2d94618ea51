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
};

/// A planned end with the words its message names, in order.
struct Stop {
    StopCode code;
    std::vector<std::string> words;
};

/// Prints the lines of `code`, each "{}" replaced by the next of `words`
/// (the HIN file of NoMolecule, the line number and text of
/// UnknownSetting, the word of UnknownOption), and answers the exit status:
/// 0 after "oK!", the usage text, the about text and the version; 2 after
/// an unknown option, as for any program's misused command line; 1 after
/// every other message.
int reportStop(StopCode code, const std::vector<std::string>& words = {});

}  // namespace converter
