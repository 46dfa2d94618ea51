#include "converter/parallel_atoms.h"

#include <algorithm>
#include <cstring>
#include <thread>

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

ParallelAtoms::ParallelAtoms(const ParallelPlan& plan, const DeckStyles& styles)
    : styles_(styles),
      chunkBytes_(std::max<std::size_t>(plan.chunkBytes, 1)),
      deckRoom_(2 * chunkBytes_ + DeckStyles::maxStyles * DeckStyle::atomRoom),
      team_(std::max(plan.threads, 1u)) {
    const unsigned chunks = std::max(team_.threads(), 1u);  // with no thread, one chunk on the caller's
    for (Window& window : windows_) {
        window.bytes.reset(new char[chunkBytes_ * chunks]);
        window.decks.reset(new char[deckRoom_ * chunks]);
        window.chunks.resize(chunks);
        for (unsigned i = 0; i < chunks; ++i) window.chunks[i].deck = window.decks.get() + deckRoom_ * i;
    }
    job_ = [this](unsigned index) { convertChunk(converting_->chunks[index]); };
}

void ParallelAtoms::convertChunk(Chunk& chunk) const {
    std::size_t lineRoom = 0;
    for (const DeckStyle* style : styles_) lineRoom += style->atomRoom;
    char* const deckLimit = chunk.deck + deckRoom_;
    const char* line = chunk.begin;
    char* deck = chunk.deck;
    // Added up here and stored once: the chunks lie side by side, and a
    // tally kept in each would have the threads share its cache lines.
    ChargeTally charges;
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
        charges.add(atom);
    }
    chunk.charges = charges;
    chunk.taken = static_cast<std::size_t>(line - chunk.begin);
    chunk.written = static_cast<std::size_t>(deck - chunk.deck);
}

bool ParallelAtoms::fill(Window& window, common::TextReader& file) {
    char* const bytes = window.bytes.get();
    window.start = file.position();
    window.read = file.readBlock(bytes, chunkBytes_ * window.chunks.size());
    // Whole lines only.
    const std::size_t usable = common::wholeLinesEnd(bytes, window.read);
    window.usable = usable;
    // Each chunk begins after the first LF at or past its share of the
    // window; the usable bytes end in one.
    const char* begin = bytes;
    for (std::size_t i = 0; i < window.chunks.size(); ++i) {
        const char* end = bytes + usable;
        if (i + 1 < window.chunks.size()) {
            const char* const from = std::max<const char*>(begin, bytes + (i + 1) * chunkBytes_ - 1);
            if (from < end) end = common::lineStartAfterLineFeed(from, end);
        }
        window.chunks[i].begin = begin;
        window.chunks[i].end = end;
        begin = end;
    }
    return usable > 0;
}

void ParallelAtoms::pauseFrom(std::uint64_t position) {
    pause_ = std::clamp<std::uint64_t>(pause_ * 2, chunkBytes_, chunkBytes_ * longestPauseInChunks);
    resumeAt_ = position + pause_;
}

void ParallelAtoms::convertAtoms(common::TextReader& file, DeckOutput& deck, ChargeTally& charges) {
    Window* window = &windows_[0];
    if (!fill(*window, file)) {
        file.seek(window->start);
        pauseFrom(window->start);
        return;
    }
    converting_ = window;
    team_.start(static_cast<unsigned>(converting_->chunks.size()), job_);
    for (;;) {
        team_.wait();
        converting_ = nullptr;
        std::size_t taken = 0;
        bool tookAll = true;
        for (const Chunk& chunk : window->chunks) {
            taken += chunk.taken;
            if (chunk.begin + chunk.taken != chunk.end) {
                tookAll = false;
                break;
            }
        }
        if (taken * 2 < window->read) {
            pauseFrom(window->start + taken);
        } else {
            pause_ = 0;
            resumeAt_ = 0;
        }
        // Every whole line taken: the next window, which begins with the line
        // this one cut at its end, is converted while this one's deck lines
        // are written.
        file.seek(window->start + taken);
        Window* const next = window == &windows_[0] ? &windows_[1] : &windows_[0];
        const bool goesOn = tookAll && fill(*next, file);
        if (goesOn) {
            converting_ = next;
            team_.start(static_cast<unsigned>(converting_->chunks.size()), job_);
        }
        for (const Chunk& chunk : window->chunks) {
            deck.file.write({chunk.deck, chunk.written});
            charges.add(chunk.charges);
            if (chunk.begin + chunk.taken != chunk.end) break;
        }
        if (!goesOn) {
            file.seek(window->start + taken);
            return;
        }
        window = next;
    }
}

}  // namespace converter
