#pragma once
// The molecule's total charge: the atoms' partial charges added up, and
// what the deck is to say of it. A HyperChem file of an ion carries the
// ion's charge spread over its atoms (an ammonium ion's four hydrogens and
// its nitrogen add up to +1); a deck without the charge would have the ion
// computed as a neutral radical.

#include <cstdint>
#include <string>

#include "converter/atom_record.h"

namespace converter {

struct ConverterSettings;
struct DeckStyle;

/// The sum of the atoms' charges and of their nuclear charges, so far.
/// Charges are added in billionths of an elementary charge, exactly, so
/// that the sum does not depend on the order of the additions: the threads
/// of a large file add theirs in parts.
struct ChargeTally {
    std::int64_t chargeBillionths = 0;  ///< the sum, while withinRange
    double approximateCharge = 0;       ///< the sum in floating point, once it is not withinRange
    bool withinRange = true;            ///< no charge or sum too large for billionths so far
    std::uint64_t nuclearCharge = 0;    ///< the atomic numbers added up (an unknown symbol counts 0)

    /// Adds one atom: its charge and its atomic number.
    void add(const AtomRecord& atom);
    /// Adds what another tally holds.
    void add(const ChargeTally& other);
};

/// What the deck says of the charge, and what melvar tells the user.
struct ChargeDecision {
    std::int64_t charge = 0;  ///< the charge to write into the deck's keywords; 0 for none
    std::string note;         ///< the console line, without the file's name in front; empty for none
};

/// Decides from the atoms' sum: a sum within 0.01 of a non-zero integer n
/// whose molecule then holds an even number of electrons, or an odd number
/// that the keywords of every style that takes part declare (DOUBLET,
/// QUARTET, SEXTET, OCTET, MULT=2, 4, 6, 8: a radical ion), gets n written
/// into the keywords of every style in force that sets no charge itself;
/// any other sum is said why it gets none, and a neutral molecule with an
/// odd number of electrons that no style gives a multiplicity is said to
/// need one. Styles whose keywords set the charge are left to them.
ChargeDecision decideCharge(const ChargeTally& tally, const ConverterSettings& settings);

/// True when the keywords of `style` in `settings` set the charge
/// themselves (CHARGE= in an AMPAC keyword line, ICHARG= in a GAMESS head).
bool setsChargeItself(const DeckStyle& style, const ConverterSettings& settings);

}  // namespace converter
