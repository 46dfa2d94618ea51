#pragma once
// The state of one melvar run, handed from stage to stage by reference.

#include <cstdint>
#include <string>

#include "common/dos_text.h"
#include "converter/deck_style.h"
#include "converter/molecule_charge.h"
#include "converter/settings.h"

namespace converter {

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
