// The crash loop and the error loops: for n = 1, 2, ... trovik (and melvar)
// is killed just before its n-th file operation, or that operation fails
// once, or fails from then on; after every run the invariants are checked
// on what is left. A loop ends when a run completes without reaching n.
// Runs the release build only: the seam is an LD_PRELOAD library, which the
// address sanitizer's own interposition does not tolerate.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/faults/fault_run.h"
#include "tests/faults/trovik_invariants.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::FaultPlan;
using faults::FaultRun;
using faults::RunOutcome;
using faults::TrovikCase;
using faults::TrovikExpectation;
using faults::TrovikLayout;
namespace fs = std::filesystem;

/// Fault points covered, over every loop of the executable.
struct Figures {
    long crash = 0;
    long error = 0;
    long violations = 0;
};
Figures figures;

/// One way of injecting the fault at operation n.
struct Mode {
    const char* what;
    const char* action;
    const char* errnoName;
    const char* kind;  ///< only operations of this kind are counted, when not empty
};

const Mode modes[] = {
    {"killed before it", "kill", "", ""},
    {"failing once with EIO", "fail", "EIO", ""},
    {"failing from then on with ENOSPC", "fail-always", "ENOSPC", ""},
    // Every rename is a place where the log may lie on another file system.
    {"a rename failing once with EXDEV", "fail", "EXDEV", "rename"},
};

bool isCrash(const Mode& mode) { return std::string(mode.action) == "kill"; }

const std::string waterLog = faults::contentOf(EXAMPLES_DIR "/water.log");
const std::string waterHin = faults::contentOf(EXAMPLES_DIR "/water.hin");
const std::string singleStepLog =
    faults::contentOf(SCENARIOS_DIR "/refiner/single-step-is-already-prepared/given/mol.log");
const std::string zmatrixLog = faults::contentOf(SCENARIOS_DIR "/refiner/zmatrix-takes-zmatrix-block/given/mol.log");
const std::string noStepLog = faults::contentOf(SCENARIOS_DIR "/refiner/no-step-header-is-unexpected-error/given/mol.log");

