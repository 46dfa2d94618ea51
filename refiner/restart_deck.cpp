#include "refiner/restart_deck.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file_cause.h"
#include "common/fixed_point.h"
#include "refiner/gamess_cards.h"
#include "refiner/inline_basis.h"
#include "refiner/job_cards.h"
#include "refiner/log_markers.h"
#include "refiner/stop_codes.h"
#include "refiner/zmatrix.h"

namespace refiner {

namespace {

/// How the coordinates that a restart deck writes itself are laid out:
/// ten decimals, as the log prints them.
constexpr int coordinateWidth = 16;
constexpr int coordinateDecimals = 10;

/// Angstrom to the units of the input.
double inInputUnits(const RefinerRun& run, double angstrom) {
    return run.job.input.bohrUnits ? angstrom / bohrInAngstrom : angstrom;
}

using Coordinates = std::array<double, 3>;

/// A point's coordinates in Angstrom, in the units of the input.
Coordinates inInputUnits(const RefinerRun& run, double x, double y, double z) {
    return {inInputUnits(run, x), inInputUnits(run, y), inInputUnits(run, z)};
}

std::string_view trimmedRight(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

/// The card's text up to the end of its `words`-th word (blanks before it
/// kept), padded to `column`, then the three coordinates.
std::string withCoordinates(std::string_view card, std::size_t words, const Coordinates& xyz, std::size_t column) {
    std::size_t end = 0;
    for (std::size_t word = 0; word < words; ++word) {
        end = card.find_first_not_of(" \t,", end);
        end = card.find_first_of(" \t,", end == std::string_view::npos ? card.size() : end);
        if (end == std::string_view::npos) end = card.size();
    }
    std::string text(card.substr(0, end));
    if (text.size() < column) text.resize(column, ' ');
    for (const double value : xyz) common::appendFixed(text, value, coordinateWidth, coordinateDecimals);
    return text;
}

bool isFragmentNameCard(std::string_view card) {
    const std::size_t first = card.find_first_not_of(' ');
    return first != std::string_view::npos && card.substr(first).starts_with("FRAGNAME=");
}

/// $EFRAG with each fragment's points where the kept step has them, or
/// nothing when a fragment or a point is not printed there.
std::optional<std::vector<std::string>> placedFragments(const RefinerRun& run, const std::vector<std::string>& group) {
    if (!run.kept.fragmentsTaken) return std::nullopt;
    std::vector<std::string> placed;
    std::size_t fragment = 0;
    bool inFragment = false;
    for (const std::string& card : group) {
        if (isFragmentNameCard(card)) {
            if (inFragment) ++fragment;
            inFragment = true;
            if (fragment >= run.kept.fragmentPoints.size()) return std::nullopt;
            placed.push_back(card);
            continue;
        }
        const std::optional<cards::NamedPoint> typed =
            inFragment && !cards::isCommentCard(card) ? cards::parseNamedPoint(card) : std::nullopt;
        if (!typed) {
            placed.push_back(card);
            continue;
        }
        const FragmentPoint* point = nullptr;
        for (const FragmentPoint& printed : run.kept.fragmentPoints[fragment]) {
            if (common::upperCased(printed.name) == typed->name) point = &printed;
        }
        if (point == nullptr) return std::nullopt;
        placed.push_back(withCoordinates(card, 1, inInputUnits(run, point->xyz[0], point->xyz[1], point->xyz[2]), 10));
    }
    if (!inFragment || fragment + 1 != run.kept.fragmentPoints.size()) return std::nullopt;
    return placed;
}

/// $FMOXYZ with each atom card's coordinates those of the kept step's atom
/// in the same place, or nothing when the atoms do not pair.
std::optional<std::vector<std::string>> placedFmoAtoms(const RefinerRun& run, const std::vector<std::string>& group) {
    std::vector<std::string> placed;
    std::size_t atom = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::string& card = group[i];
        const std::optional<cards::AtomCard> typed =
            i == 0 || cards::isCommentCard(card) ? std::nullopt : cards::parseAtomCard(card);
        if (!typed || cards::endsDataGroup(card)) {
            placed.push_back(card);
            continue;
        }
        if (atom >= run.kept.geometryLines.size()) return std::nullopt;
        const std::optional<Point> at = parseCartesianLine(run.kept.geometryLines[atom++]);
        if (!at) return std::nullopt;
        placed.push_back(withCoordinates(card, 2, inInputUnits(run, at->x, at->y, at->z), 0));
    }
    if (atom != run.kept.geometryLines.size()) return std::nullopt;
    return placed;
}

/// Writes a card as GAMESS reads it: a card rewritten longer than the 80
/// columns GAMESS reads goes on over two, parted at the blank before the
/// column where it would be cut (a group's keywords may stand on any of
/// its cards).
void writeCard(common::TextWriter& deck, std::string_view card, bool rewritten) {
    if (!rewritten) {
        deck.writeLine(card);
        return;
    }
    const std::string_view text = trimmedRight(card);
    if (text.size() <= cards::readColumns) {
        deck.writeLine(text);
        return;
    }
    const std::size_t part = text.rfind(' ', cards::readColumns);
    if (part == std::string_view::npos || part == 0) {
        deck.writeLine(text);
        return;
    }
    deck.writeLine(text.substr(0, part));
    std::string rest(1, ' ');
    rest.append(text.substr(part + 1));
    deck.writeLine(rest);
}

/// Writes the cards of the deck outside $DATA's geometry, group by group as
/// GAMESS finds them, each as the job's restart needs it.
class GroupWriter {
public:
    explicit GroupWriter(RefinerRun& run) : run_(run) {}

