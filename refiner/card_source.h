#pragma once
// The input cards of the run, as the deck is built from them. GAMESS-US and
// Firefly echo only the first 50 cards of an input into the log, and most
// real inputs are longer; when the run's own input lies beside the log, the
// cards past the echo are read from it, each as the echo would show it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/dos_text.h"

namespace refiner {

/// How many input cards GAMESS-US and Firefly echo at the most.
inline constexpr std::uint64_t echoedCardLimit = 50;

/// Where a card (or a line read as part of the cards) stands: in the log, or
/// in the run's input past the echo. Places compare in the order the cards
/// are read, the log's first.
struct CardPlace {
    bool inInput = false;
    std::uint64_t offset = 0;  ///< the byte offset of its line in the log or the input
    friend auto operator<=>(const CardPlace&, const CardPlace&) = default;
};

/// The block of echoed cards of one job in the log: the run of lines that
/// begin as an echoed card does, from its first to the first line that
/// does not.
struct EchoBlock {
    bool found = false;
    std::uint64_t from = 0;   ///< where its first line starts
    std::uint64_t to = 0;     ///< where the first line after it starts
    std::uint64_t cards = 0;  ///< its lines
};

/// Finds the first echo block at or after `from` in `log`; the reader is
/// left anywhere.
EchoBlock findEchoBlock(common::TextReader& log, std::uint64_t from);

/// The outcome of comparing an echo with an input file.
struct InputMatch {
    bool matches = false;          ///< the input's cards begin with the echoed cards
    bool hasMoreCards = false;     ///< and it holds cards past them
    std::uint64_t resumeOffset = 0;  ///< where its first card past the echo starts
};

/// Compares the echoed cards of `echo` with the first cards of `input`
/// (open, read from its start): each card upper-cased, without trailing
/// blanks, the input's cut to the 80 columns that GAMESS echoes.
InputMatch matchInput(common::TextReader& log, const EchoBlock& echo, common::TextReader& input);

/// The card of an input line as the echo shows it: the lead-in of an echoed
/// card, then the line's first 80 columns padded with blanks to 80.
std::string asEchoedCard(std::string_view inputLine);

/// Reads the cards in the log's own reading ways, so that a log whose echo
/// is the whole input reads as it always has: from the log alone, or, once
/// `continueWith` has named the run's input, from the echo block and then
/// from the input, every input line a card.
class CardSource {
public:
    /// Reads `log` itself, moving its position, so that the log's buffer
    /// serves the cards too; `input` is shared, never moved.
    explicit CardSource(common::TextReader& log);
    /// Past the end of `echo`, the cards come from `input` at `resumeOffset`.
    void continueWith(const EchoBlock& echo, const common::TextReader& input, std::uint64_t resumeOffset);
    /// The cards come from the log alone again.
    void readLogAlone();

    void seek(CardPlace place);
    CardPlace place() const;
    bool atEnd();
    /// Passes over lines up to the next echoed card, wherever it stands in
    /// the log; false at the end. Past the echo block, every input line is a card.
    bool passToCard();
    /// The current line as the log would show it, cut to `maxChars`; for an
    /// input card, asEchoedCard of it. Stays valid until the next call.
    std::string_view readUpTo(std::size_t maxChars);
    void skipLine();

private:
    /// Moves into the input when the log's part of the cards is behind.
    void crossIntoInput();

    common::TextReader& log_;
    std::unique_ptr<common::TextReader> input_;  ///< made when the input continues the echo
    bool continues_ = false;
    std::uint64_t echoEnd_ = 0;
    std::uint64_t resumeOffset_ = 0;
    bool inInput_ = false;
    std::string card_;
};

}  // namespace refiner