/// A second file system for the log: /dev/shm when it is one, else none.
std::optional<fs::path> otherFileSystem(const fs::path& work) {
    struct stat shm {
    }, here{};
    if (stat("/dev/shm", &shm) != 0 || stat(work.c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        access("/dev/shm", W_OK) != 0) {
        return std::nullopt;
    }
    return fs::path("/dev/shm");
}

/// A fresh layout under `root` (and, for the log, on the other file system).
class FreshLayout {
public:
    FreshLayout(const TrovikCase& c, const fs::path& root, const std::optional<fs::path>& otherRoot) {
        layout.workDirectory = root / "work";
        layout.logDirectory = layout.workDirectory;
        layout.logArgument = c.logFileName;
        layout.ownArchive = c.ownArchive;
        if (c.logOnOtherFileSystem) {
            std::string pattern = (*otherRoot / "trovik-faults-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
            otherDirectory = pattern;
            layout.logDirectory = otherDirectory;
            layout.logArgument = (otherDirectory / c.logFileName).string();
        }
        faults::setUpCase(c, layout);
    }
    ~FreshLayout() {
        std::error_code ignored;
        if (!otherDirectory.empty()) fs::remove_all(otherDirectory, ignored);
    }
    FreshLayout(const FreshLayout&) = delete;
    FreshLayout& operator=(const FreshLayout&) = delete;

    TrovikLayout layout;

private:
    fs::path otherDirectory;
};

FaultRun trovikRun(const TrovikLayout& layout, const fs::path& scratch, const FaultPlan& plan,
                   const std::string& archiver = "") {
    FaultRun run;
    run.directory = layout.workDirectory;
    run.scratch = scratch;
    run.argv = {TROVIK_PATH, layout.logArgument};
    run.environment = {"TROVIK_ARCHIVER=" + archiver};  // empty: the real zip
    if (layout.ownArchive && archiver.empty()) run.environment.push_back("PATH=/no-such-directory-of-trovik-tests");
    run.shim = FAULT_SHIM_PATH;
    run.plan = plan;
    return run;
}

/// True for a case whose log holds no step: every run ends with "Unexpected
/// error", and nothing may change.
bool holdsNoStep(const TrovikCase& c) { return c.logContent == noStepLog; }

/// How a clean run of the case ends.
std::string cleanEnding(const TrovikCase& c) { return holdsNoStep(c) ? "Unexpected error\n" : "oK!\n"; }

/// The number of the traced rename that puts a new file of trovik's (named
/// ".<name>.trovik-XXXXXX") in place as `target`; 0 when there is none.
long renameIntoPlace(const std::vector<std::string>& trace, const std::string& target) {
    for (const std::string& line : trace) {
        const std::size_t space = line.find(' ');
        const std::string operation = line.substr(space + 1);
        const std::string arrow = " -> " + target;
        if (operation.starts_with("rename ") && operation.ends_with(arrow) &&
            operation.find(".trovik-") != std::string::npos) {
            return std::stol(line.substr(0, space));
        }
    }
    return 0;
}

/// Runs the case cleanly twice: without an archive (for what the run makes)
/// and with the real zip (for what it erases, and its trace).
TrovikExpectation expectationOf(const TrovikCase& c, const fs::path& root, const std::optional<fs::path>& other,
                                std::vector<std::string>& trace) {
    TrovikExpectation expected = faults::expectedNames(c);
    FreshLayout made(c, root / "made", other);
    const RunOutcome plain = faults::runProgram(trovikRun(made.layout, root / "made-scratch", {}, "true"));
    // Status 1 either way: no step, or no archive made.
    EXPECT_EQ(1, plain.exitStatus) << plain.output;
    expected.trimmedLog = faults::contentOf(made.layout.beside(c.logFileName));
    expected.deck = faults::contentOf(made.layout.beside(expected.deckFileName));

    FreshLayout zipped(c, root / "zipped", other);
    const FaultRun run = trovikRun(zipped.layout, root / "zipped-scratch", {});
    const RunOutcome outcome = faults::runProgram(run);
    EXPECT_TRUE(outcome.output.ends_with(cleanEnding(c))) << outcome.output;
    for (const char* name : {"mol.log", "mol.inp", "mol.dat", "mol.in~", "mol.da~"}) {
        if (fs::exists(made.layout.beside(name)) && !fs::exists(zipped.layout.beside(name))) {
            expected.erasedByCleanRun.push_back(name);
        }
    }
    trace = faults::tracedOperations(run);
    expected.deckCreatedAt =
        renameIntoPlace(trace, zipped.layout.companionArgument(fs::path(expected.deckFileName).extension()));
    EXPECT_EQ(holdsNoStep(c), expected.deckCreatedAt == 0) << "the trace shows the deck put in place: " << expected.deckCreatedAt;
    EXPECT_EQ(std::vector<std::string>{}, faults::brokenFileInvariants(zipped.layout, expected, !holdsNoStep(c)));
    EXPECT_EQ(std::vector<std::string>{}, faults::hiddenFilesIn(zipped.layout)) << "a clean run leaves nothing of its own";
    return expected;
}

/// For a log without steps, nothing may change at all: every file stays as
/// it was under its own name, and no other appears.
std::vector<std::string> brokenByAChange(const TrovikCase& c, const TrovikLayout& layout) {
    std::vector<std::string> broken;
    if (faults::fileContent(layout.beside(c.logFileName)) != c.logContent) broken.push_back("the log was changed");
    std::size_t files = 1;
    for (const auto& [name, content] : c.companions) {
        ++files;
        if (faults::fileContent(layout.beside(name)) != content) broken.push_back(name + " was changed or moved");
    }
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(layout.logDirectory)) {
        if (!entry.path().filename().string().starts_with('.')) ++seen;
    }
    if (seen != files) broken.push_back("a file appeared or went");
    return broken;
}

/// After a run that was killed: the next run is not kept off by a lock (the
/// kernel dropped it with the process), ends as a run may end, clears away
/// what the killed one left and keeps the log and the user's old deck: the
/// killed run's new deck, already in place, must not be backed up over it.
std::vector<std::string> brokenByTheNextRun(const TrovikCase& c, const TrovikLayout& layout,
                                            TrovikExpectation expected, const fs::path& scratch) {
    // The deck it makes, should it make one: the .dat one only when an old
    // .dat deck is there alone.
    const bool datDeck = fs::exists(layout.beside("mol.dat")) && !fs::exists(layout.beside("mol.inp"));
    FaultRun run = trovikRun(layout, scratch, {});
    run.shim.clear();
    const RunOutcome outcome = faults::runProgram(run);
    if (outcome.output.ends_with("oK!\n")) expected.deckFileName = datDeck ? "mol.dat" : "mol.inp";
    std::vector<std::string> broken;
    if (outcome.output.find("is being refined by another trovik") != std::string::npos) {
        broken.push_back("the killed run's lock keeps the next run off");
    }
    if (outcome.exitStatus > 1 || outcome.signal != 0 || outcome.timedOut) {
        broken.push_back("the next run failed: " + outcome.output + outcome.errors);
    }
    if (holdsNoStep(c)) {
        for (const std::string& b : brokenByAChange(c, layout)) broken.push_back(b);
    }
    for (const std::string& b : faults::brokenFileInvariants(layout, expected, false)) broken.push_back(b);
    for (const std::string& name : faults::hiddenFilesIn(layout)) broken.push_back("the next run leaves " + name);
    return broken;
}

/// Runs one loop of a case: n = 1, 2, ... until a run completes first.
void loopOverOperations(const TrovikCase& c, const Mode& mode, const TrovikExpectation& expected, const fs::path& root,
                        const std::optional<fs::path>& other) {
    long points = 0;
    for (long n = 1;; ++n) {
        const fs::path runRoot = root / (std::string(mode.action) + "-" + std::to_string(n));
        FreshLayout fresh(c, runRoot, other);
        const FaultRun run =
            trovikRun(fresh.layout, runRoot / "scratch", {n, mode.action, mode.errnoName, mode.kind, ""});
        const RunOutcome outcome = faults::runProgram(run);
        const std::string reached = faults::reachedOperation(run);
        std::vector<std::string> broken;
        if (reached.empty()) {
            // The run did fewer than n operations: it must be a clean one.
            if (outcome.exitStatus > 1 || !outcome.output.ends_with(cleanEnding(c))) {
                broken.push_back("a run without a fault did not end as a clean one: " + outcome.output + outcome.errors);
            }
        } else if (isCrash(mode) && outcome.signal != SIGKILL) {
            broken.push_back("the seam did not kill the run");
        }
        const bool deckCreated = expected.deckCreatedAt > 0 &&
                                 (isCrash(mode) ? n > expected.deckCreatedAt
                                                : n > expected.deckCreatedAt && std::string(mode.kind).empty());
        for (const std::string& b :
             faults::brokenFileInvariants(fresh.layout, expected, deckCreated || (reached.empty() && !holdsNoStep(c)))) {
            broken.push_back(b);
        }
        if (holdsNoStep(c)) {
            for (const std::string& b : brokenByAChange(c, fresh.layout)) broken.push_back(b);
        }
        if (!isCrash(mode)) {
            for (const std::string& b : faults::brokenOutcomeRules(fresh.layout, expected, outcome))
                broken.push_back(b);
            // A run that fails once cleans up after itself; one whose every
            // operation fails from then on cannot even erase.
            if (std::string(mode.action) == "fail") {
                for (const std::string& name : faults::hiddenFilesIn(fresh.layout)) {
                    // An erase that fails cannot erase, of course; nor is a lock
                    // file that could not be locked the run's to remove.
                    const bool itsOwnFailure = (reached.find(" unlink ") != std::string::npos ||
                                                reached.find(" lock ") != std::string::npos) &&
                                               reached.ends_with(name);
                    if (!itsOwnFailure) broken.push_back("a run that ended by itself left " + name);
                }
            }
        } else if (!reached.empty()) {
            for (const std::string& b : brokenByTheNextRun(c, fresh.layout, expected, runRoot / "next-scratch")) {
                broken.push_back(b);
            }
        }
        for (const std::string& b : broken) {
            ADD_FAILURE() << c.what << ", operation " << n << " " << mode.what << " (" << reached << "): " << b;
        }
        figures.violations += static_cast<long>(broken.size());
        std::error_code ignored;
        fs::remove_all(runRoot, ignored);
        if (reached.empty()) break;
        ++points;
        ASSERT_LT(n, 5000) << "the loop does not end";
    }
    (isCrash(mode) ? figures.crash : figures.error) += points;
    std::printf("%s, %s: %ld fault points\n", c.what.c_str(), mode.what, points);
}

const std::vector<TrovikCase>& trovikCases() {
    static const std::vector<TrovikCase> cases = {
        {"plain log", "mol.log", waterLog, {}},
        {"hadInp", "mol.log", waterLog, {{"mol.inp", "old GAMESS deck\r\n"}, {"mol.in~", "an earlier backup\r\n"}}},
        {"hadDat", "mol.log", waterLog, {{"mol.dat", "old AMPAC deck\r\n"}, {"mol.hin", waterHin}}},
        {"hadDat and hadInp", "mol.log", waterLog, {{"mol.dat", "old AMPAC deck\r\n"}, {"mol.inp", "old deck\r\n"}}},
        {"alreadyPrepared", "mol.log", singleStepLog, {{"mol.inp", "old GAMESS deck\r\n"}}},
        {"Z-matrix", "mol.log", zmatrixLog, {}},
        {"a restart: the archive of the first leg",
         "mol.log",
         waterLog,
         {{"mol.inp", "the first leg's deck\r\n"}},
         false,
         {{"mol.log", "the first leg's log\r\n"}, {"mol.inp", "the first leg's deck\r\n"}}},
        {"trovik's own archive over the first leg's",
         "mol.log",
         waterLog,
         {{"mol.inp", "the first leg's deck\r\n"}},
         false,
         {{"mol.log", "the first leg's log\r\n"}, {"mol.inp", "the first leg's deck\r\n"}},
         true},
        {"a log without steps, an old deck", "mol.log", noStepLog, {{"mol.inp", "old GAMESS deck\r\n"}}},
        {"log on another file system", "mol.log", waterLog, {{"mol.inp", "old GAMESS deck\r\n"}}, true},
    };
    return cases;
}

TEST(CrashLoop, TrovikKeepsEveryFileWhereverItIsKilledOrFails) {
    for (const TrovikCase& c : trovikCases()) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir root;
        const std::optional<fs::path> other = otherFileSystem(root.path());
        if (c.logOnOtherFileSystem && !other) {
            std::printf("%s: skipped, /dev/shm is no second writable file system here\n", c.what.c_str());
            continue;
        }
        std::vector<std::string> trace;
        const TrovikExpectation expected = expectationOf(c, root.path() / "clean", other, trace);
        for (const Mode& mode : modes) loopOverOperations(c, mode, expected, root.path(), other);
    }
}

