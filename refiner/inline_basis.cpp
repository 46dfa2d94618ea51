#include "refiner/inline_basis.h"

#include "refiner/gamess_cards.h"
#include "refiner/log_markers.h"
#include "refiner/zmatrix.h"

namespace refiner {

namespace {

/// No molecule GAMESS takes has more atoms: memory stays bounded.
constexpr std::size_t maxAtoms = 100000;

/// The text of a card line (columns 13 on), upper-cased as the deck has it.
std::string cardTextOf(std::string_view line) {
    return cards::upperCasedOutsideQuotes(line.size() > markers::cardTextColumn ? line.substr(markers::cardTextColumn)
                                                                                : "");
}

/// An atom's card: in Cartesian form, free format (a name, the nuclear
/// charge and up to three coordinates); in a Z-matrix, as many words as
/// the row's place asks for (GAMESS's "name i r j a k d [kind]", or
/// MOPAC's ten words).
bool isAtomCard(std::string_view data, std::size_t index, bool zmatrix) {
    const std::vector<std::string_view> words = cards::wordsOfCard(data);
    if (words.empty()) return false;
    if (!zmatrix) return cards::parseAtomCard(data).has_value();
    const std::size_t count = words.size();
    if (count == 10) return true;
    switch (index) {
    case 1: return count == 1;
    case 2: return count == 3;
    case 3: return count == 5;
    default: return count == 7 || count == 8;
    }
}

}  // namespace

InlineBasis readInlineBasis(const RefinerRun& run, CardSource& cards, const std::vector<std::string>& atomNames) {
    InlineBasis basis;
    // A basis that $BASIS names is the one of every atom: $DATA holds none.
    if (!run.job.dataCardSeen || !run.job.dataGroupClosed || run.job.input.namedBasis) return basis;
    cards.seek(run.job.dataBody);
    std::vector<std::string> names;
    bool inBasis = false;
    bool readable = true;  // no card parts its data with ';' (an atom and its basis on one card)
    std::string line;
    std::string data;       // an atom card's data, over the cards that '>' continues it on
    while (!cards.atEnd() && cards.place() < run.job.dataEndCard && basis.atoms.size() < maxAtoms) {
        const CardPlace place = cards.place();
        line.assign(cards.readUpTo(markers::maxLine));
        cards.skipLine();
        const std::string text = cardTextOf(line);
        const cards::DataParts parts = cards::dataPartsOf(text);
        const bool blank = cards::wordsOfCard(text).empty();
        if (inBasis) {
            ++basis.atoms.back().cards;
            inBasis = !blank;  // a blank card ends the shells
            continue;
        }
        if (cards::isCommentCard(text)) continue;
        if (parts.parts.size() > 1) readable = false;
        data += parts.parts.front();
        if (parts.continues) continue;
        const bool atom = isAtomCard(data, basis.atoms.size() + 1, run.job.zmatrixMode);
        if (atom) names.emplace_back(cards::wordsOfCard(data).front());
        data.clear();
        if (atom && basis.atoms.size() < maxAtoms) {
            basis.atoms.push_back({});
            // Without a basis named in $BASIS, each atom's own follows its
            // card, up to the blank card that ends it.
            if (!run.job.zmatrixMode) {
                basis.atoms.back() = {cards.place(), 0};
                basis.any = true;
                inBasis = true;
            }
            continue;
        }
        // In a Z-matrix, anything else after an atom's card opens its
        // basis; a blank card where no basis is open ends the atoms (the
        // Z-matrix's variables may follow).
        if (blank || basis.atoms.empty() || basis.atoms.back().cards != 0) break;
        basis.atoms.back() = {place, 1};
        basis.any = true;
        inBasis = true;
    }
    if (!basis.any) return basis;
    basis.paired = readable && names.size() == atomNames.size();
    for (std::size_t i = 0; basis.paired && i < names.size(); ++i) {
        basis.paired = names[i] == common::upperCased(atomNames[i]);
    }
    return basis;
}

void writeAtomBasis(CardSource& cards, const AtomBasis& basis, common::TextWriter& deck) {
    if (basis.cards == 0) return;
    cards.seek(basis.first);
    std::string line;
    for (std::size_t i = 0; i < basis.cards && !cards.atEnd(); ++i) {
        line.assign(cards.readUpTo(markers::maxLine));
        cards.skipLine();
        deck.writeLine(cardTextOf(line));
    }
}

}  // namespace refiner
