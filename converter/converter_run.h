#pragma once
// The state of one melvar run, handed from stage to stage by reference, and
// the one way a run ends with a message.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/dos_text.h"

namespace converter {

/// Longest line kept from hin.cfg (the keyword line and each GAMESS line).
inline constexpr std::size_t maxConfiguredLine = 80;
/// How many lines a GAMESS deck may begin with.
inline constexpr std::size_t gamessHeaderSlots = 10;

/// The keyword line of a deck when hin.cfg sets none: "Nothing" and 45 blanks.
inline constexpr std::string_view defaultKeywordLine = "Nothing                                             ";

/// The run's choices of deck style and head lines: the defaults below, then
/// hin.cfg, then the command-line options. Without a GAMESS section in
/// hin.cfg a GAMESS deck begins with the same default line as an AMPAC deck.
struct ConverterSettings {
    bool gamessStyle = false;  ///< write a GAMESS input deck
    bool ampacStyle = false;   ///< write an AMPAC input deck (names the deck .dat)
    std::array<std::string, gamessHeaderSlots> gamessHeaderLines{std::string(defaultKeywordLine)};  ///< GAMESS head
    std::string ampacKeywordLine{defaultKeywordLine};  ///< the line an AMPAC deck begins with
    std::uint8_t gamessHeaderCount = 1;                ///< slots of gamessHeaderLines in use, from the first
};

/// Everything one run carries from the command line to the last deck line.
struct ConverterRun {
    ConverterSettings settings;
    std::string hinFileName;  ///< the HIN file as named on the command line; empty when none was
    std::string hinBaseName;  ///< its name part, at most 8 characters, case as typed
    common::TextReader hinFile;
    common::TextWriter outputDeck;
    std::string deckLine;  ///< reused for every deck line, so that no line allocates
};

/// The planned ends of a run; each prints its fixed lines and exits with 0.
enum class StopCode : std::uint8_t {
    NotHin = 0,
    Usage = 1,
    ReadingError = 2,
    WritingError = 3,
    NoMolecule = 4,
    DestroyedFile = 5,
    Ok = 6,
    TooManyHeaderLines = 7,
};

/// The lines a stop code prints, "\n" between them; empty for none.
std::string_view stopMessage(StopCode code);

/// What stopWithMessage throws; the program then ends with exit status 0.
struct ConverterStop : common::PlannedStop {
    StopCode code;
};

/// Closes the HIN file, then the deck (writing out all of it), prints the
/// code's lines and ends the run. Closing comes first so that a deck which
/// cannot be written out is reported as the failure it is, never as "oK!".
[[noreturn]] void stopWithMessage(ConverterRun& run, StopCode code);

}  // namespace converter
