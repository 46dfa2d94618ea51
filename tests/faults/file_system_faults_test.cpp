// Real file-system faults, where the machine allows them (as root; each
// probe skips with its reason when a mount or a capability is refused): a
// full disk, write-protected files and directories, a directory or a
// symbolic-link loop where a file is expected, standard output on /dev/full.
// After each run the invariants of every trovik run must hold.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/faults/fault_run.h"
#include "tests/faults/trovik_invariants.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using faults::RunOutcome;

const std::string waterLog = faults::contentOf(EXAMPLES_DIR "/water.log");
const std::string waterHin = faults::contentOf(EXAMPLES_DIR "/water.hin");
const std::string oldDeck = "old GAMESS deck\r\n";
const faults::TrovikCase withOldDeck{"an old deck beside the log", "mol.log", waterLog, {{"mol.inp", oldDeck}}};

faults::FaultRun trovikIn(const fs::path& work, const fs::path& scratch) {
    faults::FaultRun run;
    run.directory = work;
    run.scratch = scratch;
    run.argv = {TROVIK_PATH, "mol.log"};
    run.environment = {"TROVIK_ARCHIVER="};  // the real zip
    return run;
}

/// Every invariant a run in `work` broke, as one text for the failure message.
std::string brokenInvariants(const fs::path& work, const faults::TrovikExpectation& expected,
                             const RunOutcome& outcome) {
    const faults::TrovikLayout layout{work, work, "mol.log"};
    std::string broken;
    for (const std::string& b : faults::brokenFileInvariants(layout, expected, false)) broken += b + "\n";
    for (const std::string& b : faults::brokenOutcomeRules(layout, expected, outcome)) broken += b + "\n";
    return broken;
}

/// A tmpfs of `size` mounted on `directory` for the life of the object.
class TinyFileSystem {
public:
    TinyFileSystem(const fs::path& directory, const char* size) : directory_(directory) {
        fs::create_directories(directory);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) refusal_ = std::strerror(errno);
    }
    ~TinyFileSystem() {
        if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
    }
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }

private:
    fs::path directory_;
    bool mounted_ = false;
    std::string refusal_;
};

/// Fills the file system of `directory` up to `freeBytes` left, with a file
/// named `name`; answers false when it cannot.
bool fillUpTo(const fs::path& directory, std::uint64_t freeBytes, const char* name) {
    struct statvfs info {};
    if (statvfs(directory.c_str(), &info) != 0) return false;
    const std::uint64_t available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    if (available < freeBytes) return false;
    faults::writeFile(directory / name, std::string(available - freeBytes, 'f'));
    return true;
}

/// The example log behind 24 KiB of text that does not compress, so that
/// the archive needs more room than trimming frees.
std::string logWithIncompressibleHead() {
    std::string head;
    std::uint32_t state = 12345;
    for (int line = 0; line < 384; ++line) {
        for (int i = 0; i < 62; ++i) {
            state = state * 1103515245u + 12345u;
            head += "0123456789abcdef"[(state >> 16) & 15];
        }
        head += "\r\n";
    }
    return head + waterLog;
}

TEST(FileSystemFaults, AFullDiskCostsNoFileWhereverItRunsFull) {
    // Everything on a small file system, filled so that 0, 4, 8... KiB are
    // left: on the way tmpfile, the deck and the archive each meet the end
    // of the space. A second name of the log keeps its blocks in use after
    // the trimmed log replaces it, so that the archive can run out of room.
    testing_support::TempDir root;
    const faults::TrovikCase bigHead{
        "a log that compresses badly", "mol.log", logWithIncompressibleHead(), {{"mol.inp", oldDeck}}};
    const faults::TrovikExpectation expected = faults::cleanExpectation(bigHead, TROVIK_PATH, root.path() / "clean");
    int ranFull = 0, archiveRanFull = 0;
    for (std::uint64_t pages = 0;; ++pages) {
        SCOPED_TRACE(std::to_string(pages * 4) + " KiB free");
        const fs::path mountPoint = root.path() / ("disk-" + std::to_string(pages));
        TinyFileSystem disk(mountPoint, "256k");
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs for a full disk: " << disk.refusal();
        const fs::path work = mountPoint / "work";
        faults::setUpCase(bigHead, {work, work, "mol.log"});
        fs::create_hard_link(work / "mol.log", mountPoint / "a second name of the log");
        ASSERT_TRUE(fillUpTo(mountPoint, pages * 4096, "filler"));
        const RunOutcome outcome = faults::runProgram(trovikIn(work, root.path() / "scratch"));
        EXPECT_EQ("", brokenInvariants(work, expected, outcome)) << outcome.output << outcome.errors;
        if (outcome.exitStatus == 101) ++ranFull;
        if (outcome.output.ends_with("oK!\n") && fs::exists(work / "mol.log")) ++archiveRanFull;
        const std::string said = outcome.output + outcome.errors;
        std::printf("%3d KiB free: %s", static_cast<int>(pages * 4),
                    said.substr(said.rfind('\n', said.size() - 2) + 1).c_str());
        if (outcome.output.ends_with("oK!\n") && !fs::exists(work / "mol.log")) break;  // room for all of it
        ASSERT_LT(pages, 40u) << "the run never completes";
    }
    EXPECT_GT(ranFull, 0) << "no run met a full disk";
    EXPECT_GT(archiveRanFull, 0) << "the archiver never met a full disk";
}

