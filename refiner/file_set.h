#pragma once
// Start-up: names, backups of an old deck, companion files, and the three
// files the two passes work on.

#include "refiner/refiner_run.h"

namespace refiner {

/// The base name: the argument cut before its first '.', which may lie in a
/// directory part ("run.1/mol.log" gives "run"); the whole argument without one.
std::string baseNameOf(const std::string& argument);

/// Checks the argument, moves an existing deck aside, notes a companion .hin
/// file, measures the log and opens the log, "tmpfile" and the new deck.
/// Ends the run through stopWithMessage when one of them cannot be had.
void prepareFileSet(RefinerRun& run, int argc, char* argv[]);

}  // namespace refiner