TEST(CrashLoop, TheSeamSeesEveryKindOfOperationOfARun) {
    // A loop can only cover the operations the seam counts.
    testing_support::TempDir root;
    std::vector<std::string> trace;
    expectationOf(trovikCases()[1], root.path(), std::nullopt, trace);
    std::string kinds;
    for (const std::string& line : trace) kinds += line.substr(line.find(' ')) + "\n";
    for (const char* kind : {" open ", " read ", " write ", " sync ", " close ", " rename ", " unlink ", " spawn ",
                             " seek ", " lock "}) {
        EXPECT_NE(std::string::npos, kinds.find(kind)) << kind << " is never counted";
    }
}

/// The operations of a clean run, as "kind name" without their numbers.
std::vector<std::string> cleanOperations(const TrovikCase& c, const fs::path& root, TrovikLayout& layout) {
    FreshLayout fresh(c, root, otherFileSystem(root));
    layout = fresh.layout;
    const FaultRun run = trovikRun(fresh.layout, root / "scratch", {});
    const RunOutcome outcome = faults::runProgram(run);
    EXPECT_TRUE(outcome.output.ends_with("oK!\n")) << outcome.output;
    std::vector<std::string> operations;
    for (const std::string& line : faults::tracedOperations(run)) operations.push_back(line.substr(line.find(' ') + 1));
    return operations;
}

