#pragma once
// The state of one melvar run, handed from stage to stage by reference.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace converter
