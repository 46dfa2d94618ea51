// Faults in the threads trovik starts: a log large enough for its first
// pass to search it in parts on several threads, and the first read, or the
// first allocation, of those threads failing. The failure reaches the
// program's thread and ends the run as the same failure there would: one
// diagnostic line, its exit status, the log as it was and nothing else left.
// The same holds for the threads that read parts of a large punch file.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "tests/faults/fault_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

/// The bundled log with the SCF iterations of its first step spelled out,
/// over 4 MiB: enough for the first pass to take several threads.
std::string largeLog() {
    const std::string water = faults::contentOf(EXAMPLES_DIR "/water.log");
    const std::string firstEnergy = "          NSERCH=  0     ENERGY=     -74.9620000\r\n";
    const std::size_t at = water.find(firstEnergy);
    if (at == std::string::npos) return "";
    std::string iterations;
    for (int i = 1; iterations.size() < 5 * 1024 * 1024; ++i) {
        iterations += "   " + std::to_string(i % 100) + "  0  0    -74.961999999     0.000000001   0.000000001   0.000000001\r\n";
    }
    return water.substr(0, at + firstEnergy.size()) + iterations + water.substr(at + firstEnergy.size());
}

struct Outcome {
    faults::RunOutcome run;
    std::string reached;  ///< the operation the seam failed
    std::size_t counted = 0;  ///< operations the seam counted
    std::string log;      ///< mol.log after the run
    std::string punch;    ///< mol.dat after the run, where there was one
    long filesLeft = 0;   ///< in the run's directory
};

/// trovik on `log` (the large log unless given) in a directory of its own,
/// beside `punch` as mol.dat where given, with `plan`.
Outcome trovikWith(const faults::FaultPlan& plan, const std::string& log = largeLog(),
                   const std::string* punch = nullptr) {
    testing_support::TempDir dir;
    const fs::path work = fs::path(dir.file("work"));
    fs::create_directories(work);
    faults::writeFile(work / "mol.log", log);
    if (punch != nullptr) faults::writeFile(work / "mol.dat", *punch);
    faults::FaultRun run;
    run.directory = work;
    run.scratch = dir.file("scratch");
    run.argv = {TROVIK_PATH, "mol.log"};
    run.environment = {"TROVIK_ARCHIVER=true"};
    run.shim = FAULT_SHIM_PATH;
    run.plan = plan;
    Outcome outcome;
    outcome.run = faults::runProgram(run);
    outcome.reached = faults::reachedOperation(run);
    outcome.counted = faults::tracedOperations(run).size();
    outcome.log = faults::contentOf(work / "mol.log");
    if (punch != nullptr) outcome.punch = faults::contentOf(work / "mol.dat");
    outcome.filesLeft = std::distance(fs::directory_iterator(work), fs::directory_iterator());
    return outcome;
}

class WorkerFaults : public testing::Test {
protected:
    void SetUp() override {
        if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the first pass starts no thread";
        ASSERT_GT(largeLog().size(), 4u * 1024 * 1024);
    }

    /// The run ended with the failure's diagnostic and exit status only, and
    /// left the log as it was and nothing else.
    static void expectEndedAsAFailure(const Outcome& outcome, const std::string& diagnostic, int status) {
        EXPECT_FALSE(outcome.run.timedOut);
        EXPECT_EQ(outcome.run.signal, 0) << outcome.run.errors;
        EXPECT_EQ(outcome.run.exitStatus, status);
        EXPECT_EQ(outcome.run.output, diagnostic);
        EXPECT_EQ(outcome.run.errors, "");
        EXPECT_TRUE(outcome.log == largeLog()) << "the log changed";
        EXPECT_EQ(outcome.filesLeft, 1) << "a lock or a new file was left beside the log";
    }
};

TEST_F(WorkerFaults, AFailedReadOfAPartEndsTheRunAsOnTheProgramsThread) {
    faults::FaultPlan inAThread{1, "fail", "EIO", "read", "mol.log", true};
    const Outcome failed = trovikWith(inAThread);
    ASSERT_NE(failed.reached, "") << "no thread read the log";

    // The same failure on the program's own thread, for the line it prints.
    faults::FaultPlan here = inAThread;
    here.startedThreads = false;
    const Outcome reference = trovikWith(here);
    ASSERT_NE(reference.reached, "");
    ASSERT_EQ(reference.run.output, "trovik: I/O error 100 (disk read error) reading mol.log: Input/output error\n");
    expectEndedAsAFailure(reference, reference.run.output, 100);

    expectEndedAsAFailure(failed, reference.run.output, 100);
}

