#pragma once
// The AMPAC and GAMESS input decks: head, one line per atom, closing line.
// Each style flag acts by itself; with both set, the one file carries both
// decks interleaved (AMPAC line, then GAMESS line, for every atom).

#include "converter/converter_run.h"

namespace converter {

/// What melvar keeps of one HIN atom line.
struct AtomRecord {
    char symbolField[3] = {};       ///< " C ", " Cl": the characters in front of the element as read
    std::uint8_t symbolLength = 0;  ///< 3, or fewer when the line ended sooner
    double x = 0, y = 0, z = 0;     ///< Cartesian coordinates as they stand in the file

    std::string_view symbol() const { return {symbolField, symbolLength}; }
};

/// Writes the head of each selected deck.
void writeDeckHeaders(ConverterRun& run);

/// Writes the AMPAC and/or GAMESS line of one atom. The GAMESS line looks the
/// symbol up, which may print the unknown-symbol warning.
void writeAtomLines(ConverterRun& run, const AtomRecord& atom);

/// Writes the GAMESS closing line and ends the run with "oK!".
[[noreturn]] void finishDeck(ConverterRun& run);

}  // namespace converter
