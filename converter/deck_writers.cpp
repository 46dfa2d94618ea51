#include "converter/deck_writers.h"

#include <algorithm>
#include <cstring>

#include "common/fixed_point.h"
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
// charge with ".0     ", then x, y and z with nothing between them.
constexpr std::string_view gamessAfterSymbol = "    ";
constexpr int atomicNumberWidth = 2;
constexpr std::string_view gamessAfterCharge = ".0     ";
constexpr std::string_view gamessDataGroup = " $DATA";
constexpr std::string_view gamessTitleLine = "";
constexpr std::string_view gamessPointGroup = "C1";
constexpr std::string_view gamessEndGroup = " $END";

/// Room for an atom line whose coordinates all take the quick path: the
/// symbol, the blanks and flags between fields, and three coordinates.
constexpr std::size_t quickLineRoom = 128;
static_assert(quickLineRoom >= 3 + ampacAfterSymbol.size() + gamessAfterSymbol.size() + atomicNumberWidth +
                                   gamessAfterCharge.size() +
                                   3 * (std::max(coordinateFormat.width, common::quickFixedRoom) + ampacOptimiseFlag.size()));

/// One deck line, built straight in the deck's buffer. A coordinate too
/// large for the quick path (never in a real molecule) moves the line over
/// to run.deckLine, where it is finished the general way.
class DeckLine {
public:
    explicit DeckLine(ConverterRun& run)
        : run_(run), start_(run.outputDeck.beginLine(quickLineRoom)), end_(start_) {}

    void append(std::string_view text) {
        if (spilled_) {
            run_.deckLine += text;
        } else {
            std::memcpy(end_, text.data(), text.size());
            end_ += text.size();
        }
    }
    void append(char c) { append(std::string_view(&c, 1)); }

    /// A coordinate: 7 decimals, right-aligned in 12 columns, never cut.
    void appendCoordinate(double value) {
        if (!spilled_) {
            if (char* end = common::writeFixedQuickly(end_, value, coordinateFormat.width, coordinateFormat.decimals)) {
                end_ = end;
                return;
            }
            run_.deckLine.assign(start_, end_);
            spilled_ = true;
        }
        common::appendFixed(run_.deckLine, value, coordinateFormat.width, coordinateFormat.decimals);
    }

    /// Appends 0..99 right-aligned in two columns.
    void appendAtomicNumber(std::uint8_t number) {
        static_assert(atomicNumberWidth == 2);
        append(number >= 10 ? static_cast<char>('0' + number / 10) : ' ');
        append(static_cast<char>('0' + number % 10));
    }

    /// Ends the line with CR LF.
    void finish() {
        if (spilled_) run_.outputDeck.writeLine(run_.deckLine);
        else run_.outputDeck.finishLine(end_);
    }

private:
    ConverterRun& run_;
    char* start_;
    char* end_;
    bool spilled_ = false;
};

void writeAmpacAtomLine(ConverterRun& run, const AtomRecord& atom) {
    DeckLine line(run);
    line.append(atom.symbol());
    line.append(ampacAfterSymbol);
    for (double coordinate : {atom.x, atom.y, atom.z}) {
        line.appendCoordinate(coordinate);
        line.append(ampacOptimiseFlag);
    }
    line.finish();
}

void writeGamessAtomLine(ConverterRun& run, const AtomRecord& atom) {
    DeckLine line(run);
    line.append(atom.symbol());
    line.append(gamessAfterSymbol);
    line.appendAtomicNumber(atomicNumberOf(atom.symbol()));
    line.append(gamessAfterCharge);
    for (double coordinate : {atom.x, atom.y, atom.z}) line.appendCoordinate(coordinate);
    line.finish();
}

}  // namespace

void writeDeckHeaders(ConverterRun& run) {
    const ConverterSettings& settings = run.settings;
    if (settings.ampacStyle) {
        run.outputDeck.writeLine(settings.ampacKeywordLine);
        run.outputDeck.writeLine(ampacBlankLine);
        run.outputDeck.writeLine(ampacBlankLine);
    }
    if (settings.gamessStyle) {
        for (std::size_t i = 0; i < settings.gamessHeaderCount; ++i) {
            run.outputDeck.writeLine(settings.gamessHeaderLines[i]);
        }
        run.outputDeck.writeLine(gamessDataGroup);
        run.outputDeck.writeLine(gamessTitleLine);
        run.outputDeck.writeLine(gamessPointGroup);
    }
}

void writeAtomLines(ConverterRun& run, const AtomRecord& atom) {
    if (run.settings.ampacStyle) writeAmpacAtomLine(run, atom);
    if (run.settings.gamessStyle) writeGamessAtomLine(run, atom);
}

void finishDeck(ConverterRun& run) {
    if (run.settings.gamessStyle) run.outputDeck.writeLine(gamessEndGroup);
    stopWithMessage(run, StopCode::Ok);
}

}  // namespace converter