/// Where `operation` first stands in `operations` after `from`, or -1.
long indexOf(const std::vector<std::string>& operations, const std::string& operation, long from = 0) {
    for (long i = std::max(from, 0L); i < static_cast<long>(operations.size()); ++i) {
        if (operations[static_cast<std::size_t>(i)] == operation) return i;
    }
    return -1;
}

/// The name under which the trace shows trovik create the new file of
/// `fileName` (as typed, directory part included), or "" when it does not.
std::string newFileOf(const std::vector<std::string>& operations, const std::string& fileName) {
    // Made in the directory of the file, "./" for the current one.
    const std::size_t slash = fileName.rfind('/') + 1;  // 0 without a directory part
    const std::string directory = slash == 0 ? "./" : fileName.substr(0, slash);
    const std::string opened = "open " + directory + "." + fileName.substr(slash) + ".trovik-";
    for (const std::string& operation : operations) {
        if (operation.starts_with(opened) && operation.size() == opened.size() + 6) return operation.substr(5);
    }
    return "";
}

/// The last place of `operation` in `operations`, or -1.
long lastIndexOf(const std::vector<std::string>& operations, const std::string& operation) {
    for (long i = static_cast<long>(operations.size()) - 1; i >= 0; --i) {
        if (operations[static_cast<std::size_t>(i)] == operation) return i;
    }
    return -1;
}

TEST(CrashLoop, DataIsDurableBeforeTheNamesThatDependOnItChange) {
    // A killed process keeps what it wrote in the page cache; a power
    // failure does not. So the order of fsync, rename and unlink is checked
    // on the trace of a clean run: the new deck and the trimmed log are
    // durable before they take their names, the deck's name before the log
    // is replaced, the old deck has its backup name before the new deck
    // takes its own, and the archive (and its directory entry) is durable
    // before the first file it holds is erased.
    testing_support::TempDir root;
    TrovikLayout layout;
    const std::vector<std::string> ops = cleanOperations(trovikCases()[1], root.path(), layout);
    const std::string work = layout.workDirectory.string();
    for (const char* fileName : {"mol.inp", "mol.log"}) {
        SCOPED_TRACE(fileName);
        const std::string newFile = newFileOf(ops, fileName);
        ASSERT_NE("", newFile) << "no new file is made for " << fileName;
        const std::string onDisk = work + "/" + fs::path(newFile).filename().string();  // as its descriptor names it
        const long lastWrite = lastIndexOf(ops, "write " + onDisk);
        const long synced = indexOf(ops, "sync " + onDisk, lastWrite);
        const long inPlace = indexOf(ops, "rename " + newFile + " -> " + fileName);
        ASSERT_GE(lastWrite, 0);
        EXPECT_GE(synced, 0) << "the new file is not fsynced after its last write";
        EXPECT_LT(synced, inPlace) << "the new file takes its name before it is durable";
        const long directorySynced = indexOf(ops, "sync " + work, inPlace);
        EXPECT_GE(directorySynced, 0) << "the rename is not made durable";
        EXPECT_LT(directorySynced, indexOf(ops, "spawn zip")) << "the archiver starts before the rename is durable";
    }
    const long backedUp = indexOf(ops, "rename mol.inp -> mol.in~");
    const long deckInPlace = indexOf(ops, "rename " + newFileOf(ops, "mol.inp") + " -> mol.inp");
    const long logReplaced = indexOf(ops, "rename " + newFileOf(ops, "mol.log") + " -> mol.log");
    EXPECT_LT(backedUp, deckInPlace) << "the new deck takes the old one's name before that has its backup name";
    EXPECT_LT(indexOf(ops, "sync " + work, deckInPlace), logReplaced) << "the log is replaced before its deck is durable";

    const long firstErase = indexOf(ops, "unlink mol.in~", logReplaced);
    const long zipSynced = indexOf(ops, "sync " + work + "/mol.zip");
    ASSERT_GE(firstErase, 0);
    EXPECT_GE(zipSynced, 0) << "the archive is never fsynced";
    EXPECT_LT(zipSynced, firstErase) << "a file is erased before the archive is durable";
    const long directorySynced = indexOf(ops, "sync " + work, zipSynced);
    EXPECT_GE(directorySynced, 0);
    EXPECT_LT(directorySynced, firstErase) << "a file is erased before the archive's name is durable";
}

