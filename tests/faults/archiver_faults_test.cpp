// Archivers that misbehave: killed by a signal, writing nothing, leaving an
// archive of an earlier run, a truncated or a corrupt one, or skipping a
// file. Whatever the archiver does, trovik erases only what the archive
// holds byte for byte, and says which files it kept.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/faults/fault_run.h"
#include "tests/faults/trovik_invariants.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string waterLog = faults::contentOf(EXAMPLES_DIR "/water.log");
const std::string oldDeck = "old GAMESS deck\r\n";

/// A run of `argv` in `directory`, without the seam.
faults::FaultRun plainRun(const fs::path& directory, const fs::path& scratch, std::vector<std::string> argv,
                          std::vector<std::string> environment = {}) {
    faults::FaultRun run;
    run.directory = directory;
    run.scratch = scratch;
    run.argv = std::move(argv);
    run.environment = std::move(environment);
    return run;
}

struct Case {
    const char* what;
    const char* script;                    ///< the archiver: a shell script given trovik's arguments
    std::vector<std::string> left;         ///< every file left
    std::vector<std::string> kept;         ///< the files reported as kept, in order
    const char* earlierArchive = nullptr;  ///< a mol.zip already there: made by zip from these files' content
};

// Each script gets: base name, log, then the names of the row (mol.in~ mol.inp mol.inp).
const Case cases[] = {
    {"killed by a signal before it writes anything", "kill -KILL $$\n", {"mol.inp", "mol.in~", "mol.log"}, {}},
    {"killed by a signal half-way through the archive",
     "zip -q \"$@\"\nhead -c 700 \"$1.zip\" > part && mv part \"$1.zip\"\nkill -KILL $$\n",
     {"mol.inp", "mol.in~", "mol.log", "mol.zip"},
     {"mol.in~", "mol.log", "mol.inp"}},
    {"exits 0 but writes nothing", "exit 0\n", {"mol.inp", "mol.in~", "mol.log"}, {}},
    {"fails and leaves the archive of an earlier run, same names and sizes",
     "exit 12\n",
     {"mol.inp", "mol.in~", "mol.log", "mol.zip"},
     {"mol.in~", "mol.log", "mol.inp"},
     "same sizes"},
    {"writes an archive cut short (no central directory)",
     "zip -q \"$@\"\nsize=$(wc -c < \"$1.zip\")\nhead -c $((size - 40)) \"$1.zip\" > part && mv part \"$1.zip\"\n",
     {"mol.inp", "mol.in~", "mol.log", "mol.zip"},
     {"mol.in~", "mol.log", "mol.inp"}},
    {"writes an archive whose data is damaged, its directory intact",
     "zip -q \"$@\"\nprintf 'DAMAGED DATA....' | dd of=\"$1.zip\" bs=1 seek=120 conv=notrunc 2>/dev/null\n",
     {"mol.log", "mol.zip"},  // the log's data, the first entry's, is damaged; the others' are whole
     {"mol.log"}},
    {"skips the deck and the backup",
     "zip -q \"$1\" \"$2\"\n",
     {"mol.inp", "mol.in~", "mol.zip"},
     {"mol.in~", "mol.inp"}},
};

TEST(ArchiverFaults, NothingUnverifiedIsErasedWhateverTheArchiverDoes) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir root;
        const fs::path work = root.path() / "work";
        faults::TrovikLayout layout{work, work, "mol.log"};
        faults::setUpCase({c.what, "mol.log", waterLog, {{"mol.inp", oldDeck}}}, layout);

        faults::TrovikExpectation expected;
        expected.originalLog = waterLog;
        expected.deckFileName = "mol.inp";
        expected.oldDecks = {{"mol.inp", "mol.in~", oldDeck}};
        expected.erasedByCleanRun = {"mol.in~", "mol.log", "mol.inp"};
        {
            // What the run makes, without an archive.
            const fs::path made = root.path() / "made";
            faults::setUpCase({c.what, "mol.log", waterLog, {{"mol.inp", oldDeck}}}, {made, made, "mol.log"});
            const faults::FaultRun plain =
                plainRun(made, root.path() / "made-scratch", {TROVIK_PATH, "mol.log"}, {"TROVIK_ARCHIVER=true"});
            ASSERT_EQ(1, faults::runProgram(plain).exitStatus) << "no archive made";
            expected.trimmedLog = faults::contentOf(made / "mol.log");
            expected.deck = faults::contentOf(made / "mol.inp");
            if (c.earlierArchive != nullptr) {
                // The same names and sizes, other bytes: only the CRC-32 tells them apart.
                fs::create_directories(root.path() / "earlier");
                for (const char* name : {"mol.log", "mol.in~", "mol.inp"}) {
                    std::string other = faults::contentOf(made / name);
                    other[0] = other[0] == 'x' ? 'y' : 'x';
                    faults::writeFile(root.path() / "earlier" / name, other);
                }
                const faults::FaultRun zip = plainRun(
                    root.path() / "earlier", root.path() / "zip-scratch",
                    {"/usr/bin/env", "zip", "-q", (work / "mol.zip").string(), "mol.log", "mol.in~", "mol.inp"});
                ASSERT_EQ(0, faults::runProgram(zip).exitStatus);
            }
        }

        const fs::path archiver = root.path() / "archiver";
        faults::writeFile(archiver, std::string("#!/bin/sh\n") + c.script);
        ASSERT_EQ(0, chmod(archiver.c_str(), 0755));
        const faults::FaultRun run =
            plainRun(work, root.path() / "scratch", {TROVIK_PATH, "mol.log"}, {"TROVIK_ARCHIVER=" + archiver.string()});
        const faults::RunOutcome outcome = faults::runProgram(run);

        EXPECT_EQ(std::vector<std::string>{}, faults::brokenFileInvariants(layout, expected, true));
        EXPECT_EQ(std::vector<std::string>{}, faults::brokenOutcomeRules(layout, expected, outcome));
        EXPECT_EQ(c.left, testing_support::namesIn(work));
        std::string keptLines;
        for (const std::string& name : c.kept) keptLines += name + " is not in mol.zip - kept\n";
        EXPECT_TRUE(outcome.output.ends_with(keptLines + "\noK!\n")) << outcome.output;
    }
}

}  // namespace
