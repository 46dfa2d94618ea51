#pragma once
// The first pass over the log: the head of the new deck from the echoed input
// cards, and the positions of the first and last optimisation step.

#include "refiner/refiner_run.h"

namespace refiner {

/// Reads the log once from its first line, writing the echoed cards up to and
/// including the head of $DATA to the deck and recording the step headers.
/// Ends the run with "Unexpected error" when the log holds no step header.
void scanSteps(RefinerRun& run);

}  // namespace refiner
