#include "converter/deck_writers.h"

#include <algorithm>
#include <cstring>

#include "common/dos_text.h"
#include "common/fixed_point.h"
#include "converter/element_table.h"
#include "converter/settings.h"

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
// The molecule's charge, added to the end of the keyword line.
constexpr std::string_view ampacChargeKeyword = " CHARGE=";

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
// The molecule's charge goes into the $CONTRL group of the head, in front
// of its $END:    $CONTRL SCFTYP=RHF ... COORD=CART ICHARG=1 $END
constexpr std::string_view gamessControlGroup = "$CONTRL";
constexpr std::string_view gamessGroupEnd = "$END";
constexpr std::string_view gamessChargeKeyword = " ICHARG=";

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
    explicit DeckLine(DeckOutput& deck) : deck_(&deck), start_(deck.file.beginLine(quickLineRoom)), end_(start_) {}
    /// A line built at `start` alone, with room for quickLineRoom bytes and
    /// its CR LF; one that would need the deck's long line fails instead.
    explicit DeckLine(char* start) : deck_(nullptr), start_(start), end_(start) {}

    void append(std::string_view text) {
        if (spilled_) {
            if (deck_ != nullptr) deck_->longLine += text;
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
            spilled_ = true;
            if (deck_ == nullptr) return;
            deck_->longLine.assign(start_, end_);
        }
        if (deck_ == nullptr) return;
        std::string& longLine = deck_->longLine;
        const std::size_t begin = longLine.size();
        common::appendFixed(longLine, value, coordinateFormat.width, coordinateFormat.decimals);
        if (begin > 0 && longLine[begin] != ' ' && longLine[begin - 1] != ' ') longLine.insert(begin, 1, ' ');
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
            deck_->file.writeLine(deck_->longLine);
        else
            deck_->file.finishLine(end_);
    }
    /// Ends a line built alone with CR LF and answers its end; nullptr when
    /// it would have needed the long line.
    char* finishAlone() {
        if (spilled_) return nullptr;
        return common::endLineAt(end_);
    }

private:
    /// True when the value written from `begin` begins with no blank right
    /// after a character that is none.
    bool touchesWhatIsBefore(const char* begin) const { return begin > start_ && *begin != ' ' && begin[-1] != ' '; }

    DeckOutput* deck_;  ///< nullptr for a line built alone
    char* start_;
    char* end_;
    bool spilled_ = false;
};

std::string ampacKeywords(const ConverterSettings& settings) { return settings.ampacKeywordLine; }

