#pragma once
// The first pass over the log, which writes nothing: the echoed input cards
// (where the deck's head and the groups after $DATA lie, and whether the
// job asks for a Z-matrix) and the optimisation steps (the first, the last,
// and the last one whose geometry block is complete). The deck's head and
// those groups are copied later from the positions found here.

#include "refiner/refiner_run.h"

namespace refiner {

/// Reads the log once from its first line. Ends the run with "Unexpected
/// error" when the log holds no step header; nothing has been written then.
void scanSteps(RefinerRun& run);

/// Writes the deck's head: the echoed cards up to and including the $DATA
/// card, upper-cased (columns 13 to 200), then the title and the point-group
/// line as they stand and, unless the group is C1, one more line.
void writeDeckHead(RefinerRun& run);

/// Writes the groups that the log echoes after the $DATA group's $END card,
/// up to the last one that the echo shows whole, card by card, upper-cased.
void writeLaterGroups(RefinerRun& run);

}  // namespace refiner
