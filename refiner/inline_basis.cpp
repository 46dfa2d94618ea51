#include "refiner/inline_basis.h"

#include "refiner/log_markers.h"
#include "refiner/zmatrix.h"

namespace refiner {

namespace {

/// No molecule GAMESS takes has more atoms: memory stays bounded.
constexpr std::size_t maxAtoms = 100000;

bool isNumber(std::string_view word) {
    double value = 0;
    return readRealNumber(word, value);
}

/// The text of a card line (columns 13 on), upper-cased as the deck has it.
std::string cardTextOf(std::string_view line) {
    return common::upperCased(line.size() > markers::cardTextColumn ? line.substr(markers::cardTextColumn) : "");
}

/// An atom's card: in Cartesian form its name, nuclear charge and three
/// coordinates; in a Z-matrix, as many words as the row's place asks for
/// (GAMESS's "name i r j a k d [kind]", or MOPAC's ten words).
bool isAtomCard(const std::vector<std::string_view>& words, std::size_t index, bool zmatrix) {
    if (words.empty()) return false;
    if (!zmatrix) {
        return words.size() >= 5 && isNumber(words[1]) && isNumber(words[2]) && isNumber(words[3]) && isNumber(words[4]);
    }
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
    if (!run.dataCardSeen || !run.dataGroupClosed) return basis;
    cards.seek(run.dataBody);
    std::vector<std::string> names;
    bool inBasis = false;
    std::string line;
    while (!cards.atEnd() && cards.place() < run.dataEndCard && basis.atoms.size() < maxAtoms) {
        const CardPlace place = cards.place();
        line.assign(cards.readUpTo(markers::maxLine));
        cards.skipLine();
        const std::string text = cardTextOf(line);
        // Input cards may part their words with commas too.
        const std::vector<std::string_view> words = wordsOf(text, " \t,");
        if (inBasis) {
            ++basis.atoms.back().cards;
            inBasis = !words.empty();  // a blank card ends the shells
            continue;
        }
        if (!words.empty() && words.front().front() == markers::commentMark) continue;
        if (isAtomCard(words, basis.atoms.size() + 1, run.zmatrixMode)) {
            names.emplace_back(words.front());
            basis.atoms.push_back({});
            continue;
        }
        // Anything else after an atom's card opens its basis; a blank card
        // where no basis is open ends the atoms (a Z-matrix's variables may follow).
        if (words.empty() || basis.atoms.empty() || basis.atoms.back().cards != 0) break;
        basis.atoms.back() = {place, 1};
        basis.any = true;
        inBasis = true;
    }
    if (!basis.any) return basis;
    basis.paired = names.size() == atomNames.size();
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
