// What must never happen to a user's files: "tmpfile" written through a link,
// or a log lost when the trimmed copy lies on another file system.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"
#include "refiner/file_set.h"
#include "refiner/step_scan.h"
#include "refiner/trim_log.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::readBytes;
using testing_support::InDirectory;
using testing_support::TempDir;
using testing_support::writeBytes;

const std::string twoStepLog = "head\r\n1NSERCH=   0\r\nold\r\n1NSERCH=   1\r\nlast\r\n";
const std::string trimmedTwoStepLog =
    "head\r\n\r\n**************************** FINAL STEP ****************************\r\n\r\n1NSERCH=   1\r\nlast\r\n";

/// Runs the file set and both passes for `logName` in the current directory;
/// answers false when the run stopped with a message.
bool runTrovik(const std::string& logName) {
    refiner::RefinerRun run;
    std::string program = "trovik";
    std::string argument = logName;
    char* argv[] = {program.data(), argument.data(), nullptr};
    try {
        refiner::prepareFileSet(run, 2, argv);
        refiner::scanSteps(run);
        refiner::trimLog(run);
    } catch (const common::PlannedStop&) {
        return false;
    }
    return true;
}


TEST(RefinerFileSafety, NeverWritesThroughALinkedTmpfile) {
    struct Case {
        const char* name;
        bool symbolic;
    };
    for (const Case c : {Case{"symbolic link", true}, Case{"hard link", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        InDirectory here(dir.path());
        writeBytes("mol.log", twoStepLog);
        writeBytes("precious", "somebody else's data");
        ASSERT_EQ(0, c.symbolic ? symlink("precious", "tmpfile") : link("precious", "tmpfile"));
        EXPECT_FALSE(runTrovik("mol.log"));
        EXPECT_EQ("somebody else's data", readBytes("precious"));
        EXPECT_EQ(twoStepLog, readBytes("mol.log"));
    }
}

TEST(RefinerFileSafety, RefusesALogThatIsTmpfileUnderAnotherName) {
    TempDir dir;
    InDirectory here(dir.path());
    writeBytes("tmpfile", twoStepLog);
    ASSERT_EQ(0, symlink("tmpfile", "mol.log"));
    EXPECT_FALSE(runTrovik("mol.log"));
    EXPECT_FALSE(runTrovik("./tmpfile"));
    EXPECT_EQ(twoStepLog, readBytes("tmpfile"));
}

TEST(RefinerFileSafety, ReplacesALogOnAnotherFileSystem) {
    // The log lies on a memory file system, the current directory (and so
    // "tmpfile") on the disk: a rename cannot move the trimmed log there.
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
        EXPECT_NE(0, access("tmpfile", F_OK)) << "tmpfile must be erased after the copy";
    }
    EXPECT_EQ(trimmedTwoStepLog, readBytes(logName));
    std::size_t filesLeft = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(logDir)) ++filesLeft;
    EXPECT_EQ(2u, filesLeft) << "only the log and its deck, no temporary copy";
    std::filesystem::remove_all(logDir);
}

}  // namespace
