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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/dos_text.h"
#include "common/thread_team.h"
#include "converter/deck_style.h"
#include "converter/molecule_charge.h"
#include "converter/settings.h"

namespace converter {

/// Threads for the atom lists of this machine: a thread a core, up to a limit.
unsigned threadsForThisMachine();

/// Two windows, the chunks' deck lines and the team that fills them: while
/// the team converts one window, the caller's thread writes the deck lines
/// of the one before.
class ParallelAtoms {
public:
    ParallelAtoms(const ParallelPlan& plan, const DeckStyles& styles);
    ParallelAtoms(const ParallelAtoms&) = delete;
    ParallelAtoms& operator=(const ParallelAtoms&) = delete;

    /// Converts what it can of the atom list from the reader's position, which
    /// is the start of a line inside an atom list, window after window; writes
    /// the deck lines and leaves the reader right after the last line taken,
    /// at a line for the sequential reader (or where the file's whole lines
    /// end).
    /// The charges of the atoms converted are added to `charges`.
    void convertAtoms(common::TextReader& file, DeckOutput& deck, ChargeTally& charges);

    /// Whether the windows should be tried at `position` of the file: after a
    /// window that took little, the sequential reader goes on alone for a
    /// while, longer each time, so that a file whose atom lines are few or
    /// broken up (velocities after each atom...) is not read twice.
    bool worthTrying(std::uint64_t position) const { return position >= resumeAt_; }

private:
    struct Chunk {
        const char* begin = nullptr;
        const char* end = nullptr;
        char* deck = nullptr;    ///< where its deck lines go
        std::size_t taken = 0;   ///< input bytes converted
        std::size_t written = 0; ///< deck bytes made of them
        ChargeTally charges;     ///< of the atoms converted
    };
    struct Window {
        std::unique_ptr<char[]> bytes;
        std::unique_ptr<char[]> decks;
        std::vector<Chunk> chunks;
        std::uint64_t start = 0;  ///< the file offset of bytes[0]
        std::size_t read = 0;     ///< bytes read into it
        std::size_t usable = 0;   ///< of which whole lines
    };
    /// Reads `window` from the reader's position and cuts it into chunks;
    /// false when it holds no whole line.
    bool fill(Window& window, common::TextReader& file);
    /// After a window that took less than half of what it read: the
    /// sequential reader goes on alone from `position` for a chunk's bytes,
    /// twice as far after each such window in a row.
    void pauseFrom(std::uint64_t position);
    void convertChunk(Chunk& chunk) const;

    const DeckStyles& styles_;
    std::size_t chunkBytes_;
    std::size_t deckRoom_;  ///< deck bytes a chunk may make
    Window windows_[2];
    Window* converting_ = nullptr;  ///< the window the team's batch works on
    std::function<void(unsigned)> job_;
    std::uint64_t resumeAt_ = 0;
    std::uint64_t pause_ = 0;
    /// Last: a batch still running when the atoms are destroyed (the deck
    /// failed meanwhile) works on the windows, which the team outlives.
    common::ThreadTeam team_;
};

}  // namespace converter
