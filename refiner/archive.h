#pragma once
// The last stage of a run: the archive, the size report and the clean-up.

#include <cstdint>
#include <string>
#include <vector>

#include "refiner/refiner_run.h"

namespace refiner {

/// Where the archive comes from.
enum class ArchiverKind {
    Named,    ///< the program $TROVIK_ARCHIVER names
    Found,    ///< zip, found on PATH
    BuiltIn,  ///< none named and no zip: trovik writes the archive itself
};
struct ArchiverChoice {
    ArchiverKind kind;
    std::string program;  ///< what to start (findProgram); "" for a named one that it does not find
};

/// $TROVIK_ARCHIVER when set and not empty; else zip when it is on PATH;
/// else trovik itself.
ArchiverChoice chooseArchiver();

/// The files handed to the archiver, by their bare names (they lie beside
/// the log): the log, then the backups, the companion file and the new deck
/// of the case at hand.
std::vector<std::string> archivedNames(const RefinerRun& run);

/// The archiver's arguments after its own name: the archive's base name
/// without a directory part, then archivedNames. A name that begins with '-'
/// is passed as "./" + name, so that the archiver cannot take it for an option.
std::vector<std::string> archiveArguments(const RefinerRun& run);

/// Starts `program` (as findProgram answers it; "" for none) with
/// `arguments` in `directory`, never through a shell, with its outputs
/// silenced, and waits for its end. Answers false when it could not be
/// started; what it then did is not looked at.
bool runArchiver(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory);

/// The built-in archiver: writes the files of archivedNames into the
/// archive with libzip, keeping what earlier runs put into it. Answers
/// false when libzip cannot be loaded.
bool archiveItself(const RefinerRun& run);

/// How much of the log's size before trimming `size` still takes, in
/// percent, rounded to a whole number and right-aligned in 4 characters.
std::string remainingPercent(std::uint64_t size, std::uint64_t originalLogSize);

/// Archives the refined log, the new deck and the companion files, reports
/// the sizes, erases what the archive holds and ends with "oK!".
void archiveAndReport(RefinerRun& run);

}  // namespace refiner
