#pragma once
// The first pass over the log, which writes nothing. Two searches: the
// echoed input cards at the start of the log (where the deck's head and the
// groups after $DATA lie, and whether the job asks for a Z-matrix), and the
// optimisation steps in the rest (the first, the last, and the last one
// whose geometry block is complete). The deck's head and those groups are
// copied later from the positions found here.

#include "refiner/refiner_run.h"
#include "refiner/step_search.h"

namespace refiner {

/// How the first pass reads the log. Every way finds the same. The log is
/// read into buffers: a view of it mapped into memory was measured no faster
/// with one thread and slower with several, and a log that another program
/// shortens under such a view would end the run with a bus error.
struct ScanWays {
    unsigned workers = 0;  ///< threads that search for steps; 0: as many as pay for this log here
};

/// Reads the log once from its first line, the way that suits it on this
/// machine. Ends the run with "Unexpected error" when the log holds no step
/// header; nothing has been written then.
void scanSteps(RefinerRun& run);
/// The same, read in the ways given.
void scanSteps(RefinerRun& run, const ScanWays& ways);

/// Follows the echoed cards from the start of the log: the deck's head up to
/// the $DATA card and the lines of its group's head, then the echo of the
/// cards after them up to its end. Answers the lines that were read as the
/// $DATA group's head, which are no step headers whatever they hold.
LineRange scanEchoedCards(RefinerRun& run);

}  // namespace refiner
