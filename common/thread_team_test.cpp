/*
 * Checks how a team of threads shares out batches of numbered jobs, which thread each job runs on,
 * and how a job's exception gets back to the caller. Three of the tests go through one table of
 * team and batch sizes, so the path without threads meets the same expectations as the threaded
 * one. Jobs leave their traces in atomics or in one slot per index, and these are read only after
 * wait(), run() or the team's destructor has returned.
 */
#include "common/thread_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/io_error.h"

namespace {

using common::ThreadTeam;

// Each shape has at least one job: the failure test takes jobs - 1 as an index, which would wrap
// round for 0.
struct Shape {
    unsigned threads;
    unsigned jobs;
};

/// Teams of no thread, of fewer threads than jobs, as many, and more.
const Shape shapes[] = {{0, 1}, {0, 5}, {1, 1}, {1, 4}, {3, 3}, {3, 8}, {4, 2}, {8, 17}};

TEST(ThreadTeam, EveryJobOfEveryBatchRunsOnce) {
    for (const Shape shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.threads) + " threads, " + std::to_string(shape.jobs) + " jobs");
        ThreadTeam team(shape.threads);
        for (int batch = 0; batch < 3; ++batch) {
            std::vector<std::atomic<int>> started(shape.jobs);
            // The job has a name because start() refuses a temporary. An index past the batch
            // makes at() throw, which wait() then passes on.
            const auto job = [&](unsigned index) { ++started.at(index); };
            team.start(shape.jobs, job);
            team.wait();
            for (unsigned i = 0; i < shape.jobs; ++i) EXPECT_EQ(started[i].load(), 1) << "start, job " << i;

            std::vector<std::atomic<int>> ran(shape.jobs);
            // A temporary will do here, as run() returns only when its jobs are done. With 3
            // threads and 8 jobs the caller takes 0 and the threads take 1, 4, 7 then 2, 5 then 3,
            // 6.
            team.run(shape.jobs, [&](unsigned index) { ++ran.at(index); });
            for (unsigned i = 0; i < shape.jobs; ++i) EXPECT_EQ(ran[i].load(), 1) << "run, job " << i;
        }
    }
}

TEST(ThreadTeam, ABatchStartedBeforeTheThreadsEndIsDoneAndOneAfterRunsOnTheCaller) {
    for (const Shape shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.threads) + " threads, " + std::to_string(shape.jobs) + " jobs");
        std::vector<std::atomic<int>> before(shape.jobs);
        // A default id equals no running thread's, so a job that never ran fails the comparison
        // below.
        std::vector<std::thread::id> afterOn(shape.jobs);
        {
            ThreadTeam team(shape.threads);
            const auto slowJob = [&](unsigned index) {
                // The sleep makes it likely that endAfterBatch() is called while jobs are still
                // unfinished.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++before.at(index);
            };
            team.start(shape.jobs, slowJob);
            team.endAfterBatch();
            team.wait();
            const auto after = [&](unsigned index) { afterOn.at(index) = std::this_thread::get_id(); };
            team.start(shape.jobs, after);
            team.wait();
        }
        for (unsigned i = 0; i < shape.jobs; ++i) {
            EXPECT_EQ(before[i].load(), 1) << "job " << i;
            EXPECT_EQ(afterOn[i], std::this_thread::get_id()) << "job " << i;
        }
    }
}

TEST(ThreadTeam, RunGivesTheFirstJobToTheCallersThread) {
    // The first pass reads its first part with the caller's own reader.
    ThreadTeam team(3);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn(4);
    team.run(4, [&](unsigned index) { ranOn[index] = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn[0], caller);
    // This needs a team that got at least one thread; with none, run() does every job on the
    // caller's.
    for (unsigned i = 1; i < 4; ++i) EXPECT_NE(ranOn[i], caller) << "job " << i;
}

/// The failure that `action` throws, as text; empty when it throws none.
template <class Action>
std::string failureOf(Action action) {
    // bad_alloc is caught ahead of its base std::exception, because the text of its what() differs
    // between libraries.
    try {
        action();
    } catch (const common::IoError& error) {
        return "IoError " + error.file();
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(ThreadTeam, AJobsFailureReachesTheThreadThatWaits) {
    for (const Shape shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.threads) + " threads, " + std::to_string(shape.jobs) + " jobs");
        ThreadTeam team(shape.threads);
        // The last job is also the last of its thread's share, so its failure skips no other: with
        // 3 threads and 8 jobs, job 7 ends the share 1, 4, 7.
        const unsigned failing = shape.jobs - 1;
        std::atomic<unsigned> finished{0};
        const auto readFails = [&](unsigned index) {
            if (index == failing) {
                throw common::IoError(common::IoCode::DiskReadError, common::IoOperation::Reading, "mol.log", "");
            }
            ++finished;
        };
        team.start(shape.jobs, readFails);
        EXPECT_EQ(failureOf([&] { team.wait(); }), "IoError mol.log");
        EXPECT_EQ(failureOf([&] {
                      team.run(shape.jobs, [&](unsigned index) {
                          if (index == failing) throw std::bad_alloc();
                      });
                  }),
                  "bad_alloc");
        // The failure is the batch's: the next batch starts clean.
        const auto nothing = [](unsigned) {};
        team.start(shape.jobs, nothing);
        EXPECT_EQ(failureOf([&] { team.wait(); }), "");
        EXPECT_EQ(finished.load(), failing);  // the others ran all the same
    }
}

TEST(ThreadTeam, TheCallersOwnFailureWaitsForTheOthers) {
    ThreadTeam team(2);
    std::atomic<bool> othersDone{false};
    EXPECT_EQ(failureOf([&] {
                  team.run(2, [&](unsigned index) {
                      if (index == 0) throw std::runtime_error("first part");
                      // Job 1 outlasts the caller's failure, so a run() that threw at once would
                      // leave othersDone false.
                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                      othersDone = true;
                  });
              }),
              "first part");
    EXPECT_TRUE(othersDone.load());
}

// A batch started from a temporary would run a job already destroyed.
static_assert(!requires(ThreadTeam& team) { team.start(1u, [](unsigned) {}); });

TEST(ThreadTeam, DestructionWaitsForTheBatchStillRunning) {
    // The jobs' state outlives the team, as in the owners, who declare their
    // team last; a job still at work when its scope is left finishes first.
    std::atomic<int> finished{0};
    const auto slowJob = [&](unsigned) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++finished;
    };
    try {
        ThreadTeam team(3);
        // The exception below unwinds through the team's destructor, which joins the threads
        // before the handler is entered.
        team.start(3, slowJob);
        throw std::runtime_error("the caller's work failed meanwhile");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(finished.load(), 3);
}

}  // namespace
