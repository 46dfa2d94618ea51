#include "converter/deck_writers.h"

#include <algorithm>
#include <cstring>

#include "common/fixed_point.h"
#include "converter/converter_run.h"
#include "converter/element_table.h"

namespace converter {

namespace {

/// A coordinate: 7 decimals, right-aligned in 12 columns, never cut.
struct CoordinateFormat {
    int width = 12;
    int decimals = 7;
};
constexpr CoordinateFormat coordinateFormat;

// AMPAC atom line, 60 columns when the coordinates fit:
// " C          0.5000000 1     -1.2500000 1      0.0000000 1   "
// symbol (1-3), six blanks, then x, y and z each followed by " 1   ",
// AMPAC's mark that the coordinate is to be optimised.
constexpr std::string_view ampacAfterSymbol = "      ";
constexpr std::string_view ampacOptimiseFlag = " 1   ";
constexpr std::string_view ampacBlankLine = "";  // title, then comment line

// GAMESS atom line, 52 columns when the coordinates fit:
// " C      6.0        0.5000000  -1.2500000   0.0000000"
// symbol (1-3), four blanks, atomic number in 2 columns read as a nuclear
// charge with ".0     ", then x, y and z with nothing between them but
// their own blanks in front.
constexpr std::string_view gamessAfterSymbol = "    ";
constexpr int atomicNumberWidth = 2;
constexpr std::string_view gamessAfterCharge = ".0     ";
constexpr std::string_view gamessDataGroup = " $DATA";
constexpr std::string_view gamessTitleLine = "";
constexpr std::string_view gamessPointGroup = "C1";
constexpr std::string_view gamessEndGroup = " $END";

/// Room for an atom line whose coordinates all take the quick path: the
/// symbol, the blanks and flags between fields, a blank in front of each
/// number that would touch the one before, and three coordinates.
constexpr std::size_t quickLineRoom = 128;
static_assert(quickLineRoom >= 3 + ampacAfterSymbol.size() + gamessAfterSymbol.size() + atomicNumberWidth + 1 +
                                   gamessAfterCharge.size() +
                                   3 * (std::max(coordinateFormat.width, common::quickFixedRoom) + 1 +
                                        ampacOptimiseFlag.size()));

/// One deck line, built straight in the deck's buffer. A coordinate too
/// large for the quick path (never in a real molecule) moves the line over
/// to the deck's long line, where it is finished the general way.
///
/// Free-format readers (GAMESS, AMPAC, Open Babel) split a line at blanks,
/// so a number never begins right after the character before it: one that
/// fills its whole field gets a blank in front, and the line grows by one.
class DeckLine {
public:
    explicit DeckLine(DeckOutput& deck) : deck_(deck), start_(deck.file.beginLine(quickLineRoom)), end_(start_) {}

    void append(std::string_view text) {
        if (spilled_) {
            deck_.longLine += text;
        } else {
            std::memcpy(end_, text.data(), text.size());
            end_ += text.size();
        }
    }
    void append(char c) { append(std::string_view(&c, 1)); }

    /// A coordinate: 7 decimals, right-aligned in 12 columns, never cut.
    void appendCoordinate(double value) {
        if (!spilled_) {
            char* const begin = end_;
            if (char* end = common::writeFixedQuickly(begin, value, coordinateFormat.width, coordinateFormat.decimals)) {
                end_ = end;
                if (touchesWhatIsBefore(begin)) {
                    std::memmove(begin + 1, begin, static_cast<std::size_t>(end_ - begin));
                    *begin = ' ';
                    ++end_;
                }
                return;
            }
            deck_.longLine.assign(start_, end_);
            spilled_ = true;
        }
        const std::size_t begin = deck_.longLine.size();
        common::appendFixed(deck_.longLine, value, coordinateFormat.width, coordinateFormat.decimals);
        if (begin > 0 && deck_.longLine[begin] != ' ' && deck_.longLine[begin - 1] != ' ') {
            deck_.longLine.insert(begin, 1, ' ');
        }
    }

    /// Appends an atomic number right-aligned in two columns, whole when it
    /// has three digits (the blanks in front of it keep it apart).
    void appendAtomicNumber(std::uint8_t number) {
        static_assert(atomicNumberWidth == 2);
        if (number >= 100) append(static_cast<char>('0' + number / 100));
        append(number >= 10 ? static_cast<char>('0' + number / 10 % 10) : ' ');
        append(static_cast<char>('0' + number % 10));
    }

    /// Ends the line with CR LF.
    void finish() {
        if (spilled_)
            deck_.file.writeLine(deck_.longLine);
        else
            deck_.file.finishLine(end_);
    }

private:
    /// True when the value written from `begin` begins with no blank right
    /// after a character that is none.
    bool touchesWhatIsBefore(const char* begin) const { return begin > start_ && *begin != ' ' && begin[-1] != ' '; }

    DeckOutput& deck_;
    char* start_;
    char* end_;
    bool spilled_ = false;
};

void writeAmpacHead(DeckOutput& deck, const ConverterSettings& settings) {
    deck.file.writeLine(settings.ampacKeywordLine);
    deck.file.writeLine(ampacBlankLine);
    deck.file.writeLine(ampacBlankLine);
}

void writeAmpacAtomLine(DeckOutput& deck, const AtomRecord& atom) {
    DeckLine line(deck);
    line.append(atom.symbol());
    line.append(ampacAfterSymbol);
    for (double coordinate : {atom.x, atom.y, atom.z}) {
        line.appendCoordinate(coordinate);
        line.append(ampacOptimiseFlag);
    }
    line.finish();
}

void writeAmpacEnd(DeckOutput&) {}  // nothing follows the last atom line

void writeGamessHead(DeckOutput& deck, const ConverterSettings& settings) {
    for (std::size_t i = 0; i < settings.gamessHeaderCount; ++i) deck.file.writeLine(settings.gamessHeaderLines[i]);
    deck.file.writeLine(gamessDataGroup);
    deck.file.writeLine(gamessTitleLine);
    deck.file.writeLine(gamessPointGroup);
}

void writeGamessAtomLine(DeckOutput& deck, const AtomRecord& atom) {
    DeckLine line(deck);
    line.append(atom.symbol());
    line.append(gamessAfterSymbol);
    line.appendAtomicNumber(atomicNumberOf(atom.symbol()));
    line.append(gamessAfterCharge);
    for (double coordinate : {atom.x, atom.y, atom.z}) line.appendCoordinate(coordinate);
    line.finish();
}

void writeGamessEnd(DeckOutput& deck) { deck.file.writeLine(gamessEndGroup); }

}  // namespace

const DeckStyle ampacDeck = {".dat", 0, writeAmpacHead, writeAmpacAtomLine, writeAmpacEnd};
const DeckStyle gamessDeck = {".inp", 1, writeGamessHead, writeGamessAtomLine, writeGamessEnd};

}  // namespace converter
