#pragma once
// The choices a melvar run is made with: the deck styles and head lines
// (from the defaults, hin.cfg and the options) and how the atom lists may
// be spread over threads. Every file of a run is converted with them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/deck_style.h"

namespace converter {

/// Longest line kept from hin.cfg (the keyword line and each GAMESS line).
inline constexpr std::size_t maxConfiguredLine = 80;
/// How many cards a GAMESS deck may begin with: far more than the input
/// of any real job, and a bound on what a stray hin.cfg can make melvar hold.
inline constexpr std::size_t gamessHeaderSlots = 10000;

/// The keyword line of a deck when hin.cfg sets none: "Nothing" and 45 blanks.
inline constexpr std::string_view defaultKeywordLine = "Nothing                                             ";

/// The run's choices of deck styles and head lines: the defaults below, then
/// hin.cfg, then the command-line options. Without a GAMESS section in
/// hin.cfg a GAMESS deck begins with the same default line as an AMPAC deck.
struct ConverterSettings {
    DeckStyles styles;  ///< the deck styles in force; none by default
    std::vector<std::string> gamessHeaderLines{std::string(defaultKeywordLine)};  ///< the GAMESS head's cards
    std::string ampacKeywordLine{defaultKeywordLine};  ///< the line an AMPAC deck begins with
};

/// How the atom lists may be spread over threads (converter/parallel_atoms.h).
struct ParallelPlan {
    unsigned threads = 1;                 ///< 1: the sequential reader alone
    std::size_t chunkBytes = 1024 * 1024;  ///< input bytes a thread takes at a time
};

}  // namespace converter