TEST(CrashLoop, TheEarlierArchiveIsDurableWithItsEntriesKeptBeforeTheArchiverRuns) {
    testing_support::TempDir root;
    TrovikLayout layout;
    const auto restart = std::find_if(trovikCases().begin(), trovikCases().end(),
                                      [](const TrovikCase& c) { return !c.earlierArchive.empty(); });
    ASSERT_NE(trovikCases().end(), restart);
    const std::vector<std::string> ops = cleanOperations(*restart, root.path(), layout);
    const std::string work = layout.workDirectory.string();
    const long spawned = indexOf(ops, "spawn zip");
    // The archive is changed on a copy beside it, which is renamed over it.
    const std::string copy = newFileOf(ops, "mol.zip");
    ASSERT_NE("", copy) << "the earlier archive is not changed on a copy beside it";
    const long rewritten = indexOf(ops, "rename " + copy + " -> mol.zip");
    ASSERT_GE(rewritten, 0) << "the earlier archive is not rewritten";
    ASSERT_LT(rewritten, spawned) << "the earlier archive is not rewritten before the archiver runs";
    // A power failure must find the whole earlier archive or the whole
    // changed one under its name: the copy is on the disk before the rename.
    const long copySynced = lastIndexOf(std::vector<std::string>(ops.begin(), ops.begin() + rewritten),
                                        "sync " + work + "/" + fs::path(copy).filename().string());
    EXPECT_GE(copySynced, 0) << "the changed archive takes the archive's name before it is durable";
    EXPECT_LT(indexOf(ops, "sync " + work, rewritten), spawned) << "the archive's new name is not durable";
}

TEST(CrashLoop, TrovikOwnArchiveIsDurableBeforeItTakesTheArchivesName) {
    // The archive written without zip is a new file beside the archive,
    // made durable before it takes the archive's name, and that name is
    // durable before the first file it holds is erased.
    testing_support::TempDir root;
    TrovikLayout layout;
    const auto own = std::find_if(trovikCases().begin(), trovikCases().end(), [](const TrovikCase& c) { return c.ownArchive; });
    ASSERT_NE(trovikCases().end(), own);
    const std::vector<std::string> ops = cleanOperations(*own, root.path(), layout);
    const std::string work = layout.workDirectory.string();
    EXPECT_EQ(-1, indexOf(ops, "spawn zip")) << "no archiver is started";
    const std::string newArchive = newFileOf(ops, "mol.zip");
    ASSERT_NE("", newArchive) << "the new archive is not made beside the archive";
    const long inPlace = indexOf(ops, "rename " + newArchive + " -> mol.zip");
    ASSERT_GE(inPlace, 0) << "the new archive does not take the archive's name by a rename";
    const long synced = lastIndexOf(std::vector<std::string>(ops.begin(), ops.begin() + inPlace),
                                    "sync " + work + "/" + fs::path(newArchive).filename().string());
    EXPECT_GE(synced, 0) << "the new archive is not fsynced before it takes the archive's name";
    const long directorySynced = indexOf(ops, "sync " + work, inPlace);
    const long firstErase = indexOf(ops, "unlink mol.in~", inPlace);
    ASSERT_GE(firstErase, 0);
    EXPECT_GE(directorySynced, 0);
    EXPECT_LT(directorySynced, firstErase) << "a file is erased before the archive's name is durable";
}

TEST(CrashLoop, ALogOnAnotherFileSystemIsReplacedFromBesideIt) {
    testing_support::TempDir root;
    if (!otherFileSystem(root.path())) GTEST_SKIP() << "/dev/shm is no second writable file system here";
    TrovikLayout layout;
    const std::vector<std::string> ops = cleanOperations(trovikCases().back(), root.path(), layout);
    const std::string newFile = newFileOf(ops, layout.logArgument);
    ASSERT_TRUE(newFile.starts_with(layout.logDirectory.string() + "/.mol.log.trovik-")) << newFile;
    const long replaced = indexOf(ops, "rename " + newFile + " -> " + layout.logArgument);
    ASSERT_GE(replaced, 0) << "the log is not replaced by one rename on its own file system";
    const long synced = indexOf(ops, "sync " + newFile);
    EXPECT_GE(synced, 0) << "the trimmed log is not fsynced";
    EXPECT_LT(synced, replaced) << "the trimmed log replaces the log before it is durable";
    for (const std::string& operation : ops) {
        EXPECT_EQ(std::string::npos, operation.find(layout.workDirectory.string())) << "the current directory is used: " << operation;
    }
}

