#pragma once
// The atom lists of a large file converted on several threads: the file is
// read ahead in a window of whole lines, cut into chunks at line ends, and
// each chunk's plain atom lines (those the reader takes at once, whose deck
// lines need nothing but their bytes) are converted by a thread of its own;
// the chunks' deck lines are then written in file order. Every other line
// (a later molecule, a record passed over, an unknown element and its
// warning, a coordinate beyond the quick path, a Ctrl-Z, the end of the
// file) is left where it stands for the sequential reader, which the window
// hands back to, so that the deck and the console come out as they do from
// the sequential reader alone.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "converter/converter_run.h"

namespace converter {

/// Threads for the atom lists of this machine: a thread a core, up to a limit.
unsigned threadsForThisMachine();

/// Threads that each run one job of a batch, the caller's thread taking the
/// first; they wait between batches.
class ThreadTeam {
public:
    /// Up to `threads` in all, the caller's included; fewer when the system
    /// gives no more.
    explicit ThreadTeam(unsigned threads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }
    /// Runs job(0) .. job(size()-1), each on a thread of its own, and returns
    /// when all are done. The jobs must not throw.
    void runBatch(const std::function<void(unsigned)>& job);

private:
    void work(unsigned index);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    const std::function<void(unsigned)>* job_ = nullptr;
    std::uint64_t batch_ = 0;
    unsigned running_ = 0;
    bool quitting_ = false;
};

/// The window, the chunks' deck lines and the team that fills them.
class ParallelAtoms {
public:
    ParallelAtoms(const ParallelPlan& plan, const DeckStyles& styles);

    /// Converts what it can of the atom list from the reader's position, which
    /// is the start of a line inside an atom list; writes the deck lines and
    /// leaves the reader right after the last line it took. Answers false when
    /// it stopped at a line for the sequential reader (or at the end of what
    /// the file holds), true when every line of the window was taken.
    bool convertWindow(common::TextReader& file, DeckOutput& deck);

    /// Whether the window should be tried at `position` of the file: after a
    /// window that took little, the sequential reader goes on alone for a
    /// while, longer each time, so that a file whose atom lines are few or
    /// broken up (velocities after each atom...) is not read twice.
    bool worthTrying(std::uint64_t position) const { return position >= resumeAt_; }

private:
    struct Chunk {
        const char* begin = nullptr;
        const char* end = nullptr;
        std::size_t taken = 0;        ///< input bytes converted
        std::size_t written = 0;      ///< deck bytes made of them
    };
    void convertChunk(unsigned index);

    const DeckStyles& styles_;
    std::size_t chunkBytes_;
    std::size_t deckRoom_;  ///< deck bytes a chunk may make
    ThreadTeam team_;
    std::unique_ptr<char[]> window_;
    std::unique_ptr<char[]> decks_;
    std::vector<Chunk> chunks_;
    std::uint64_t resumeAt_ = 0;
    std::uint64_t pause_ = 0;
};

}  // namespace converter