TEST(FileSystemFaults, MelvarOnAFullDiskReportsItAndKeepsItsInputs) {
    testing_support::TempDir root;
    const fs::path mountPoint = root.path() / "disk";
    TinyFileSystem disk(mountPoint, "64k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs for a full disk: " << disk.refusal();
    faults::writeFile(mountPoint / "water.hin", waterHin);
    faults::writeFile(mountPoint / "hin.cfg", "[General]\r\nTransform Default To Ampac\r\n");
    ASSERT_TRUE(fillUpTo(mountPoint, 0, "filler"));
    faults::FaultRun run;
    run.directory = mountPoint;
    run.scratch = root.path() / "scratch";
    run.argv = {MELVAR_PATH, "water.hin"};
    const RunOutcome outcome = faults::runProgram(run);
    EXPECT_EQ(101, outcome.exitStatus);
    EXPECT_TRUE(outcome.output.ends_with(
        "melvar: I/O error 101 (disk write error) writing water.dat: No space left on device\n"))
        << outcome.output;
    EXPECT_EQ(waterHin, faults::fileContent(mountPoint / "water.hin"));
    EXPECT_EQ("[General]\r\nTransform Default To Ampac\r\n", faults::fileContent(mountPoint / "hin.cfg"));
}

TEST(FileSystemFaults, StandardOutputOnDevFullGivesTheDiagnosticOnStandardError) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    testing_support::TempDir root;
    const faults::TrovikExpectation expected =
        faults::cleanExpectation(withOldDeck, TROVIK_PATH, root.path() / "clean");
    const fs::path work = root.path() / "work";
    faults::setUpCase(withOldDeck, {work, work, "mol.log"});
    faults::FaultRun run = trovikIn(work, root.path() / "scratch");
    run.standardOutput = "/dev/full";
    RunOutcome outcome = faults::runProgram(run);
    EXPECT_EQ(101, outcome.exitStatus);
    EXPECT_EQ("trovik: I/O error 101 (disk write error) writing standard output: No space left on device\n",
              outcome.errors);
    EXPECT_EQ(std::vector<std::string>{}, faults::brokenFileInvariants({work, work, "mol.log"}, expected, true));

    faults::writeFile(work / "water.hin", waterHin);
    run.argv = {MELVAR_PATH, "water.hin"};
    outcome = faults::runProgram(run);
    EXPECT_EQ(101, outcome.exitStatus);
    EXPECT_EQ("melvar: I/O error 101 (disk write error) writing standard output: No space left on device\n",
              outcome.errors);
    EXPECT_EQ(waterHin, faults::fileContent(work / "water.hin"));
}