/// `line` without the blanks at its end.
std::string_view withoutTrailingBlanks(std::string_view line) {
    const std::size_t end = line.find_last_not_of(' ');
    return line.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

void writeAmpacHead(DeckOutput& deck, const ConverterSettings& settings, std::int64_t charge) {
    if (charge == 0) {
        deck.file.writeLine(settings.ampacKeywordLine);
    } else {
        //   PM3 BONDS XYZ CHARGE=1
        std::string line(withoutTrailingBlanks(settings.ampacKeywordLine));
        line += ampacChargeKeyword;
        line += std::to_string(charge);
        deck.file.writeLine(line);
    }
    deck.file.writeLine(ampacBlankLine);
    deck.file.writeLine(ampacBlankLine);
}

void buildAmpacAtomLine(DeckLine& line, const AtomRecord& atom) {
    line.append(atom.symbol());
    line.append(ampacAfterSymbol);
    for (double coordinate : {atom.x, atom.y, atom.z}) {
        line.appendCoordinate(coordinate);
        line.append(ampacOptimiseFlag);
    }
}

void writeAmpacAtomLine(DeckOutput& deck, const AtomRecord& atom) {
    DeckLine line(deck);
    buildAmpacAtomLine(line, atom);
    line.finish();
}

char* writeAmpacAtomInto(char* out, const AtomRecord& atom) {
    DeckLine line(out);
    buildAmpacAtomLine(line, atom);
    return line.finishAlone();
}

void writeAmpacEnd(DeckOutput&) {}  // nothing follows the last atom line

std::string gamessKeywords(const ConverterSettings& settings) {
    std::string keywords;
    for (const std::string& card : settings.gamessHeaderLines) keywords += card + "\n";
    return keywords;
}

/// Where the charge goes into the GAMESS head: into the line that ends the
/// $CONTRL group, right behind the last word before its $END.
struct ChargePlace {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t line = none;  ///< none: the head has no $CONTRL group
    std::size_t column = 0;
};

ChargePlace findChargePlace(const ConverterSettings& settings) {
    ChargePlace place;
    for (std::size_t i = 0; i < settings.gamessHeaderLines.size(); ++i) {
        const std::string line = common::upperCased(settings.gamessHeaderLines[i]);
        std::size_t from = 0;
        if (place.line == ChargePlace::none) {
            const std::size_t group = line.find(gamessControlGroup);
            if (group == std::string::npos) continue;
            place = {i, withoutTrailingBlanks(line).size()};  // a group without its $END: at the end of its line
            from = group + gamessControlGroup.size();
        }
        const std::size_t end = line.find(gamessGroupEnd, from);
        if (end == std::string::npos) continue;
        place = {i, withoutTrailingBlanks(std::string_view(line).substr(0, end)).size()};
        break;
    }
    return place;
}

/// Writes the head line `line` with the charge at `column`: on the line
/// itself while it keeps to the 80 columns of an input card, else with the
/// charge and the rest of the line on a line of their own (a group may go
/// on over several lines).
void writeLineWithCharge(DeckOutput& deck, std::string_view line, std::size_t column, std::int64_t charge) {
    std::string inserted(gamessChargeKeyword);
    inserted += std::to_string(charge);
    std::string_view rest = line.substr(column);
    if (!rest.empty() && rest.front() != ' ') inserted += ' ';
    if (line.size() + inserted.size() <= maxConfiguredLine) {
        deck.file.writeLine(std::string(line.substr(0, column)) + inserted + std::string(rest));
    } else {
        deck.file.writeLine(line.substr(0, column));
        deck.file.writeLine(inserted + std::string(rest));
    }
}

void writeGamessHead(DeckOutput& deck, const ConverterSettings& settings, std::int64_t charge) {
    const ChargePlace place = charge != 0 ? findChargePlace(settings) : ChargePlace{};
    for (std::size_t i = 0; i < settings.gamessHeaderLines.size(); ++i) {
        if (charge != 0 && i == place.line)
            writeLineWithCharge(deck, settings.gamessHeaderLines[i], place.column, charge);
        else
            deck.file.writeLine(settings.gamessHeaderLines[i]);
    }
    if (charge != 0 && place.line == ChargePlace::none) {
        //    $CONTRL ICHARG=1 $END
        deck.file.writeLine(std::string(" ") + std::string(gamessControlGroup) + std::string(gamessChargeKeyword) +
                            std::to_string(charge) + " " + std::string(gamessGroupEnd));
    }
    deck.file.writeLine(gamessDataGroup);
    deck.file.writeLine(gamessTitleLine);
    deck.file.writeLine(gamessPointGroup);
}

void buildGamessAtomLine(DeckLine& line, const AtomRecord& atom, std::uint8_t atomicNumber) {
    line.append(atom.symbol());
    line.append(gamessAfterSymbol);
    line.appendAtomicNumber(atomicNumber);
    line.append(gamessAfterCharge);
    for (double coordinate : {atom.x, atom.y, atom.z}) line.appendCoordinate(coordinate);
}

void writeGamessAtomLine(DeckOutput& deck, const AtomRecord& atom) {
    DeckLine line(deck);
    buildGamessAtomLine(line, atom, atomicNumberOf(atom.symbol()));
    line.finish();
}

char* writeGamessAtomInto(char* out, const AtomRecord& atom) {
    const std::uint8_t atomicNumber = lookUpElement(atom.symbol());
    if (atomicNumber == 0) return nullptr;  // the unknown symbol's warning is the console's
    DeckLine line(out);
    buildGamessAtomLine(line, atom, atomicNumber);
    return line.finishAlone();
}

void writeGamessEnd(DeckOutput& deck) { deck.file.writeLine(gamessEndGroup); }

}  // namespace

static_assert(DeckStyle::atomRoom >= quickLineRoom + common::writtenLineEnd.size());

const DeckStyle ampacDeck = {".dat",          0,
                             ampacChargeKeyword.substr(1), ampacKeywords,
                             writeAmpacHead,  writeAmpacAtomLine,
                             writeAmpacAtomInto, writeAmpacEnd};
const DeckStyle gamessDeck = {".inp",           1,
                              gamessChargeKeyword.substr(1), gamessKeywords,
                              writeGamessHead, writeGamessAtomLine,
                              writeGamessAtomInto, writeGamessEnd};

}  // namespace converter