    /// `card`: the card's text from its column 1, upper-cased outside quotes.
    void write(std::string_view card) {
        if (group_.empty()) {
            if (cards::isCommentCard(card)) {
                run_.out.deckFile.writeLine(card);
                return;
            }
            group_ = cards::groupOpenedBy(card);
            if (group_.empty()) {
                run_.out.deckFile.writeLine(card);  // text of no group, which GAMESS passes over
                return;
            }
            held_.clear();
            take(card, 1 + group_.size());
            return;
        }
        take(card, 0);
    }

    /// A group that the cards end inside is written as it stands.
    void finish() {
        for (const std::string& card : held_) run_.out.deckFile.writeLine(card);
        held_.clear();
        group_.clear();
    }

private:
    bool holdsGroup() const {
        return (group_ == "$EFRAG" && run_.job.input.fragments) || (group_ == "$FMOXYZ" && run_.job.input.fmo);
    }

    /// The input's group that the deck leaves out: a gradient of its first
    /// geometry, and each group that the punch file gives the kept step's
    /// own of.
    bool leftOut() const {
        const PunchCarry& carry = run_.carry;
        return (group_ == "$GRAD" && (run_.gradientLeftOut || carry.gradient.any())) ||
               (group_ == "$VEC" && !carry.orbitals.empty()) || (group_ == "$HESS" && carry.hessian.any());
    }

    void take(std::string_view card, std::size_t endFrom) {
        const bool ends = !cards::isCommentCard(card) && cards::groupEndIn(card, endFrom) != std::string_view::npos;
        if (leftOut()) {
            // not the kept step's
        } else if ((group_ == "$GUESS" || group_ == "$STATPT") && run_.carry.carries() && !cards::isCommentCard(card)) {
            writeCard(run_.out.deckFile, withCarriedKeywords(run_, group_, card, endFrom != 0), true);
        } else if (holdsGroup()) {
            held_.emplace_back(card);
        } else if (group_ == markers::contrlGroup && run_.job.input.principalAxes() && !cards::isCommentCard(card) &&
                   !cards::keywordValue(card, "COORD").empty()) {
            writeCard(run_.out.deckFile, cards::withKeywordValue(card, "COORD", "UNIQUE"), true);
        } else {
            run_.out.deckFile.writeLine(card);
        }
        if (!ends) return;
        if (holdsGroup()) writeHeld();
        group_.clear();
    }

    void writeHeld() {
        const bool fragments = group_ == "$EFRAG";
        const std::optional<std::vector<std::string>> placed =
            fragments ? placedFragments(run_, held_) : placedFmoAtoms(run_, held_);
        for (const std::string& card : placed ? *placed : held_) writeCard(run_.out.deckFile, card, placed.has_value());
        if (!placed) (fragments ? run_.fragmentsLeftAsTyped : run_.fmoAtomsLeftAsTyped) = true;
        held_.clear();
    }

