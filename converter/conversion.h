#pragma once
// The conversion: the HIN reader hands each atom to the deck styles in force.

#include "converter/converter_run.h"
#include "converter/stop_codes.h"

namespace converter {

/// Reads the molecules of `run.hinFile` and writes the deck into `run.deck`:
/// each style's head, each atom's lines in file order, each style's end.
/// Answers NoMolecule (nothing written), DestroyedFile (the deck without its
/// end) or Ok. A failed read or write is thrown as common::IoError.
StopCode convertMolecules(ConverterRun& run);

/// convertMolecules into the run's new deck file, which then takes the
/// deck's name: after Ok and DestroyedFile, and after a failed read (the
/// deck keeps every line written before it, so the user sees how far the
/// conversion came). After NoMolecule, or when the deck itself cannot be
/// written, the new file is dropped and an old deck stays as it was.
StopCode convertIntoDeck(ConverterRun& run);

}  // namespace converter
