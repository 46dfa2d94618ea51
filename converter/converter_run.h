#pragma once
// The state of one melvar run, handed from stage to stage by reference, and
// the planned ends of a run with their messages and exit statuses.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"
#include "converter/deck_style.h"
#include "converter/molecule_charge.h"

namespace converter {

/// Longest line kept from hin.cfg (the keyword line and each GAMESS line).
inline constexpr std::size_t maxConfiguredLine = 80;
/// How many lines a GAMESS deck may begin with.
inline constexpr std::size_t gamessHeaderSlots = 10;

/// The keyword line of a deck when hin.cfg sets none: "Nothing" and 45 blanks.
inline constexpr std::string_view defaultKeywordLine = "Nothing                                             ";

/// The run's choices of deck styles and head lines: the defaults below, then
/// hin.cfg, then the command-line options. Without a GAMESS section in
/// hin.cfg a GAMESS deck begins with the same default line as an AMPAC deck.
struct ConverterSettings {
    DeckStyles styles;  ///< the deck styles in force; none by default
    std::array<std::string, gamessHeaderSlots> gamessHeaderLines{std::string(defaultKeywordLine)};  ///< GAMESS head
    std::string ampacKeywordLine{defaultKeywordLine};  ///< the line an AMPAC deck begins with
    std::uint8_t gamessHeaderCount = 1;                ///< slots of gamessHeaderLines in use, from the first
};

/// How the atom lists may be spread over threads (converter/parallel_atoms.h).
struct ParallelPlan {
    unsigned threads = 1;                 ///< 1: the sequential reader alone
    std::size_t chunkBytes = 1024 * 1024;  ///< input bytes a thread takes at a time
};

/// Everything the conversion of one HIN file carries from the command line
/// to the last deck line.
struct ConverterRun {
    ConverterSettings settings;
    std::string hinFileName;  ///< the HIN file as named on the command line; empty when none was
    std::string hinBaseName;  ///< its name part, case as typed
    common::TextReader hinFile;
    std::string deckName;      ///< the deck's name in the current directory
    std::string deckTempName;  ///< the new file the deck is written to until it takes its name
    bool deckReplacesAFile = false;  ///< a file had the deck's name when the run began
    DeckOutput deck;
    std::uint64_t deckHeadBytes = 0;  ///< the bytes of the deck's head, in front of the first atom line
    ChargeTally charges;              ///< the atoms' charges read so far
    std::string chargeNote;           ///< what is said of the charge just before "oK!"; empty for nothing
    ParallelPlan parallel;
};

/// The planned ends of a run, each with its fixed lines.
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

/// The lines a stop code prints, "\n" between them; empty for none. Each
/// "{}" stands for a word that the stop names: the HIN file of NoMolecule,
/// the line number and text of UnknownSetting, the word of UnknownOption.
std::string_view stopMessage(StopCode code);

/// 0 after "oK!", the usage text, the about text and the version; 2 after
/// an unknown option, as for any program's misused command line; 1 after
/// every other message.
int exitStatusOf(StopCode code);

/// Prints the lines of `stop` and answers its exit status: for a stop
/// before any file is converted.
int stopRun(const Stop& stop);

/// Closes the HIN file, prints the code's lines and answers the exit status;
/// after "oK!", what is said of the molecule's charge comes first.
/// The deck has been put in place or abandoned before, so that a deck which
/// cannot be written out is reported as the failure it is, never as "oK!".
int stopWithMessage(ConverterRun& run, StopCode code);

/// The whole run of melvar on its arguments (without the program name):
/// each HIN file named is converted in turn, as a run of its own would
/// convert it. Answers the first exit status that is not 0, or 0. A
/// failure that melvar does not handle ends the file it happens in with its
/// diagnostic and exit status; one of the console itself is thrown as
/// common::IoError.
int runConverter(std::span<const std::string_view> arguments);

}  // namespace converter
