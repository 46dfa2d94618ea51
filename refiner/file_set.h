#pragma once
// Start-up: names, the lock on the base name, the log, and the old decks and
// companion file beside it. Nothing on disk is changed here.

#include <string>

#include "refiner/refiner_run.h"

namespace refiner {

/// The parts of a log's name as typed.
struct LogNameParts {
    std::string directoryPart;  ///< up to and including the last directory separator, "" for none
    std::string logFileName;    ///< the rest: the log's own name
    std::string stem;           ///< the own name cut before its first '.'
};

/// Splits a log's name: "../calc/mol.opt.log" gives "../calc/", "mol.opt.log"
/// and "mol". A '.' in the directory part never counts.
LogNameParts splitLogName(const std::string& argument);

/// Checks the argument, takes the lock on its base name, measures and opens
/// the log and notes which old decks and which companion file lie beside
/// it. Ends the run through stopWithMessage when one of them cannot be had.
void prepareFileSet(RefinerRun& run, const std::string& argument);

}  // namespace refiner