/// Sets or clears the immutable attribute (chattr +i) of `path`.
bool setImmutable(const fs::path& path, bool immutable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

/// One way of making a file or directory unwritable, and what trovik says.
struct Protection {
    const char* what;
    const char* protectedName;  ///< relative to the work directory; "." is the directory itself
    const char* how;  ///< "immutable", "read-only mount" or "no override" (mode 0444, without CAP_DAC_OVERRIDE)
    int exitStatus;
    const char* lastLine;
};

/// Puts protection `p` on `target`, in the work directory of `run`, under
/// `root`: a read-only mount makes `run` work in a read-only view of that
/// directory, and "no override" runs it without the override capabilities.
/// Answers false, with the reason printed, when the machine refuses it;
/// otherwise `undo` lifts what must be lifted after the run.
bool applyProtection(const Protection& p, const fs::path& target, const fs::path& root, faults::FaultRun& run,
                     std::function<void()>& undo) {
    undo = [] {};
    const std::string how = p.how;
    if (how == "immutable") {
        if (!setImmutable(target, true)) {
            std::printf("%s: skipped, the immutable attribute is refused here\n", p.what);
            return false;
        }
        undo = [target] { setImmutable(target, false); };
    } else if (how == "read-only mount") {
        const fs::path view = root / "read-only";
        fs::create_directories(view);
        if (::mount(run.directory.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            std::printf("%s: skipped, a bind mount is refused here: %s\n", p.what, std::strerror(errno));
            return false;
        }
        undo = [view] { ::umount2(view.c_str(), MNT_DETACH); };
        if (::mount(nullptr, view.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            undo();
            std::printf("%s: skipped, a read-only remount is refused here\n", p.what);
            return false;
        }
        run.directory = view;
    } else {
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            std::printf("%s: skipped, no setpriv to drop the override capabilities\n", p.what);
            return false;
        }
        if (chmod(target.c_str(), fs::is_directory(target) ? 0555 : 0444) != 0) {
            ADD_FAILURE() << "chmod " << target << ": " << std::strerror(errno);
            return false;
        }
        run.argv.insert(run.argv.begin(), {"/usr/bin/setpriv", "--inh-caps=-all",
                                           "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"});
    }
    return true;
}

// In a directory that takes no new file, not even the lock file can be made,
// and nothing has been touched when trovik says so.
const Protection protections[] = {
    {"an immutable log", "mol.log", "immutable", 1, "Gamess file not found"},
    {"an immutable old deck", "mol.inp", "immutable", 5,
     "trovik: I/O error 5 (access denied) renaming mol.inp to mol.in~: Operation not permitted"},
    {"an immutable directory", ".", "immutable", 1, "Can't create <.mol.trovik-lock>"},
    {"a read-only mount: the log cannot be opened for writing", ".", "read-only mount", 1, "Gamess file not found"},
    {"a read-only log, no override capability", "mol.log", "no override", 1, "Gamess file not found"},
    {"a read-only directory, no override capability", ".", "no override", 1, "Can't create <.mol.trovik-lock>"},
};

TEST(FileSystemFaults, WriteProtectedFilesAndDirectoriesAreReportedAndKept) {
    for (const Protection& p : protections) {
        SCOPED_TRACE(p.what);
        testing_support::TempDir root;
        const faults::TrovikExpectation expected =
            faults::cleanExpectation(withOldDeck, TROVIK_PATH, root.path() / "clean");
        const fs::path work = root.path() / "work";
        faults::setUpCase(withOldDeck, {work, work, "mol.log"});
        faults::FaultRun run = trovikIn(work, root.path() / "scratch");
        const fs::path target = work / p.protectedName;
        std::function<void()> undo;
        if (!applyProtection(p, target, root.path(), run, undo)) continue;
        const RunOutcome outcome = faults::runProgram(run);
        undo();
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(p.exitStatus, outcome.exitStatus) << outcome.output;
        EXPECT_TRUE(outcome.output.ends_with(std::string(p.lastLine) + "\n")) << outcome.output;
        EXPECT_EQ("", brokenInvariants(work, expected, outcome));
        EXPECT_EQ(waterLog, faults::fileContent(work / "mol.log")) << "the log is left as it was";
        EXPECT_EQ(oldDeck, faults::fileContent(work / "mol.inp")) << "the old deck is left where it was";
        EXPECT_EQ((std::vector<std::string>{"mol.inp", "mol.log"}), testing_support::namesIn(work)) << "nothing is left behind";
    }
}

TEST(FileSystemFaults, MelvarLeavesAWriteProtectedDeckAndDirectoryAlone) {
    // The new deck is written beside its name and renamed over it, which a
    // write-protected deck alone would not prevent: melvar refuses it first,
    // as it refuses a deck it cannot open for writing.
    const Protection melvarProtections[] = {
        {"an immutable old deck", "water.inp", "immutable", 1, "Writing Error"},
        {"an immutable directory", ".", "immutable", 1, "Writing Error"},
        {"a read-only mount", ".", "read-only mount", 1, "Writing Error"},
        {"a read-only old deck, no override capability", "water.inp", "no override", 1, "Writing Error"},
        {"a read-only directory, no override capability", ".", "no override", 1, "Writing Error"},
    };
    const std::string config = "[General]\r\nTransform Default To Gamess\r\n";
    for (const Protection& p : melvarProtections) {
        SCOPED_TRACE(p.what);
        testing_support::TempDir root;
        const fs::path work = root.path() / "work";
        fs::create_directories(work);
        faults::writeFile(work / "water.hin", waterHin);
        faults::writeFile(work / "hin.cfg", config);
        faults::writeFile(work / "water.inp", oldDeck);
        faults::FaultRun run;
        run.directory = work;
        run.scratch = root.path() / "scratch";
        run.argv = {MELVAR_PATH, "water.hin"};
        const fs::path target = work / p.protectedName;
        std::function<void()> undo;
        if (!applyProtection(p, target, root.path(), run, undo)) continue;
        const RunOutcome outcome = faults::runProgram(run);
        undo();
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(p.exitStatus, outcome.exitStatus) << outcome.output;
        EXPECT_TRUE(outcome.output.ends_with(std::string(p.lastLine) + "\n")) << outcome.output;
        EXPECT_EQ(oldDeck, faults::fileContent(work / "water.inp"));
        EXPECT_EQ(waterHin, faults::fileContent(work / "water.hin"));
        EXPECT_EQ(config, faults::fileContent(work / "hin.cfg"));
        for (const auto& entry : fs::directory_iterator(work)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".melvar-")) << entry.path();
        }
    }
}

