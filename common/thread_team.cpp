#include "common/thread_team.h"

namespace common {

ThreadTeam::ThreadTeam(unsigned threads) {
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers_.emplace_back([this, i] { work(i); });
        } catch (...) {
            break;  // no thread to be had (or no memory for one): the team works with those it has
        }
    }
}

ThreadTeam::~ThreadTeam() {
    // A thread runs its share of the batch started before it ends.
    endAfterBatch();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadTeam::endAfterBatch() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    start_.notify_all();
}

void ThreadTeam::begin(const Batch& batch) {
    // Only this thread sets ending_: it reads it without the lock.
    if (workers_.empty() || ending_) {
        for (unsigned index = batch.first; index < batch.count; ++index) keep(batch.runOne(index));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        batch_ = batch;
        running_ = threads();
        ++batchNumber_;
    }
    start_.notify_all();
}

void ThreadTeam::wait() {
    waitUntilDone();
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        failure.swap(failure_);
    }
    if (failure) std::rethrow_exception(failure);
}

void ThreadTeam::keep(std::exception_ptr failure) noexcept {
    if (!failure) return;
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(failure);
}

void ThreadTeam::waitUntilDone() noexcept {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
}

void ThreadTeam::work(unsigned index) noexcept {
    std::uint64_t batchesDone = 0;
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return ending_ || batchNumber_ != batchesDone; });
            if (batchNumber_ == batchesDone) return;  // ending, and no batch left to run
            batchesDone = batchNumber_;
            batch = batch_;
        }
        std::exception_ptr failure;
        for (unsigned job = batch.first + index; job < batch.count && !failure; job += threads()) {
            failure = batch.runOne(job);
        }
        std::lock_guard lock(mutex_);
        if (failure && !failure_) failure_ = std::move(failure);
        if (--running_ == 0) done_.notify_all();
    }
}

}  // namespace common
