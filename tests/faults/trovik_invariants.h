#pragma once
// What must hold of a trovik run however it ended: the log's name holds the
// whole original or the whole trimmed log, a file is gone only when the
// archive holds it byte for byte, an old deck is never lost, and the run
// ends with a planned message or its I/O-error diagnostic, never "oK!" after
// a failure that left the job undone.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/faults/fault_run.h"

namespace faults {

/// The files a run starts from.
struct TrovikCase {
    std::string what;
    std::string logFileName;  ///< e.g. "mol.log"
    std::string logContent;
    std::vector<std::pair<std::string, std::string>> companions;  ///< files beside the log: name, content
    bool logOnOtherFileSystem = false;
    /// The entries of a mol.zip that an earlier leg of the job left: name, content.
    std::vector<std::pair<std::string, std::string>> earlierArchive = {};
    /// No zip on PATH: trovik writes the archive itself.
    bool ownArchive = false;
};

/// Where one run lies: the current directory and the log's own directory.
struct TrovikLayout {
    std::filesystem::path workDirectory;
    std::filesystem::path logDirectory;
    std::string logArgument;  ///< the log's name as typed
    bool ownArchive = false;  ///< runs find no zip on PATH, and archive themselves

    std::filesystem::path beside(const std::string& fileName) const { return logDirectory / fileName; }
    /// The name trovik gives a companion file: the base name and `extension`.
    std::string companionArgument(const std::string& extension) const;
    std::string stem() const;  ///< the base name's last component, "mol"
};

/// The hidden files in the layout's directories: trovik's lock and the new
/// files it had not yet put in place (no test puts any other there).
std::vector<std::string> hiddenFilesIn(const TrovikLayout& layout);

/// What a clean run of a case makes, found by running it.
struct TrovikExpectation {
    std::string originalLog;
    std::string trimmedLog;
    std::string deckFileName;  ///< "mol.inp" or "mol.dat"
    std::string deck;
    /// Each old deck: its name, its backup's name, its content.
    std::vector<std::vector<std::string>> oldDecks;
    /// Files a clean run with the real archiver erases.
    std::vector<std::string> erasedByCleanRun;
    /// What the archive held before the run; none of it may ever be lost.
    std::vector<std::pair<std::string, std::string>> earlierEntries;
    /// The number of the operation that puts the new deck in place in a clean
    /// run; 0 when a clean run makes none.
    long deckCreatedAt = 0;
};

/// What the case's own files say of any run: the original log, the name of
/// the new deck and where each old deck goes.
TrovikExpectation expectedNames(const TrovikCase& c);

/// Finds what a clean run of `c` (the log beside the current directory's
/// files) makes and erases, by running `trovik` on copies under `scratch`.
TrovikExpectation cleanExpectation(const TrovikCase& c, const std::string& trovik,
                                   const std::filesystem::path& scratch);

/// Writes the case's files into the layout's directories.
void setUpCase(const TrovikCase& c, const TrovikLayout& layout);

/// The entries of a ZIP archive that read back whole (libzip checks each
/// entry's CRC-32 as it reads), by their last path component.
std::multimap<std::string, std::string> readableEntries(const std::filesystem::path& zip);

/// The content of `path` when it is a regular file.
std::optional<std::string> fileContent(const std::filesystem::path& path);

/// Every invariant that the files left in `layout` break. `deckCreated`
/// says whether the run got as far as putting the new deck in place.
std::vector<std::string> brokenFileInvariants(const TrovikLayout& layout, const TrovikExpectation& expected,
                                              bool deckCreated);

/// Every rule about how a run ended that `outcome` breaks, for a run that
/// was not killed.
std::vector<std::string> brokenOutcomeRules(const TrovikLayout& layout, const TrovikExpectation& expected,
                                            const RunOutcome& outcome);

}  // namespace faults
