#pragma once
// The restart deck, written in the second pass into its new file: the
// echoed cards up to the $DATA card and its group's head, the kept step's
// geometry (each atom followed by its inline basis), the $END card, and the
// groups echoed after $DATA; then what it lacks is said.

#include <string_view>

#include "refiner/refiner_run.h"

namespace refiner {

/// Keeps a geometry line of the kept step for the deck; a block that was
/// cut off gives none, for part of a molecule is worse than none.
void addGeometryLine(RefinerRun& run, std::string_view line);

/// Writes the deck once the kept step has been read: the job's cards up to
/// the $DATA card, upper-cased outside quoted text, then the title and the
/// point-group line as they stand and, unless the group is C1, one more
/// line; the kept step's geometry in the input's units, each atom followed
/// by its basis where the input gives the basis inside $DATA; the $END
/// card; and the groups that the log echoes after $DATA, up to the last
/// one it shows whole. Each group as the restart needs it: $EFRAG and
/// $FMOXYZ with the kept step's points, $CONTRL's COORD=PRINAXIS or CART
/// as COORD=UNIQUE, and no $GRAD of another geometry.
void writeDeck(RefinerRun& run);

/// The lines that say what the deck lacks, each of which makes the run's
/// exit status 1, and those that say what it changed.
void reportDeck(RefinerRun& run);

}  // namespace refiner
