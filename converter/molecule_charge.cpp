#include "converter/molecule_charge.h"

#include <cmath>

#include "common/dos_text.h"
#include "common/fixed_point.h"
#include "converter/element_table.h"
#include "converter/settings.h"

namespace converter {

namespace {

constexpr double billionthsPerCharge = 1e9;
constexpr std::int64_t billionthsPerUnit = 1000000000;
// A partial charge beyond a million elementary charges is no atom's: such
// sums are kept in floating point only, and never written into a deck.
constexpr double largestCountedCharge = 1e6;
// How near to an integer the sum must come to count as that charge: the
// partial charges of a file are rounded, to three or four decimals mostly.
constexpr std::int64_t integerTolerance = billionthsPerUnit / 100;  // 0.01

// Keywords that give a molecule with an odd number of electrons what it
// needs, in either deck style: a multiplicity (AMPAC DOUBLET..., GAMESS
// MULT=) or an open-shell wave function (UHF, ROHF, OPEN(n,m)).
constexpr std::string_view multiplicityKeywords[] = {"DOUBLET", "TRIPLET", "QUARTET", "QUINTET", "SEXTET", "SEPTET",
                                                     "OCTET",   "NONET",   "UHF",     "ROHF",    "OPEN(",  "MULT="};

// Keywords that name a multiplicity of an odd number of electrons: an ion
// whose charge leaves them odd is what the user drew (AMPAC, MOPAC: DOUBLET
// ...; GAMESS: MULT=2 ...). UHF alone, TRIPLET or MULT=3 name none.
constexpr std::string_view evenMultiplicityWords[] = {"DOUBLET", "QUARTET", "SEXTET", "OCTET"};
constexpr std::string_view gamessMultiplicity = "MULT=";
constexpr std::string_view evenMultiplicityDigits = "2468";

/// True when `keywords` hold `word` as a word of its own: no letter or
/// digit right before or after it.
bool holdsWord(std::string_view keywords, std::string_view word) {
    const auto isWordCharacter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    for (std::size_t at = keywords.find(word); at != std::string_view::npos; at = keywords.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !isWordCharacter(keywords[at - 1])) && (end == keywords.size() || !isWordCharacter(keywords[end]))) {
            return true;
        }
    }
    return false;
}

/// The keywords of `style` in `settings`, in capitals, as they are compared.
std::string keywordsOf(const DeckStyle& style, const ConverterSettings& settings) {
    return common::upperCased(style.keywords(settings));
}

bool givesMultiplicity(const DeckStyle& style, const ConverterSettings& settings) {
    const std::string keywords = keywordsOf(style, settings);
    for (std::string_view keyword : multiplicityKeywords) {
        if (keywords.find(keyword) != std::string::npos) return true;
    }
    return false;
}

/// True when the keywords of `style` name a multiplicity that only an odd
/// number of electrons has.
bool namesEvenMultiplicity(const DeckStyle& style, const ConverterSettings& settings) {
    const std::string keywords = keywordsOf(style, settings);
    for (std::string_view word : evenMultiplicityWords) {
        if (holdsWord(keywords, word)) return true;
    }
    for (char digit : evenMultiplicityDigits) {
        if (holdsWord(keywords, std::string(gamessMultiplicity) + digit)) return true;
    }
    return false;
}

/// `billionths` with three decimals, rounded half away from zero: "-0.427".
std::string threeDecimals(std::int64_t billionths) {
    const std::uint64_t magnitude = billionths < 0 ? 0 - static_cast<std::uint64_t>(billionths)
                                                   : static_cast<std::uint64_t>(billionths);
    const std::uint64_t thousandths = (magnitude + 500000) / 1000000;
    const std::string fraction = std::to_string(thousandths % 1000);
    std::string text(billionths < 0 ? "-" : "");
    text += std::to_string(thousandths / 1000);
    text += '.';
    text.append(3 - fraction.size(), '0');
    text += fraction;
    return text;
}

