#include "converter/parallel_atoms.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "converter/hin_reader.h"

namespace converter {

namespace {

// More threads than this gain nothing: the window's reading and the deck's
// writing, on the caller's thread, are the limit by then.
constexpr unsigned mostThreads = 8;
// After a window that took less than half of what it read, the sequential
// reader goes on alone for a chunk's bytes; twice as far after each such
// window in a row, up to this many chunks.
constexpr std::uint64_t longestPauseInChunks = 2048;

}  // namespace

unsigned threadsForThisMachine() { return std::clamp(std::thread::hardware_concurrency(), 1u, mostThreads); }

ThreadTeam::ThreadTeam(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) {
        try {
            workers_.emplace_back([this, i] { work(i); });
        } catch (const std::system_error&) {
            break;  // the team works with the threads it has
        }
    }
}

ThreadTeam::~ThreadTeam() {
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
    }
    start_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void ThreadTeam::runBatch(const std::function<void(unsigned)>& job) {
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        running_ = static_cast<unsigned>(workers_.size());
        ++batch_;
    }
    start_.notify_all();
    job(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
}

void ThreadTeam::work(unsigned index) {
    std::uint64_t batchesDone = 0;
    for (;;) {
        const std::function<void(unsigned)>* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return quitting_ || batch_ != batchesDone; });
            if (quitting_) return;
            batchesDone = batch_;
            job = job_;
        }
        (*job)(index);
        std::lock_guard lock(mutex_);
        if (--running_ == 0) done_.notify_one();
    }
}

ParallelAtoms::ParallelAtoms(const ParallelPlan& plan, const DeckStyles& styles)
    : styles_(styles),
      chunkBytes_(std::max<std::size_t>(plan.chunkBytes, 1)),
      deckRoom_(2 * chunkBytes_ + DeckStyles::maxStyles * DeckStyle::atomRoom),
      team_(std::max(plan.threads, 1u)),
      window_(new char[chunkBytes_ * team_.size()]),
      decks_(new char[deckRoom_ * team_.size()]),
      chunks_(team_.size()) {}

void ParallelAtoms::convertChunk(unsigned index) {
    Chunk& chunk = chunks_[index];
    char* const deckStart = decks_.get() + deckRoom_ * index;
    char* const deckLimit = deckStart + deckRoom_;
    std::size_t lineRoom = 0;
    for (const DeckStyle* style : styles_) lineRoom += style->atomRoom;
    const char* line = chunk.begin;
    char* deck = deckStart;
    while (line != chunk.end && static_cast<std::size_t>(deckLimit - deck) >= lineRoom) {
        AtomRecord atom;
        const std::size_t length = HinReader::readPlainAtomLine(line, chunk.end, atom);
        if (length == 0) {
            // A residue's bounds, an atom's velocity...: passed over.
            const std::size_t passed = HinReader::passPlainRecordLine(line, chunk.end);
            if (passed == 0) break;  // a line for the sequential reader
            line += passed;
            continue;
        }
        char* lineEnd = deck;
        for (const DeckStyle* style : styles_) {
            if (lineEnd == nullptr) break;
            lineEnd = style->writeAtomInto(lineEnd, atom);
        }
        if (lineEnd == nullptr) break;  // a line for the sequential reader
        deck = lineEnd;
        line += length;
    }
    chunk.taken = static_cast<std::size_t>(line - chunk.begin);
    chunk.written = static_cast<std::size_t>(deck - deckStart);
}

bool ParallelAtoms::convertWindow(common::TextReader& file, DeckOutput& deck) {
    const std::uint64_t start = file.position();
    char* const window = window_.get();
    const std::size_t read = file.readBlock(window, chunkBytes_ * chunks_.size());
    // Whole lines only: up to the last LF (a CR at the very end may be the
    // first half of a CR LF).
    std::size_t usable = read;
    while (usable > 0 && window[usable - 1] != common::lineFeed) --usable;
    // Each chunk begins after the first LF at or past its share of the window.
    const char* begin = window;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        const char* end = window + usable;
        if (i + 1 < chunks_.size()) {
            const std::size_t share = (i + 1) * chunkBytes_;
            const char* const from = std::max<const char*>(begin, window + share - 1);
            if (from < end) {
                const void* const lf = std::memchr(from, common::lineFeed, static_cast<std::size_t>(end - from));
                end = static_cast<const char*>(lf) + 1;  // the last byte is a LF: there is one
            }
        }
        chunks_[i].begin = begin;
        chunks_[i].end = end;
        begin = end;
    }
    bool tookAll = usable > 0;
    std::size_t taken = 0;
    if (usable > 0) {
        const std::function<void(unsigned)> job = [this](unsigned index) { convertChunk(index); };
        team_.runBatch(job);
        for (const Chunk& chunk : chunks_) {
            deck.file.write({decks_.get() + deckRoom_ * static_cast<std::size_t>(&chunk - chunks_.data()),
                             chunk.written});
            taken += chunk.taken;
            if (chunk.begin + chunk.taken != chunk.end) {
                tookAll = false;
                break;
            }
        }
    }
    file.seek(start + taken);
    if (taken * 2 < read) {
        pause_ = std::clamp<std::uint64_t>(pause_ * 2, chunkBytes_, chunkBytes_ * longestPauseInChunks);
        resumeAt_ = start + taken + pause_;
    } else {
        pause_ = 0;
        resumeAt_ = 0;
    }
    return tookAll && usable == read;
}

}  // namespace converter
