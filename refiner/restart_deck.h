#pragma once
// The restart deck, written in the second pass into its new file: the
// echoed cards up to the $DATA card and its group's head, the kept step's
// geometry (each atom followed by its inline basis), the $END card, and the
// groups echoed after $DATA; then what it lacks is said.

#include <string_view>

#include "refiner/refiner_run.h"

namespace refiner {

/// Writes the deck's head: the echoed cards up to and including the $DATA
/// card, upper-cased (columns 13 to 200), then the title and the point-group
/// line as they stand and, unless the group is C1, one more line.
void writeDeckHead(RefinerRun& run);

/// Keeps a geometry line of the kept step for the deck; a block that was
/// cut off gives none, for part of a molecule is worse than none.
void addGeometryLine(RefinerRun& run, std::string_view line);

/// Writes the rest of the deck: the geometry kept, each atom's line followed
/// by the atom's basis where the input gives the basis inside $DATA (basis
/// sets that do not pair with the geometry's atoms are left out), the $END
/// card, and the groups that the log echoes after the $DATA group's $END
/// card, up to the last one that the echo shows whole, upper-cased.
void writeDeckBody(RefinerRun& run);

/// The lines that say what the deck lacks; a deck whose cards the log shows
/// only in part makes the run's exit status 1.
void reportDeck(RefinerRun& run);

}  // namespace refiner
