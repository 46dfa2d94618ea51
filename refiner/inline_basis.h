#pragma once
// Basis sets given inside $DATA: after an atom's card, its shells (a shell
// card, its exponents, and the blank card that ends them), when the input
// names no basis in $BASIS. The restart deck keeps them after the same
// atom's geometry line.
//  O      8.0           -.1191510        .0000000        .0000000
//  S   8
//    1        11720.00000         0.7100000000E-03
//  ...
//  (blank card)

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "refiner/card_source.h"
#include "refiner/refiner_run.h"

namespace refiner {

/// The cards of one atom's inline basis: where the first stands, and how many.
struct AtomBasis {
    CardPlace first;
    std::size_t cards = 0;
};

/// The atoms of the input's $DATA, paired in order with the atoms of the
/// deck's geometry (their names, `atomNames`). Empty when the input gives
/// no inline basis; `paired` false when it gives one but its atoms are not
/// the geometry's.
struct InlineBasis {
    std::vector<AtomBasis> atoms;
    bool any = false;
    bool paired = false;
};

InlineBasis readInlineBasis(const RefinerRun& run, CardSource& cards, const std::vector<std::string>& atomNames);

/// Writes the `basis` cards to the deck, as the deck's cards are written.
void writeAtomBasis(CardSource& cards, const AtomBasis& basis, common::TextWriter& deck);

}  // namespace refiner
