#pragma once
// The one way the programs run work on other threads: a team of threads that
// runs batches of numbered jobs. A job that throws (a failed read, a failed
// allocation) does not end the program from a thread of its own: the first
// failure of a batch is kept and thrown again to the thread that waits for
// the batch, which reports it as it reports any failure.
//
// The team holds only a reference to the job of a batch, so an owner declares
// its team after everything the jobs use (last of its members, last of a
// function's locals): the team is then destroyed first, and its destructor
// waits for the batch still running, however the owner's scope is left.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace common {

/// Threads that each run their share of a batch of jobs, while the thread
/// that starts the batch goes on with other work; they wait between batches.
class ThreadTeam {
public:
    /// Up to `threads` threads; fewer when the system gives no more, and none
    /// at all leaves every batch to the caller's thread.
    explicit ThreadTeam(unsigned threads);
    /// Waits for the batch still running (a failure of it is dropped: it can
    /// no longer be reported) as the threads end.
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    /// The threads the team has.
    unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

    /// Starts job(0) .. job(count-1) on the team's threads, thread t taking
    /// the jobs t, t + threads(), ...; with no threads, runs them all here,
    /// now. `job` is called as `job(unsigned)` and must stay alive until
    /// wait() returns or the team is destroyed (a temporary is refused). One
    /// batch at a time.
    template <class Job>
    void start(unsigned count, const Job& job) {
        begin(Batch::of(job, 0, count));
    }
    template <class Job>
    void start(unsigned count, const Job&& job) = delete;

    /// Returns when every job of the batch started is done; throws the first
    /// failure of its jobs, if one failed.
    void wait();

    /// Lets the threads end as soon as the batch started is done, instead of
    /// waiting for the next, for a team that has no other batch to run: its
    /// destruction then has no thread left to wake. A batch started later
    /// runs on the caller's thread.
    void endAfterBatch();

    /// Runs job(0) on the caller's thread and job(1) .. job(count-1) on the
    /// team's (thread t taking the jobs 1 + t, 1 + t + threads(), ...; the
    /// caller's thread runs them all when the team has no threads), and
    /// returns when all are done; throws the first failure of any of them.
    template <class Job>
    void run(unsigned count, const Job& job) {
        if (count == 0) return;
        const Batch batch = Batch::of(job, 1, count);
        if (!workers_.empty()) begin(batch);
        std::exception_ptr failure = batch.runOne(0);
        if (workers_.empty()) {
            for (unsigned index = 1; index < count && !failure; ++index) failure = batch.runOne(index);
        }
        keep(failure);
        wait();
    }

private:
    /// A batch: the jobs [first, count) of a job the team does not own.
    struct Batch {
        /// Calls the job on `index` and answers what it threw, if anything.
        using Call = std::exception_ptr (*)(const void* job, unsigned index) noexcept;
        const void* job = nullptr;
        Call call = nullptr;
        unsigned first = 0;
        unsigned count = 0;

        template <class Job>
        static Batch of(const Job& job, unsigned first, unsigned count) {
            return Batch{&job, &callJob<Job>, first, count};
        }
        std::exception_ptr runOne(unsigned index) const noexcept { return call(job, index); }

        template <class Job>
        static std::exception_ptr callJob(const void* job, unsigned index) noexcept {
            try {
                (*static_cast<const Job*>(job))(index);
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        }
    };

    /// Hands `batch` to the threads (or runs it here, when there are none).
    void begin(const Batch& batch);
    /// Keeps `failure` as the batch's, unless it has one already.
    void keep(std::exception_ptr failure) noexcept;
    /// Waits until the batch started is done.
    void waitUntilDone() noexcept;
    /// The loop of thread `index`: its share of each batch, until the team ends.
    void work(unsigned index) noexcept;

    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    Batch batch_;
    std::uint64_t batchNumber_ = 0;
    unsigned running_ = 0;  ///< threads still at the batch
    bool ending_ = false;   ///< the threads end once no batch is left to them
    std::exception_ptr failure_;  ///< the batch's first failure
    std::vector<std::thread> workers_;
};

}  // namespace common