// melvar: the .hin file and an existing hin.cfg are never touched; hin.cfg
// is there whole or not at all; the deck's name holds the old deck or the
// whole new one (cut short only by a failed read, as its message says); a
// failure ends with its message or diagnostic.

struct MelvarCase {
    const char* what;
    std::vector<std::string> arguments;
    bool hadConfig;
    const char* deckName;
    std::string oldDeck;  ///< a deck of that name from an earlier run; empty for none
    std::string hin = waterHin;
};

const std::string noMoleculeHin = "forcefield mm+\r\nsys 0 0 1\r\n";
// An ion: its deck is written anew once its charge is known.
const std::string ammoniumHin = faults::contentOf(SCENARIOS_DIR "/converter/ion-gets-its-charge/given/ammonium.hin");

const MelvarCase melvarCases[] = {
    {"GAMESS deck, hin.cfg present", {"water.hin"}, true, "water.inp", ""},
    {"AMPAC deck, hin.cfg present", {"-a", "water.hin"}, true, "water.dat", ""},
    {"hin.cfg missing: it is created", {"water.hin"}, false, "water.inp", ""},
    {"an old deck is replaced", {"water.hin"}, true, "water.inp", "an earlier deck\r\n"},
    {"no molecule: the old deck stays", {"water.hin"}, true, "water.inp", "an earlier deck\r\n", noMoleculeHin},
    {"an ion over an old deck: its charge goes in", {"water.hin"}, true, "water.inp", "an earlier deck\r\n", ammoniumHin},
};

const std::string userConfig =
    "[General]\r\nTransform Default To Gamess\r\n\r\n[Append to Ampac]\r\nAM1 XYZ\r\n\r\n[Append to Gamess]\r\n"
    " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE COORD=CART $END\r\n $BASIS GBASIS=AM1 $END\r\n\r\n";

FaultRun melvarRun(const MelvarCase& c, const fs::path& root, const FaultPlan& plan) {
    fs::create_directories(root / "work");
    faults::writeFile(root / "work" / "water.hin", c.hin);
    if (c.hadConfig) faults::writeFile(root / "work" / "hin.cfg", userConfig);
    if (!c.oldDeck.empty()) faults::writeFile(root / "work" / c.deckName, c.oldDeck);
    FaultRun run;
    run.directory = root / "work";
    run.scratch = root / "scratch";
    run.argv = {MELVAR_PATH};
    run.argv.insert(run.argv.end(), c.arguments.begin(), c.arguments.end());
    run.shim = FAULT_SHIM_PATH;
    run.plan = plan;
    return run;
}

/// What a clean run makes: the deck, the hin.cfg it leaves, its last line,
/// and the deck of the built-in defaults (those of an empty hin.cfg).
struct MelvarExpectation {
    std::string deck;
    std::string deckBeforeItsCharge;  ///< the deck as written until the charge is known: with no charge in its head
    std::string createdConfig;
    std::string lastLine;
    std::string defaultsDeck;
};

