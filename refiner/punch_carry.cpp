#include "refiner/punch_carry.h"

#include <optional>

#include "common/console.h"
#include "refiner/gamess_cards.h"
#include "refiner/refiner_run.h"

namespace refiner {

namespace {

/// The lines of a group's cards, from its opening card to its $END card.
CarriedLines wholeGroup(const PunchGroup& group) { return {group.cards}; }

/// A group that belongs to nothing: not there, or cut off by a killed job.
bool usable(const PunchGroup& group) { return group.found && group.complete && !group.cards.empty(); }

/// The byte offset of the line `count` lines after the one at `from`.
std::uint64_t linesAfter(common::TextReader& punch, std::uint64_t from, std::uint64_t count) {
    punch.seek(from);
    for (std::uint64_t i = 0; i < count && !punch.atEnd(); ++i) punch.skipLine();
    return punch.position();
}

/// The job's run of orbitals as GAMESS reads them with GUESS=MOREAD.
enum class Wavefunction { SingleSet, TwoSets, NotCarried };

/// RHF and ROHF read one set, UHF an alpha and a beta set; the orbitals of
/// MCSCF, GVB and CI runs are no SCF's, and are not carried.
Wavefunction wavefunctionOf(const RefinerRun& run, std::string& why) {
    const JobInput& input = run.job.input;
    if (input.scftyp == "MCSCF" || input.scftyp == "GVB") {
        why = "its " + input.scftyp + " orbitals are no guess GAMESS can check";
        return Wavefunction::NotCarried;
    }
    if (!input.cityp.empty() && input.cityp != "NONE") {
        why = "a CI run's orbitals are no guess GAMESS can check";
        return Wavefunction::NotCarried;
    }
    return input.scftyp == "UHF" ? Wavefunction::TwoSets : Wavefunction::SingleSet;
}

/// The orbitals of `orbitals` that the deck carries, or why none.
std::vector<CarriedLines> carriedOrbitals(const RefinerRun& run, common::TextReader& punch,
                                          const PunchOrbitals& orbitals, std::uint32_t& norb, std::string& why) {
    const KeptStepFacts& step = run.kept.facts;
    const NumberedRows& rows = orbitals.vectors;
    if (!usable(orbitals.group) || !rows.regular || orbitals.unconvergedScf()) return {};
    if (step.basisFunctions != 0 && rows.length != step.basisFunctions) return {};
    switch (wavefunctionOf(run, why)) {
    case Wavefunction::NotCarried: return {};
    case Wavefunction::SingleSet:
        if (rows.hasSecondSet()) return {};
        norb = rows.rows;
        return {wholeGroup(orbitals.group)};
    case Wavefunction::TwoSets: break;
    }
    if (!rows.hasSecondSet()) return {};
    const std::uint32_t alpha = rows.firstSetRows, beta = rows.secondSetRows();
    if (alpha == rows.length && beta == rows.length) {
        norb = alpha;
        return {wholeGroup(orbitals.group)};
    }
    // Every alpha orbital but only the occupied beta ones (the final
    // block): the occupied ones of each set, which GAMESS reads without NORB.
    if (step.alphaElectrons == 0 || alpha < step.alphaElectrons || beta < step.betaElectrons) return {};
    // GAMESS punches five numbers a line.
    const std::uint64_t linesPerVector = (rows.length + 4) / 5;
    const std::uint64_t start = orbitals.group.cards.from;
    const std::uint64_t firstVector = linesAfter(punch, start, 1);
    const std::uint64_t alphaEnd = linesAfter(punch, firstVector, step.alphaElectrons * linesPerVector);
    const std::uint64_t betaEnd = linesAfter(punch, rows.secondSetOffset, step.betaElectrons * linesPerVector);
    // The $END card: the line after the beta set's last vector.
    const std::uint64_t endCard = linesAfter(punch, betaEnd, (beta - step.betaElectrons) * linesPerVector);
    norb = 0;
    return {{{start, firstVector}}, {{firstVector, alphaEnd}}, {{rows.secondSetOffset, betaEnd}},
            {{endCard, orbitals.group.cards.to}}};
}

/// The block's coordinates are the very lines the log prints for a step.
bool holdsGeometry(common::TextReader& punch, const PunchBlock& block, const std::vector<std::string>& atomLines) {
    // Of another count of atoms, the block is another molecule's: not read again.
    if (!block.coordinates.found || !block.coordinates.complete || atomLines.empty() ||
        block.coordinates.atomLines != atomLines.size()) {
        return false;
    }
    const std::vector<std::string_view> lines(atomLines.begin(), atomLines.end());
    return sameCoordinates(punch, block.coordinates, lines);
}

}  // namespace

void findCarriedGroups(RefinerRun& run) {
    PunchCarry& carry = run.carry;
    carry = PunchCarry{};
    // A deck that GAMESS turns, or a Z-matrix deck, carries none: a
    // Z-matrix's internal coordinates may rest on NZVAR without $ZMAT.
    if (!run.files.hadPunch) return;
    if (run.job.zmatrixMode) {
        carry.zmatrixDeck = true;
        return;
    }
    if (run.kept.geometryFrom != GeometrySource::CartesianBlock || run.kept.geometryLines.empty()) return;
    if (!run.job.input.coord.empty() && run.job.input.coord != "UNIQUE" && !run.job.input.principalAxes()) return;
    common::TextReader punch;
    if (!punch.tryOpen(companionName(run, ".dat"))) return;
    // A second reader of the same file checks a block's coordinates while
    // the first goes on: one pass, and only the blocks that match are kept.
    common::TextReader lines;
    lines.share(punch);
    carry.tried = true;
    const KeptStepFacts& step = run.kept.facts;
    std::optional<PunchBlock> stepBlockFound, resultsFound;
    bool firstStepPunched = false;  // the punch file is the log's, though it may hold nothing of the kept step
    scanPunchFile(punch, [&](const PunchBlock& block) {
        if (block.kind == PunchBlockKind::SearchPoint) {
            if (!firstStepPunched && holdsGeometry(lines, block, step.firstStepAtoms)) firstStepPunched = true;
            if (block.nserch == step.nserch && holdsGeometry(lines, block, run.kept.geometryLines)) {
                stepBlockFound = block;
                resultsFound.reset();
            }
        } else if (block.kind == PunchBlockKind::SearchResults) {
            // The final block of the step's job; without a step block
            // punched whole, one whose groups are the last computed point's.
            const bool sameJob = stepBlockFound && stepBlockFound->job == block.job;
            const bool sameEnergy = !step.searchEnergy.empty() && (block.gradient.energy.text == step.searchEnergy ||
                                                                   block.orbitals.energy.text == step.scfEnergy);
            if (sameJob || (!stepBlockFound && sameEnergy)) resultsFound = block;
        }
    });
    const PunchBlock* stepBlock = stepBlockFound ? &*stepBlockFound : nullptr;
    const PunchBlock* results = resultsFound ? &*resultsFound : nullptr;
    carry.belongsToLog = stepBlock != nullptr || results != nullptr || firstStepPunched;
    if (stepBlock == nullptr && results == nullptr) return;

    // The final block's group of a kind where it matches the step, else the
    // step block's own.
    std::uint32_t norb = 0;
    std::string why;
    if (results != nullptr && !step.scfEnergy.empty() && results->orbitals.energy.text == step.scfEnergy) {
        carry.orbitals = carriedOrbitals(run, punch, results->orbitals, norb, why);
    }
    if (carry.orbitals.empty() && stepBlock != nullptr) {
        carry.orbitals = carriedOrbitals(run, punch, stepBlock->orbitals, norb, why);
    }
    carry.norb = carry.orbitals.empty() ? 0 : norb;
    carry.noOrbitalsWhy = why;
    const auto gradientOf = [&](const PunchBlock& block) -> std::optional<CarriedLines> {
        if (!usable(block.gradient.group) || block.gradient.energy.text != step.searchEnergy) return std::nullopt;
        return wholeGroup(block.gradient.group);
    };
    const auto hessianOf = [&](const PunchBlock& block) -> std::optional<CarriedLines> {
        if (!usable(block.hessian.group) || block.hessian.energy.text != step.searchEnergy) return std::nullopt;
        return wholeGroup(block.hessian.group);
    };
    if (step.searchEnergy.empty()) return;
    for (const PunchBlock* block : {results, stepBlock}) {
        if (block == nullptr) continue;
        if (!carry.gradient.any()) carry.gradient = gradientOf(*block).value_or(CarriedLines{});
        if (!carry.hessian.any()) carry.hessian = hessianOf(*block).value_or(CarriedLines{});
    }
}

void reportCarried(RefinerRun& run) {
    const PunchCarry& carry = run.carry;
    common::Console& out = common::console();
    const std::string dat = companionName(run, ".dat");
    if (carry.zmatrixDeck) {
        out.writeLine(run.files.logName + ": the deck is a Z-matrix - nothing carried from " + dat);
        return;
    }
    if (!carry.tried) return;
    if (!carry.belongsToLog) {
        out.writeLine(dat + " is not the punch file of " + run.files.logName + " - nothing carried from it");
        return;
    }
    std::vector<std::string> what;
    if (!carry.orbitals.empty()) what.emplace_back("orbitals");
    if (carry.gradient.any()) what.emplace_back("gradient");
    if (carry.hessian.any()) what.emplace_back("Hessian");
    if (!what.empty()) {
        std::string list = what[0];
        for (std::size_t i = 1; i < what.size(); ++i) list += (i + 1 == what.size() ? " and " : ", ") + what[i];
        out.writeLine(run.files.logName + ": " + list + " of step NSERCH=" + std::to_string(run.kept.facts.nserch) +
                      " carried from " + dat);
    }
    if (carry.orbitals.empty() && !carry.noOrbitalsWhy.empty()) {
        out.writeLine(run.files.logName + ": no orbitals carried from " + dat + " - " + carry.noOrbitalsWhy);
    }
}

namespace {

/// The card with `words` put right after the group's name.
std::string withWordsAfterName(std::string_view card, std::string_view group, std::string_view words) {
    const std::size_t end = 1 + group.size();
    std::string text(card.substr(0, end));
    text += ' ';
    text += words;
    text += card.substr(end);
    return text;
}

void copyLines(common::TextReader& punch, const ByteRange& range, common::TextWriter& deck) {
    punch.seek(range.from);
    std::string line;
    while (!punch.atEnd() && punch.position() < range.to) {
        line.assign(punch.readUpTo(common::TextReader::maxLineRead));
        punch.skipLine();
        deck.writeLine(line);
    }
}

}  // namespace

std::string withCarriedKeywords(const RefinerRun& run, std::string_view group, std::string_view card, bool opening) {
    const PunchCarry& carry = run.carry;
    std::string text(card);
    if (group == "$GUESS" && !carry.orbitals.empty()) {
        text = cards::withKeywordValue(text, "GUESS", "MOREAD");
        if (carry.norb != 0) text = cards::withKeywordValue(text, "NORB", std::to_string(carry.norb));
        if (opening && !run.job.input.guessKeyword) text = withWordsAfterName(text, group, "GUESS=MOREAD");
        if (opening && carry.norb != 0 && !run.job.input.norbKeyword) {
            text = withWordsAfterName(text, group, "NORB=" + std::to_string(carry.norb));
        }
    } else if (group == "$STATPT" && carry.hessian.any()) {
        text = cards::withKeywordValue(text, "HESS", "READ");
        if (opening && !run.job.input.hessKeyword) text = withWordsAfterName(text, group, "HESS=READ");
    }
    return text;
}

void writeCarriedGroups(RefinerRun& run) {
    const PunchCarry& carry = run.carry;
    if (!carry.carries()) return;
    common::TextWriter& deck = run.out.deckFile;
    if (!carry.orbitals.empty() && !run.job.input.guessGroup) {
        deck.writeLine(carry.norb != 0 ? " $GUESS GUESS=MOREAD NORB=" + std::to_string(carry.norb) + " $END"
                                       : std::string(" $GUESS GUESS=MOREAD $END"));
    }
    if (carry.hessian.any() && !run.job.input.statptGroup) deck.writeLine(" $STATPT HESS=READ $END");
    common::TextReader punch;
    punch.open(companionName(run, ".dat"));
    for (const CarriedLines& part : carry.orbitals) copyLines(punch, part.lines, deck);
    if (carry.gradient.any()) copyLines(punch, carry.gradient.lines, deck);
    if (carry.hessian.any()) copyLines(punch, carry.hessian.lines, deck);
}

}  // namespace refiner
