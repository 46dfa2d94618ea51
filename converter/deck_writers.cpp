#include "converter/deck_writers.h"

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

void appendCoordinate(std::string& line, double value) {
    common::appendFixed(line, value, coordinateFormat.width, coordinateFormat.decimals);
}

/// Appends 0..99 right-aligned in two columns.
void appendAtomicNumber(std::string& line, std::uint8_t number) {
    static_assert(atomicNumberWidth == 2);
    line += number >= 10 ? static_cast<char>('0' + number / 10) : ' ';
    line += static_cast<char>('0' + number % 10);
}

void writeAmpacAtomLine(ConverterRun& run, const AtomRecord& atom) {
    std::string& line = run.deckLine;
    line.assign(atom.symbol());
    line += ampacAfterSymbol;
    for (double coordinate : {atom.x, atom.y, atom.z}) {
        appendCoordinate(line, coordinate);
        line += ampacOptimiseFlag;
    }
    run.outputDeck.writeLine(line);
}

void writeGamessAtomLine(ConverterRun& run, const AtomRecord& atom) {
    std::string& line = run.deckLine;
    line.assign(atom.symbol());
    line += gamessAfterSymbol;
    appendAtomicNumber(line, atomicNumberOf(atom.symbol()));
    line += gamessAfterCharge;
    for (double coordinate : {atom.x, atom.y, atom.z}) appendCoordinate(line, coordinate);
    run.outputDeck.writeLine(line);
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