std::vector<std::string> brokenMelvarRules(const MelvarCase& c, const Mode& mode, const FaultRun& run,
                                           const RunOutcome& outcome, const MelvarExpectation& expected) {
    std::vector<std::string> broken;
    const std::string reached = faults::reachedOperation(run);
    const bool killed = outcome.signal == SIGKILL && !reached.empty();
    const bool failedWithDiagnostic = !killed && outcome.exitStatus > 1;
    if (faults::fileContent(run.directory / "water.hin") != c.hin) broken.push_back("the .hin file changed");
    const std::optional<std::string> config = faults::fileContent(run.directory / "hin.cfg");
    if (c.hadConfig && config != userConfig) broken.push_back("the existing hin.cfg changed");
    if (!c.hadConfig && config && *config != expected.createdConfig) broken.push_back("hin.cfg is not whole");
    const std::optional<std::string> deck = faults::fileContent(run.directory / c.deckName);
    const bool oldDeckStays = !c.oldDeck.empty() && deck == c.oldDeck;
    const bool noDeck = c.oldDeck.empty() && !deck;
    // A failed read puts the deck in place as far as it came, before the
    // charge, which comes once every atom has been read.
    const bool deckCutShortByAFailure = deck && failedWithDiagnostic && expected.deckBeforeItsCharge.starts_with(*deck);
    const bool defaultsStand =
        !c.hadConfig && reached.ends_with(" open hin.cfg") && deck == expected.defaultsDeck;
    if (!oldDeckStays && !noDeck && deck != expected.deck && !deckCutShortByAFailure && !defaultsStand) {
        broken.push_back(deck ? "the deck is neither the old one nor the whole new one: " + *deck
                              : "the old deck is gone");
    }
    // A file of its own that melvar leaves behind: only a killed run may, or
    // one whose erasing of it failed too.
    const bool eraseMayFail = std::string(mode.action) == "fail-always" || reached.find(" unlink ") != std::string::npos;
    for (const auto& entry : fs::directory_iterator(run.directory)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".melvar-") && !killed && !eraseMayFail) broken.push_back("a new file is left: " + name);
    }
    if (killed) return broken;
    if (outcome.timedOut || outcome.signal != 0) {
        broken.push_back("the run hung or died by signal " + std::to_string(outcome.signal));
        return broken;
    }
    if (outcome.exitStatus > 1) {
        const std::regex diagnostic("(^|\n)melvar: I/O error " + std::to_string(outcome.exitStatus) + " \\([^\n]+\n$");
        if (!std::regex_search(outcome.output, diagnostic) && !std::regex_search(outcome.errors, diagnostic)) {
            broken.push_back("exit status without its diagnostic: " + outcome.output + outcome.errors);
        }
        if (outcome.output.find("oK!") != std::string::npos) broken.push_back("\"oK!\" and an I/O error");
    } else if (outcome.exitStatus == 0) {
        if (!outcome.output.ends_with("\noK!\n")) broken.push_back("exit status 0 without \"oK!\": " + outcome.output);
        if (deck != expected.deck && !defaultsStand) broken.push_back("\"oK!\" but the deck is not complete");
    } else {
        bool planned = false;
        for (const std::string& message :
             {std::string("\nReading Error\n"), std::string("\nWriting Error\n"), "\n" + expected.lastLine + "\n"}) {
            planned = planned || outcome.output.ends_with(message);
        }
        if (!planned || outcome.output.ends_with("\noK!\n")) {
            broken.push_back("exit status 1 without a planned message: " + outcome.output);
        }
    }
    return broken;
}

TEST(CrashLoop, MelvarNeverTouchesItsInputsWhereverItIsKilledOrFails) {
    for (const MelvarCase& c : melvarCases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir root;
        const FaultRun clean = melvarRun(c, root.path() / "clean", {});
        const RunOutcome cleanOutcome = faults::runProgram(clean);
        MelvarExpectation expected;
        expected.deck = faults::contentOf(clean.directory / c.deckName);
        expected.createdConfig = faults::contentOf(clean.directory / "hin.cfg");
        expected.lastLine = cleanOutcome.output.substr(cleanOutcome.output.rfind('\n', cleanOutcome.output.size() - 2) + 1);
        expected.lastLine.pop_back();
        ASSERT_EQ(c.hin == noMoleculeHin ? "No molecule in water.hin" : "oK!", expected.lastLine) << cleanOutcome.output;
        expected.deckBeforeItsCharge = expected.deck;
        if (c.hin == ammoniumHin) {
            const std::size_t charge = expected.deck.find(" ICHARG=1 $END");
            ASSERT_NE(std::string::npos, charge) << expected.deck;
            expected.deckBeforeItsCharge.erase(charge, std::string_view(" ICHARG=1").size());
        }
        const FaultRun defaults = melvarRun(c, root.path() / "defaults", {});
        faults::writeFile(defaults.directory / "hin.cfg", "");
        faults::runProgram(defaults);
        expected.defaultsDeck = faults::contentOf(defaults.directory / c.deckName);
        for (const Mode& mode : modes) {
            long points = 0;
            for (long n = 1; n < 5000; ++n) {
                const fs::path runRoot = root.path() / (std::string(mode.action) + "-" + std::to_string(n));
                const FaultRun run = melvarRun(c, runRoot, {n, mode.action, mode.errnoName, mode.kind, ""});
                const RunOutcome outcome = faults::runProgram(run);
                const std::string reached = faults::reachedOperation(run);
                for (const std::string& b : brokenMelvarRules(c, mode, run, outcome, expected)) {
                    ADD_FAILURE() << c.what << ", operation " << n << " " << mode.what << " (" << reached << "): " << b;
                    ++figures.violations;
                }
                std::error_code ignored;
                fs::remove_all(runRoot, ignored);
                if (reached.empty()) break;
                ++points;
            }
            (isCrash(mode) ? figures.crash : figures.error) += points;
            std::printf("melvar, %s, %s: %ld fault points\n", c.what, mode.what, points);
        }
    }
}

