#pragma once
// The second pass: the trimmed log (head, FINAL STEP banner, kept step) and,
// with the kept step's geometry, the new deck (restart_deck.h), each written
// to a new file beside the one it replaces; then both are put in place.

#include "refiner/refiner_run.h"

namespace refiner {

/// Creates the new deck and, unless the log is trimmed already, the trimmed
/// log as new hidden files beside the deck and the log; writes them in full
/// and makes them durable. Nothing the user had is changed.
void trimLog(RefinerRun& run);

/// Moves the old decks to their backup names, then the new deck to its name
/// and the trimmed log over the log, each in one rename, and says what the
/// deck lacks. At every moment an old deck has its own name or its backup's,
/// and the log's name holds the whole original or the whole trimmed log.
void putInPlace(RefinerRun& run);

}  // namespace refiner