TEST_F(WorkerFaults, AFailedAllocationInAThreadEndsTheRunWithItsDiagnostic) {
    const Outcome failed = trovikWith({1, "fail", "", "alloc", "", true});
    ASSERT_NE(failed.reached, "") << "no thread allocated";
    expectEndedAsAFailure(failed, "trovik: error 8 (insufficient memory)\n", 8);
}

TEST_F(WorkerFaults, TheLargeLogIsRefinedWhenNothingFails) {
    // The reads failed above are on the way of a run that succeeds, several
    // threads' reads of the log.
    const Outcome clean = trovikWith({0, "", "", "read", "mol.log", true});
    EXPECT_GE(clean.counted, 2u);
    EXPECT_NE(clean.run.output.find("oK!"), std::string::npos) << clean.run.output;
    EXPECT_LT(clean.log.size(), largeLog().size() / 100) << "the log was not trimmed";
}

/// The real optimisation beside its punch file, repeated past 32 MB so that
/// the run reads it in parts on threads of their own.
class PunchPartFaults : public testing::Test {
protected:
    void SetUp() override {
        if (std::thread::hardware_concurrency() < 2)
            GTEST_SKIP() << "one processor: the punch file is read on one thread";
    }
    static const std::string& largePunch() {
        static const std::string bytes = [] {
            const std::string job = faults::contentOf(CORPUS_DIR "/gamess/punch/us2018/dvb_gopt_a.dat");
            std::string all;
            while (all.size() < 33 * 1024 * 1024) all += job;
            return all;
        }();
        return bytes;
    }
    static Outcome trovikWith(const faults::FaultPlan& plan) { return ::trovikWith(plan, log(), &largePunch()); }
    static std::string log() { return faults::contentOf(CORPUS_DIR "/gamess/punch/us2018/dvb_gopt_a.log"); }
};

TEST_F(PunchPartFaults, AFailedReadOfAPartEndsTheRunAsOnTheProgramsThread) {
    // A read of a part that its part before has taken over (the part's
    // third: the first finds where it begins): the failure is the run's.
    const Outcome failed = trovikWith({3, "fail", "EIO", "read", "mol.dat", true});
    ASSERT_NE(failed.reached, "") << "no thread read the punch file";
    EXPECT_FALSE(failed.run.timedOut);
    EXPECT_EQ(failed.run.signal, 0) << failed.run.errors;
    EXPECT_EQ(failed.run.exitStatus, 100);
    EXPECT_EQ(failed.run.output, "trovik: I/O error 100 (disk read error) reading mol.dat: Input/output error\n");
    EXPECT_EQ(failed.run.errors, "");
    EXPECT_TRUE(failed.log == log()) << "the log changed";
    EXPECT_TRUE(failed.punch == largePunch()) << "the punch file changed";
    EXPECT_EQ(failed.filesLeft, 2) << "a lock or a new file was left beside the log";
}

TEST_F(PunchPartFaults, APartThatFailsBeforeItBeginsIsReadByThePartBefore) {
    // Every read of the parts' threads fails: each part gives up before it
    // has a block, the program's thread reads the whole file itself, and the
    // run is the run that nothing failed in.
    const Outcome failed = trovikWith({1, "fail-always", "EIO", "read", "mol.dat", true});
    ASSERT_NE(failed.reached, "") << "no thread read the punch file";
    const Outcome clean = trovikWith({0, "", "", "read", "mol.dat", true});
    EXPECT_NE(clean.run.output.find("orbitals, gradient and Hessian of step NSERCH=6 carried from mol.dat"),
              std::string::npos)
        << clean.run.output;
    EXPECT_EQ(failed.run.exitStatus, clean.run.exitStatus);
    EXPECT_EQ(failed.run.output, clean.run.output);
    EXPECT_TRUE(failed.log == clean.log);
}

}  // namespace