TEST(CrashLoop, MelvarMakesADeckOverAnOldOneAndHinCfgDurableBeforeTheyTakeTheirNames) {
    testing_support::TempDir root;
    const MelvarCase firstRunOverAnOldDeck{"", {"water.hin"}, false, "water.inp", "an earlier deck\r\n"};
    const FaultRun run = melvarRun(firstRunOverAnOldDeck, root.path(), {});
    ASSERT_TRUE(faults::runProgram(run).output.ends_with("oK!\n"));
    std::vector<std::string> ops;
    for (const std::string& line : faults::tracedOperations(run)) ops.push_back(line.substr(line.find(' ') + 1));
    const std::string work = run.directory.string();
    for (const std::string name : {"hin.cfg", "water.inp"}) {
        SCOPED_TRACE(name);
        const std::regex takesItsName("rename \\./(\\.melvar-\\w+) -> " + name);
        long renamed = -1;
        std::string newFile;
        for (long i = 0; i < static_cast<long>(ops.size()); ++i) {
            std::smatch match;
            if (std::regex_match(ops[static_cast<std::size_t>(i)], match, takesItsName)) {
                renamed = i;
                newFile = match[1];
            }
        }
        ASSERT_GE(renamed, 0) << "no new file takes the name";
        const long synced = indexOf(ops, "sync " + work + "/" + newFile);
        EXPECT_GE(synced, 0) << "the new file is never fsynced";
        EXPECT_LT(synced, renamed) << "the new file takes the name before it is durable";
        EXPECT_GT(indexOf(ops, "sync " + work, renamed), renamed) << "the new name is not made durable";
    }
}

TEST(CrashLoop, MelvarMakesHinCfgWhereNoRenameWithoutReplacingIsKnown) {
    // A file system that answers EINVAL to a rename that may not replace:
    // hin.cfg then takes its name by a hard link, which never replaces either.
    testing_support::TempDir root;
    const FaultRun run = melvarRun(melvarCases[2], root.path(), {1, "fail", "EINVAL", "rename", "hin.cfg"});
    const RunOutcome outcome = faults::runProgram(run);
    EXPECT_TRUE(outcome.output.ends_with("oK!\n")) << outcome.output << outcome.errors;
    EXPECT_NE(std::string::npos, faults::reachedOperation(run).find(" -> hin.cfg"));
    bool linked = false;
    for (const std::string& line : faults::tracedOperations(run)) linked = linked || line.ends_with(" => hin.cfg");
    EXPECT_TRUE(linked) << "hin.cfg is not linked into place";
    testing_support::TempDir reference;
    const FaultRun plain = melvarRun(melvarCases[2], reference.path(), {});
    faults::runProgram(plain);
    EXPECT_EQ(faults::contentOf(plain.directory / "hin.cfg"), faults::fileContent(run.directory / "hin.cfg"));
    for (const auto& entry : fs::directory_iterator(run.directory)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".melvar-")) << entry.path();
    }
}

TEST(FaultSeam, AFileThatExistsButFailsToOpenIsNeverReplaced) {
    // An old deck or a hin.cfg that is there but cannot be opened must not be
    // taken for a missing one: the new deck, or the default hin.cfg, would
    // empty it.
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        const char* file;
        const char* errnoName;
        const char* diagnostic;
        int exitStatus;
    };
    const Case cases[] = {
        {"trovik, old deck unreadable",
         {TROVIK_PATH, "mol.log"},
         "mol.inp",
         "EACCES",
         "trovik: I/O error 5 (access denied) opening mol.inp: Permission denied\n",
         5},
        {"trovik, old AMPAC deck unreadable",
         {TROVIK_PATH, "mol.log"},
         "mol.dat",
         "EIO",
         "trovik: I/O error 100 (disk read error) opening mol.dat: Input/output error\n",
         100},
        {"melvar, hin.cfg unreadable",
         {MELVAR_PATH, "water.hin"},
         "hin.cfg",
         "EIO",
         "melvar: I/O error 100 (disk read error) opening hin.cfg: Input/output error\n",
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir root;
        FaultRun run;
        run.directory = root.path() / "work";
        run.scratch = root.path() / "scratch";
        fs::create_directories(run.directory);
        faults::writeFile(run.directory / "mol.log", waterLog);
        faults::writeFile(run.directory / "water.hin", waterHin);
        faults::writeFile(run.directory / c.file, userConfig);
        run.argv = c.argv;
        run.environment = {"TROVIK_ARCHIVER=true"};
        run.shim = FAULT_SHIM_PATH;
        run.plan = {1, "fail", c.errnoName, "open", c.file};
        const RunOutcome outcome = faults::runProgram(run);
        EXPECT_EQ("1 open " + std::string(c.file), faults::reachedOperation(run));
        EXPECT_EQ(c.exitStatus, outcome.exitStatus);
        EXPECT_TRUE(outcome.output.ends_with(c.diagnostic)) << outcome.output;
        EXPECT_EQ(userConfig, faults::fileContent(run.directory / c.file));
        EXPECT_EQ(waterLog, faults::fileContent(run.directory / "mol.log"));
    }
}

/// Prints the figure line at the end and keeps it beside the build.
class FigureLine : public ::testing::Environment {
public:
    void TearDown() override {
        char line[160];
        std::snprintf(line, sizeof line, "fault points: %ld crash, %ld error, %ld invariant violations\n",
                      figures.crash, figures.error, figures.violations);
        std::fputs(line, stdout);
        std::ofstream(FIGURES_FILE) << line;
    }
};

const auto* const figureLine = ::testing::AddGlobalTestEnvironment(new FigureLine);

}  // namespace
