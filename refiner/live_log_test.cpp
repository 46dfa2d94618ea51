// A log that a running job still writes is left as it is: trovik would
// otherwise replace and erase the file the job goes on writing into, and
// every line written after it would be lost.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/console.h"
#include "refiner/file_set.h"
#include "refiner/step_scan.h"
#include "refiner/trim_log.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::InDirectory;
using testing_support::namesIn;
using testing_support::readBytes;
using testing_support::TempDir;

const std::string waterLog = EXAMPLES_DIR "/water.log";
const std::string stillWritten = " is still being written by another program - left as it is\n";

/// A job's hold on its log: open for appending, as GAMESS writes it, with
/// a line written while trovik would be at work.
class RunningJob {
public:
    explicit RunningJob(const std::string& path) : file_(std::fopen(path.c_str(), "ab")) {}
    ~RunningJob() {
        if (file_ != nullptr) std::fclose(file_);
    }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;
    bool holds() const { return file_ != nullptr; }
    void writeLine() {
        std::fputs(" ITER:   5  ENERGY= -76.0\r\n", file_);
        std::fflush(file_);
    }

private:
    std::FILE* file_;
};

TEST(RefinerLiveLog, ALogHeldOpenForWritingIsLeftAsItIs) {
    TempDir dir;
    testing_support::copyWritable(waterLog, dir.path() / "mol.log");
    RunningJob job(dir.file("mol.log"));
    ASSERT_TRUE(job.holds());
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, {"TROVIK_ARCHIVER=true"});
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("mol.log" + stillWritten, result.output);
    EXPECT_EQ(std::vector<std::string>{"mol.log"}, namesIn(dir)) << "nothing is created, renamed or erased";
    job.writeLine();
    EXPECT_EQ(readBytes(waterLog) + " ITER:   5  ENERGY= -76.0\r\n", readBytes(dir.file("mol.log")))
        << "the job's lines reach its log";
}

TEST(RefinerLiveLog, ABatchGoesOnWithTheNextLog) {
    TempDir dir;
    for (const char* log : {"a.log", "b.log", "c.log"}) testing_support::copyWritable(waterLog, dir.path() / log);
    RunningJob job(dir.file("b.log"));
    ASSERT_TRUE(job.holds());
    const std::vector<std::string>& ownWriter = testing_support::trovikOwnArchiver;
    const auto result =
        testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"a.log", "b.log", "c.log"}, ownWriter);
    EXPECT_EQ(1, result.exitStatus) << "the first status that is not 0";
    EXPECT_NE(std::string::npos, result.output.find("\nb.log" + stillWritten)) << result.output;
    EXPECT_EQ((std::vector<std::string>{"a.zip", "b.log", "c.zip"}), namesIn(dir));
    EXPECT_EQ(readBytes(waterLog), readBytes(dir.file("b.log")));
}

TEST(RefinerLiveLog, ALogThatGrowsWhileItIsReadIsLeftAsItIs) {
    // A job writing from another machine (NFS) holds no file open here: the
    // log's size, taken at the start and again after the passes, tells.
    TempDir dir;
    InDirectory here(dir.path());
    testing_support::copyWritable(waterLog, dir.path() / "mol.log");
    bool stopped = false;
    try {
        refiner::RefinerRun run;
        refiner::prepareFileSet(run, "mol.log");
        refiner::scanSteps(run);
        {
            RunningJob job("mol.log");  // opened and closed again: no one holds it now
            job.writeLine();
        }
        refiner::trimLog(run);
        refiner::putInPlace(run);
    } catch (const common::PlannedStop&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(std::vector<std::string>{"mol.log"}, namesIn(dir)) << "the new files are gone";
    EXPECT_EQ(readBytes(waterLog) + " ITER:   5  ENERGY= -76.0\r\n", readBytes("mol.log"));
}

}  // namespace
