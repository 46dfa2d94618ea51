#pragma once
// The second pass: the trimmed log (head, FINAL STEP banner, last step), the
// final geometry for the deck, and the trimmed log put in the log's place.

#include "refiner/refiner_run.h"

namespace refiner {

/// Reads the log again, writes the trimmed log to "tmpfile" and the final
/// geometry and " $END" to the deck, closes the three files and replaces the
/// log by the trimmed one (or, for a log already trimmed, drops "tmpfile").
void trimLog(RefinerRun& run);

/// Puts the complete file `replacement` in place of `target` so that
/// `target` always names either its old or its new content, also when the
/// two lie on different file systems. `replacement` is gone afterwards.
void replaceFileSafely(const std::string& replacement, const std::string& target);

}  // namespace refiner
