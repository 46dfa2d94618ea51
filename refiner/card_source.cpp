#include "refiner/card_source.h"

#include "refiner/log_markers.h"

namespace refiner {

namespace {

/// GAMESS shows each card in 80 columns, behind this lead-in.
constexpr std::string_view echoLeadIn = " INPUT CARD>";
constexpr std::size_t echoedColumns = 80;
static_assert(echoLeadIn.size() == markers::cardTextColumn);
static_assert(echoLeadIn.starts_with(markers::echoedCard));

const common::LineHeads& echoHeads() {
    static constexpr std::string_view heads[] = {markers::echoedCard};
    static const common::LineHeads prepared(heads);
    return prepared;
}

/// A card as the comparison takes it: upper-cased, without trailing blanks.
std::string comparable(std::string_view card) {
    // A card of blanks alone becomes empty, so it equals an empty input line.
    const std::size_t last = card.find_last_not_of(' ');
    return common::upperCased(last == std::string_view::npos ? std::string_view{} : card.substr(0, last + 1));
}

bool isEchoedCardLine(std::string_view line) { return line.starts_with(markers::echoedCard); }

}  // namespace

EchoBlock findEchoBlock(common::TextReader& log, std::uint64_t from) {
    EchoBlock block;
    log.seek(from);
    std::uint64_t passed = 0;
    if (!log.passLinesUntil(echoHeads(), passed)) return block;
    block.found = true;
    block.from = log.position();
    // Reading a line's head moves on: the block ends where that line starts.
    block.to = log.position();
    while (!log.atEnd() && isEchoedCardLine(log.readUpTo(markers::echoedCard.size()))) {
        ++block.cards;
        log.skipLine();
        block.to = log.position();
    }
    return block;
}

// An input that ends before the echo does is no match. An echo of zero cards matches any input and
// resumes at offset 0.
InputMatch matchInput(common::TextReader& log, const EchoBlock& echo, common::TextReader& input) {
    InputMatch match;
    log.seek(echo.from);
    input.seek(0);
    std::string echoed;
    for (std::uint64_t card = 0; card < echo.cards; ++card) {
        if (input.atEnd()) return match;
        echoed.assign(log.readUpTo(markers::maxLine));
        log.skipLine();
        const std::string_view text =
            echoed.size() > markers::cardTextColumn ? std::string_view(echoed).substr(markers::cardTextColumn) : "";
        // Of a 95-column input line the first 80 are compared; skipLine then drops the other 15.
        const std::string inputCard = comparable(input.readUpTo(echoedColumns));
        input.skipLine();
        if (comparable(text) != inputCard) return match;
    }
    match.matches = true;
    match.resumeOffset = input.position();
    match.hasMoreCards = !input.atEnd();
    return match;
}

std::string asEchoedCard(std::string_view inputLine) {
    std::string card(echoLeadIn);
    card += inputLine.substr(0, echoedColumns);
    // " $END" gets 75 blanks after it, which makes 92 characters with the 12 of the lead-in.
    card.resize(echoLeadIn.size() + echoedColumns, ' ');
    return card;
}

CardSource::CardSource(common::TextReader& log) : log_(log) {}

// Moves neither reader to a card: the switch to the input comes with a later seek, skipLine or
// passToCard.
void CardSource::continueWith(const EchoBlock& echo, const common::TextReader& input, std::uint64_t resumeOffset) {
    if (!input_) input_ = std::make_unique<common::TextReader>();
    input_->share(input);
    continues_ = true;
    echoEnd_ = echo.to;
    resumeOffset_ = resumeOffset;
}

void CardSource::readLogAlone() {
    continues_ = false;
    inInput_ = false;
}

void CardSource::seek(CardPlace place) {
    inInput_ = place.inInput && continues_;
    (inInput_ ? *input_ : log_).seek(place.offset);
    crossIntoInput();
}

CardPlace CardSource::place() const { return {inInput_, inInput_ ? input_->position() : log_.position()}; }

void CardSource::crossIntoInput() {
    // The end itself counts as past: with echoEnd_ at 4000, a line at 3920 is still read from the
    // log, while position 4000 leads to the input.
    if (!continues_ || inInput_ || log_.position() < echoEnd_) return;
    inInput_ = true;
    input_->seek(resumeOffset_);
}

bool CardSource::atEnd() { return inInput_ ? input_->atEnd() : log_.atEnd(); }

bool CardSource::passToCard() {
    if (inInput_) return !input_->atEnd();
    std::uint64_t passed = 0;
    const bool found =
        log_.passLinesUntil(echoHeads(), passed, false, continues_ ? echoEnd_ : common::TextReader::noLimit);
    if (found || !continues_) return found;
    crossIntoInput();
    return inInput_ && !input_->atEnd();
}

std::string_view CardSource::readUpTo(std::size_t maxChars) {
    if (!inInput_) return log_.readUpTo(maxChars);
    // The built card is kept in a member because the returned view points into it. The lead-in
    // counts towards maxChars: 20 gives 12 characters of it and 8 columns of the card.
    card_ = asEchoedCard(input_->readUpTo(echoedColumns));
    return std::string_view(card_).substr(0, maxChars);
}

void CardSource::skipLine() {
    if (inInput_) {
        input_->skipLine();
        return;
    }
    log_.skipLine();
    crossIntoInput();
}

}  // namespace refiner