    RefinerRun& run_;
    std::string group_;              ///< the group open, "" between groups
    std::vector<std::string> held_;  ///< the cards of a group that is written at its end
};

/// The $DATA card and its group's head. A run that GAMESS ran in C1 gets
/// C1 for its point group, and the line that follows other groups goes.
void writeDataHead(RefinerRun& run, const HeadCard& card) {
    run.out.deckFile.writeLine(cardText(card.line));
    for (int i = 0; i < card.dataHead.count; ++i) {
        if (run.ranInC1 && i == 1) {
            run.out.deckFile.writeLine("C1");
            break;
        }
        run.out.deckFile.writeLine(cardText(card.dataHead.lines[i]));
    }
}

/// A geometry line of the log in the input's units: the Angstrom of a
/// Cartesian line, or a Z-matrix's bond length, in bohr under UNITS=BOHR.
std::string inDeckUnits(const RefinerRun& run, const std::string& line) {
    if (!run.job.input.bohrUnits) return line;
    if (run.kept.geometryFrom == GeometrySource::CartesianBlock) {
        const std::optional<Point> at = parseCartesianLine(line);
        if (!at) return line;
        return withCoordinates(line, 2, inInputUnits(run, at->x, at->y, at->z), 0);
    }
    if (run.kept.geometryFrom != GeometrySource::ZmatrixBlock) return line;  // a computed Z-matrix is in bohr already
    // A GAMESS Z-matrix row: name, atom, bond length, ...
    const std::vector<std::string_view> words = cards::wordsOfCard(line);
    double bond = 0;
    if (words.size() < 3 || !readRealNumber(words[2], bond)) return line;
    const std::size_t at = static_cast<std::size_t>(words[2].data() - line.data());
    const std::size_t point = words[2].find('.');
    const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(words[2].size() - point - 1);
    return line.substr(0, at) +
           common::formatFixed(inInputUnits(run, bond), static_cast<int>(words[2].size()), decimals) +
           line.substr(at + words[2].size());
}

/// The geometry into the deck, each atom's line followed by the atom's
/// basis where the input gives the basis inside $DATA. Basis sets that do
/// not pair with the geometry's atoms are left out, and said so.
void writeGeometry(RefinerRun& run) {
    std::vector<std::string> names;
    for (const std::string& line : run.kept.geometryLines) {
        const std::size_t first = line.find_first_not_of(' ');
        names.push_back(first == std::string::npos ? "" : line.substr(first, line.find(' ', first) - first));
    }
    CardSource& cards = jobCards(run);
    const InlineBasis basis = run.kept.geometryLines.empty() ? InlineBasis{} : readInlineBasis(run, cards, names);
    run.basisLeftOut = basis.any && !basis.paired;
    for (std::size_t i = 0; i < run.kept.geometryLines.size(); ++i) {
        run.out.deckFile.writeLine(inDeckUnits(run, run.kept.geometryLines[i]));
        if (basis.paired) writeAtomBasis(cards, basis.atoms[i], run.out.deckFile);
    }
}

/// Under FMO, $DATA holds one card for each kind of atom, not the
/// molecule: its cards go into the deck as they stand, up to its $END.
void writeTypedData(RefinerRun& run) {
    if (!run.job.dataGroupClosed) return;
    CardSource& cards = jobCards(run);
    cards.seek(run.job.dataBody);
    std::string line;
    while (!cards.atEnd() && cards.place() < run.job.dataEndCard) {
        line = cards::upperCasedOutsideQuotes(cards.readUpTo(markers::maxLine));
        run.out.deckFile.writeLine(cardText(line));
        cards.skipLine();
    }
}

/// The groups that the log echoes after the $DATA group's $END card, up to
/// the last one that the echo shows whole, card by card.
void writeLaterGroups(RefinerRun& run, GroupWriter& groups) {
    if (!run.job.hasLaterGroups) return;
    CardSource& cards = jobCards(run);
    cards.seek(run.job.dataEndCard);
    cards.skipLine();
    std::string line;
    while (!cards.atEnd() && cards.place() <= run.job.lastGroupCard) {
        line = cards::upperCasedOutsideQuotes(cards.readUpTo(markers::maxLine));
        groups.write(cardText(line));
        cards.skipLine();
    }
}

/// What the deck makes of the kept step, decided before it is written.
void decideDeck(RefinerRun& run) {
    const JobInput& input = run.job.input;
    // A symmetric input whose steps print no symmetry-unique atoms: GAMESS
    // ran it in C1 (PCM, SMD and some GVB runs do), and the deck's every
    // atom would otherwise be taken for a unique one, its images added.
    run.ranInC1 = run.job.dataCardSeen && !input.pointGroupC1 && !input.fmo &&
                  run.kept.geometryFrom == GeometrySource::CartesianBlock && run.kept.place.geometryComplete &&
                  !run.kept.place.hasUniqueAtoms;
    const bool inputGeometry =
        run.kept.place.line == run.firstStepLine && !run.alreadyPrepared && run.laterJobHeadTo == 0;
    run.gradientLeftOut = input.gradient && !inputGeometry;
}

}  // namespace

void addGeometryLine(RefinerRun& run, std::string_view line) {
    if (!run.kept.place.geometryComplete) return;
    run.kept.geometryLines.emplace_back(line);
    ++run.kept.geometryLinesWritten;
}

void writeDeck(RefinerRun& run) {
    decideDeck(run);
    findCarriedGroups(run);
    GroupWriter groups(run);
    if (run.job.deckHeadHasCards) {
        CardSource& cards = jobCards(run);
        cards.seek(run.job.firstCard);
        HeadCard card;
        // A deck without $DATA ends with the last group that the cards show whole.
        const CardPlace last = run.job.dataCardSeen ? run.job.lastDeckCard : run.job.lastWholeHeadCard;
        // The same cards as the first pass took, read by the same rules.
        while (cards.passToCard() && cards.place() <= last) {
            readHeadCard(cards, card);
            if (card.opensData) {
                groups.finish();
                writeDataHead(run, card);
                break;
            }
            groups.write(cardText(card.line));
            cards.skipLine();
        }
        if (!run.job.dataCardSeen) groups.finish();
    }
    // A run of fragments alone gives no $DATA; any other deck gets the
    // geometry, even where the log shows no $DATA card to put it under.
    if (run.job.dataCardSeen || !run.job.input.fragmentsOnly()) {
        if (run.job.input.fmo) {
            writeTypedData(run);
        } else {
            writeGeometry(run);
        }
        run.out.deckFile.writeLine(" $END");
        writeLaterGroups(run, groups);
        groups.finish();
    }
    writeCarriedGroups(run);
    run.kept.geometryLines.clear();
}

void reportDeck(RefinerRun& run) {
    common::Console& out = common::console();
    const auto lacks = [&](const std::string& line) {
        out.writeLine(line);
        run.exitStatus = 1;
    };
    if (run.job.echoCutShort) {
        lacks(run.files.logName + " shows only the first " + std::to_string(run.echo.cards) + " input cards and " +
              companionName(run, ".inp") + " is not its input - the deck lacks the rest");
        common::reportCause(programName, companionName(run, ".inp"),
                            run.files.hadInp ? "its cards do not begin with the ones the log shows" : "no such file");
    }
    if (!run.job.dataCardSeen && !run.job.input.fragmentsOnly()) {
        lacks(run.files.logName + " shows no $DATA card - the deck is incomplete");
    }
    if (run.basisLeftOut) lacks(run.files.logName + ": the basis sets inside $DATA are not in the deck");
    if (!run.job.cutGroup.empty()) {
        lacks(run.files.logName + " shows only part of " + run.job.cutGroup + " - it is not in the deck");
    }
    if (run.fragmentsLeftAsTyped || (run.job.input.fragments && run.job.input.internalFragments)) {
        lacks(run.files.logName + ": the fragments of $EFRAG are where the input put them");
    }
    if (run.fmoAtomsLeftAsTyped) lacks(run.files.logName + ": the atoms of $FMOXYZ are where the input put them");
    if (run.ranInC1) out.writeLine(run.files.logName + ": GAMESS ran the job in C1 - the deck says C1");
    if (run.job.input.principalAxes() && run.kept.geometryFrom == GeometrySource::CartesianBlock) {
        out.writeLine(run.files.logName +
                      ": the deck gives the unique atoms with COORD=UNIQUE, in the run's own frame");
    }
    if (run.gradientLeftOut && !run.carry.gradient.any()) {
        out.writeLine(run.files.logName + ": the input's $GRAD belongs to its first geometry - left out");
    }
    if (run.bestFound) {
        out.writeLine(run.files.logName + ": restarting from step NSERCH=" + std::to_string(run.kept.facts.nserch) +
                      (run.job.input.runtyp == "SADPOINT" ? ", the smallest RMS gradient" : ", the lowest energy"));
    } else if (run.best) {
        out.writeLine(run.files.logName +
                      ": no complete step prints its search energy - restarting from the last complete step");
    }
    reportCarried(run);
}

}  // namespace refiner