std::string notIntegerNote(const ChargeTally& tally) {
    std::string sum;
    if (tally.withinRange)
        sum = threeDecimals(tally.chargeBillionths);
    else
        common::appendFixed(sum, tally.approximateCharge, 0, 3);
    return "the atom charges add up to " + sum + " - no charge written";
}

}  // namespace

void ChargeTally::add(const AtomRecord& atom) {
    nuclearCharge += lookUpElement(atom.symbol());
    const double scaled = atom.charge * billionthsPerCharge;
    if (withinRange && std::abs(scaled) <= largestCountedCharge * billionthsPerCharge) {
        // Rounded half away from zero; never beyond 10^15, so exact.
        const auto billionths = static_cast<std::int64_t>(scaled + std::copysign(0.5, scaled));
        std::int64_t sum = 0;
        if (!__builtin_add_overflow(chargeBillionths, billionths, &sum)) {
            chargeBillionths = sum;
            return;
        }
    }
    if (withinRange) {
        withinRange = false;
        approximateCharge = static_cast<double>(chargeBillionths) / billionthsPerCharge;
    }
    approximateCharge += atom.charge;
}

void ChargeTally::add(const ChargeTally& other) {
    nuclearCharge += other.nuclearCharge;
    std::int64_t sum = 0;
    if (withinRange && other.withinRange && !__builtin_add_overflow(chargeBillionths, other.chargeBillionths, &sum)) {
        chargeBillionths = sum;
        return;
    }
    const auto approximate = [](const ChargeTally& tally) {
        return tally.withinRange ? static_cast<double>(tally.chargeBillionths) / billionthsPerCharge
                                 : tally.approximateCharge;
    };
    approximateCharge = approximate(*this) + approximate(other);
    withinRange = false;
}

bool setsChargeItself(const DeckStyle& style, const ConverterSettings& settings) {
    return keywordsOf(style, settings).find(style.chargeKeyword) != std::string::npos;
}

ChargeDecision decideCharge(const ChargeTally& tally, const ConverterSettings& settings) {
    // Only the styles whose keywords leave the charge open take part.
    bool anyOpen = false, anyWithoutMultiplicity = false, everyNamesEvenMultiplicity = true;
    for (const DeckStyle* style : settings.styles) {
        if (setsChargeItself(*style, settings)) continue;
        anyOpen = true;
        anyWithoutMultiplicity = anyWithoutMultiplicity || !givesMultiplicity(*style, settings);
        everyNamesEvenMultiplicity = everyNamesEvenMultiplicity && namesEvenMultiplicity(*style, settings);
    }
    if (!anyOpen) return {};
    if (!tally.withinRange) return {0, notIntegerNote(tally)};
    // The nearest integer, and how far the sum lies from it.
    std::int64_t charge = tally.chargeBillionths / billionthsPerUnit;
    std::int64_t offInteger = tally.chargeBillionths % billionthsPerUnit;
    if (offInteger > billionthsPerUnit / 2) {
        ++charge;
        offInteger -= billionthsPerUnit;
    } else if (offInteger < -billionthsPerUnit / 2) {
        --charge;
        offInteger += billionthsPerUnit;
    }
    if (offInteger > integerTolerance || offInteger < -integerTolerance) return {0, notIntegerNote(tally)};
    // The electrons: the nuclear charges less the charge. The sums wrap
    // alike, so the parity is right whatever their size.
    const bool oddElectrons = ((tally.nuclearCharge - static_cast<std::uint64_t>(charge)) & 1) != 0;
    if (charge == 0) {
        if (oddElectrons && anyWithoutMultiplicity) return {0, "odd number of electrons - the deck needs a multiplicity"};
        return {};
    }
    // A radical ion: its odd number of electrons is what its keywords say.
    if (oddElectrons && !everyNamesEvenMultiplicity) {
        return {0, "the atom charges add up to " + std::to_string(charge) +
                       ", which leaves an odd number of electrons - no charge written"};
    }
    return {charge, "charge " + std::to_string(charge) + " written to the deck"};
}

}  // namespace converter