/// Something in the way of a file trovik reads or writes, and what it says.
struct Obstacle {
    const char* what;
    std::function<void(const fs::path&)> place;
    int exitStatus;
    const char* lastLine;
};

TEST(FileSystemFaults, ADirectoryOrALinkLoopWhereAFileIsExpectedCostsNothing) {
    const auto directory = [](const char* name) {
        return [name](const fs::path& w) { fs::create_directory(w / name); };
    };
    const auto loop = [](const char* name) {
        return [name](const fs::path& w) {
            fs::remove(w / name);
            fs::create_symlink(name, w / name);
        };
    };
    const Obstacle obstacles[] = {
        {"the lock file's name is a directory", directory(".mol.trovik-lock"), 1, "Can't create <.mol.trovik-lock>"},
        // No archive can be made: every file stays, exit status 1.
        {"the archive's name is a directory", directory("mol.zip"), 1, "oK!"},
        {"the backup's name is a directory holding a file",
         [](const fs::path& w) {
             fs::create_directory(w / "mol.in~");
             faults::writeFile(w / "mol.in~" / "keep", "kept\r\n");
         },
         5, "trovik: I/O error 5 (access denied) renaming mol.inp to mol.in~: Is a directory"},
        {"the log is a link loop", loop("mol.log"), 1, "Gamess file not found"},
        {"the old deck is a link loop", loop("mol.inp"), 1, "Can't create <inpfile>"},
        {"the lock file is a link loop", loop(".mol.trovik-lock"), 1, "Can't create <.mol.trovik-lock>"},
        {"the archive's name is a link loop", loop("mol.zip"), 1, "oK!"},
    };
    for (const Obstacle& o : obstacles) {
        SCOPED_TRACE(o.what);
        testing_support::TempDir root;
        faults::TrovikExpectation expected = faults::cleanExpectation(withOldDeck, TROVIK_PATH, root.path() / "clean");
        const fs::path work = root.path() / "work";
        faults::setUpCase(withOldDeck, {work, work, "mol.log"});
        o.place(work);
        // A loop in place of the log or the old deck: that file is gone
        // from the start, so only the other invariants apply.
        if (fs::is_symlink(work / "mol.inp")) expected.oldDecks.clear();
        const RunOutcome outcome = faults::runProgram(trovikIn(work, root.path() / "scratch"));
        EXPECT_EQ(o.exitStatus, outcome.exitStatus) << outcome.output;
        EXPECT_TRUE(outcome.output.ends_with(std::string(o.lastLine) + "\n")) << outcome.output;
        if (fs::is_symlink(work / "mol.log")) {
            EXPECT_EQ(oldDeck, faults::fileContent(work / "mol.inp")) << "the old deck is where it was";
        } else {
            EXPECT_EQ("", brokenInvariants(work, expected, outcome)) << outcome.output;
        }
        if (fs::is_directory(work / "mol.in~")) {
            EXPECT_EQ("kept\r\n", faults::fileContent(work / "mol.in~" / "keep"));
        }
    }
}

}  // namespace
