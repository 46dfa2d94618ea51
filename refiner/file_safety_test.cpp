// What must never happen to a user's files: a file of theirs that has a name
// trovik once used for itself ("tmpfile") touched, or a log lost or left
// half-replaced when it lies on another file system than the current
// directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/console.h"
#include "refiner/file_set.h"
#include "refiner/step_scan.h"
#include "refiner/system_run_files.h"
#include "refiner/trim_log.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::readBytes;
using testing_support::InDirectory;
using testing_support::TempDir;
using testing_support::writeBytes;

// The last step has a geometry: a run without one changes nothing.
const std::string twoStepLog = "head\r\n1NSERCH=   0\r\nold\r\n1NSERCH=   1\r\n COORDINATES OF ALL ATOMS ARE (ANGS)\r\n"
                               "h\r\nr\r\n C 6.0 0 0 0\r\n\r\nlast\r\n";
const std::string trimmedTwoStepLog =
    "head\r\n\r\n**************************** FINAL STEP ****************************\r\n\r\n1NSERCH=   1\r\n"
    " COORDINATES OF ALL ATOMS ARE (ANGS)\r\n\r\n\r\n C 6.0 0 0 0\r\n\r\nlast\r\n";

/// Runs the file set, both passes and the replacing for `logName` in the
/// current directory; answers false when the run stopped with a message.
bool runTrovik(const std::string& logName) {
    refiner::RefinerRun run;
    try {
        refiner::prepareFileSet(run, logName);
        refiner::scanSteps(run);
        refiner::trimLog(run);
        refiner::putInPlace(run);
    } catch (const common::PlannedStop&) {
        return false;
    }
    return true;
}

TEST(RefinerFileSafety, AFileNamedTmpfileIsNoneOfTrovikAndStaysUntouched) {
    struct Case {
        const char* name;
        int (*make)(const char*, const char*);
    };
    const Case cases[] = {
#ifndef _WIN32
        // Links are made only where the system has them as tests can use
        // them (Wine shows a symbolic link as the file it points to).
        {"symbolic link", symlink},
        {"hard link", link},
#endif
        {"plain file", nullptr},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        InDirectory here(dir.path());
        writeBytes("mol.log", twoStepLog);
        writeBytes("precious", "somebody else's data");
        if (c.make != nullptr) {
            ASSERT_EQ(0, c.make("precious", "tmpfile"));
        } else {
            writeBytes("tmpfile", "a file of the user's");
        }
        EXPECT_TRUE(runTrovik("mol.log"));
        EXPECT_EQ("somebody else's data", readBytes("precious"));
        if (c.make == nullptr) {
            EXPECT_EQ("a file of the user's", readBytes("tmpfile"));
        }
        EXPECT_EQ(trimmedTwoStepLog, readBytes("mol.log"));
    }
}

TEST(RefinerFileSafety, TheLockOfABaseNameIsHeldOnceAndItsFileGoesWithIt) {
    // Two holders are two opens of the lock file, in one process or in two:
    // flock and LockFileEx both lock per open file.
    TempDir dir;
    const std::string lockName = dir.file(".mol.trovik-lock");
    common::platform::FileHandle first = common::platform::noFile, second = common::platform::noFile;
    ASSERT_EQ(refiner::LockOutcome::Locked, refiner::lockExclusively(lockName, first));
    EXPECT_TRUE(std::filesystem::exists(lockName));
    EXPECT_EQ(refiner::LockOutcome::HeldElsewhere, refiner::lockExclusively(lockName, second));
    refiner::releaseLock(first, lockName);
    EXPECT_FALSE(std::filesystem::exists(lockName)) << "the holder removes the lock file as it lets go";
    ASSERT_EQ(refiner::LockOutcome::Locked, refiner::lockExclusively(lockName, second)) << "free again";
    refiner::releaseLock(second, lockName);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

#ifdef _WIN32
// From the check that the archive can be replaced until it is, no other
// program may take it for itself (open it sharing nothing), which would
// leave a trimmed log without its archive; it is let go when the run ends,
// however it ends. (POSIX has no open that shares nothing.)
TEST(RefinerFileSafety, TheArchiveIsHeldFromItsCheckUntilTheRunLetsItGo) {
    TempDir dir;
    const InDirectory inDir(dir.path());
    writeBytes("mol.log", twoStepLog);
    writeBytes("mol.zip", "an earlier archive");
    const auto takenBySomeoneElse = [] {
        const HANDLE exclusive = ::CreateFileW(L"mol.zip", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (exclusive == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(exclusive);
        return true;
    };
    {
        refiner::RefinerRun run;
        refiner::prepareFileSet(run, "mol.log");
        EXPECT_FALSE(takenBySomeoneElse()) << "taken while the run holds it";
        run.heldArchive.letGo();
        EXPECT_TRUE(takenBySomeoneElse());
    }
    {
        refiner::RefinerRun run;
        refiner::prepareFileSet(run, "mol.log");
    }
    EXPECT_TRUE(takenBySomeoneElse()) << "held past the run's end";
}
#endif

TEST(RefinerFileSafety, ALogNamedTmpfileIsRefinedLikeAnyOther) {
    TempDir dir;
    InDirectory here(dir.path());
    writeBytes("tmpfile", twoStepLog);
    EXPECT_TRUE(runTrovik("./tmpfile"));
    EXPECT_EQ(trimmedTwoStepLog, readBytes("tmpfile"));
}

#ifndef _WIN32
TEST(RefinerFileSafety, ReplacesALogOnAnotherFileSystem) {
    // The log lies on a memory file system, the current directory on the
    // disk: every new file is made beside the log, so one rename replaces it.
    const std::filesystem::path shm = "/dev/shm";
    TempDir work;
    struct stat workInfo {}, shmInfo {};
    if (stat(shm.c_str(), &shmInfo) != 0 || stat(work.path().c_str(), &workInfo) != 0 ||
        shmInfo.st_dev == workInfo.st_dev || access(shm.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no writable second file system at /dev/shm";
    }
    const std::filesystem::path logDir = shm / ("trovik-test-" + std::to_string(getpid()));
    std::filesystem::create_directory(logDir);
    const std::string logName = (logDir / "mol.log").string();
    writeBytes(logName, twoStepLog);
    {
        InDirectory here(work.path());
        EXPECT_TRUE(runTrovik(logName));
        EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "nothing is made in the current directory";
    }
    EXPECT_EQ(trimmedTwoStepLog, readBytes(logName));
    std::size_t filesLeft = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(logDir)) ++filesLeft;
    EXPECT_EQ(2u, filesLeft) << "only the log and its deck, no new file left over";
    std::filesystem::remove_all(logDir);
}
#endif

}  // namespace
