#pragma once
// The part of a HyperChem .hin file that melvar reads: the first molecule
// and its atom lines, one at a time, each written out before the next is read.

#include "converter/converter_run.h"
#include "converter/deck_writers.h"

namespace converter {

/// Passes over everything up to and including the first line that begins
/// with "mol 1". Stops the run with NoMolecule when there is none, or when
/// nothing follows it.
void findFirstMolecule(ConverterRun& run);

/// Reads the molecule's atom lines and writes the deck lines of each. Returns
/// once a line that belongs to no atom ends the list; stops the run with
/// DestroyedFile when the file ends inside the list.
void readAtomList(ConverterRun& run);

/// Reads the rest of an atom line after its "atom ", up to the start of the
/// next line. Stops the run with DestroyedFile when the file ends before a
/// field; a number that is not one is I/O error 106.
AtomRecord readAtomLine(ConverterRun& run);

/// The whole conversion: molecule, deck head, atom lines, closing line.
[[noreturn]] void convertMolecule(ConverterRun& run);

}  // namespace converter
