#include "converter/molecule_charge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/settings.h"
#include "converter/test_run.h"

namespace converter {
namespace {

// The symbol must hold at least three characters, blanks included, since three are copied whatever
// its length: " N " and " Xq" both fill the field.
AtomRecord atom(const char* symbolField, double charge) {
    AtomRecord record;
    record.symbolLength = 3;
    for (int i = 0; i < 3; ++i) record.symbolField[i] = symbolField[i];
    record.charge = charge;
    return record;
}

ChargeTally tallyOf(const std::vector<AtomRecord>& atoms) {
    ChargeTally tally;
    for (const AtomRecord& a : atoms) tally.add(a);
    return tally;
}

TEST(MoleculeCharge, TheSumDecidesWithinAHundredthOfAnInteger) {
    struct Case {
        const char* what;
        std::vector<AtomRecord> atoms;
        std::int64_t charge;  ///< written; 0 for none
        std::string note;
    };
    // Sums sit on the edges of the rules. Four times 0.34 less 0.37 is 0.99, exactly 0.01 off, and
    // still counts; 0.989 does not. For parity, two H at +1 leave 2 - 1 = 1 electron, and C with
    // three H leaves 6 + 3 = 9.
    const Case cases[] = {
        {"an even cation", {atom(" N ", -0.36), atom(" H ", 0.34), atom(" H ", 0.34), atom(" H ", 0.34), atom(" H ", 0.34)},
         1, "charge 1 written to the deck"},
        {"0.01 off is near enough",
         {atom(" N ", -0.37), atom(" H ", 0.34), atom(" H ", 0.34), atom(" H ", 0.34), atom(" H ", 0.34)}, 1,
         "charge 1 written to the deck"},
        {"a dication", {atom(" O ", 1.0), atom(" O ", 1.0)}, 2, "charge 2 written to the deck"},
        {"an integer that leaves one electron", {atom(" H ", 0.5), atom(" H ", 0.5)}, 0,
         "the atom charges add up to 1, which leaves an odd number of electrons - no charge written"},
        {"0.989 is none", {atom(" O ", 0.989)}, 0, "the atom charges add up to 0.989 - no charge written"},
        {"a half rounds away from zero", {atom(" O ", -0.0125), atom(" O ", -0.0)}, 0,
         "the atom charges add up to -0.013 - no charge written"},
        {"near zero is neutral", {atom(" O ", -0.004), atom(" O ", 0.0)}, 0, ""},
        {"a neutral radical", {atom(" C ", 0), atom(" H ", 0), atom(" H ", 0), atom(" H ", 0)}, 0,
         "odd number of electrons - the deck needs a multiplicity"},
        {"an unknown element counts 0", {atom(" Xq", 0), atom(" O ", 0)}, 0, ""},
        {"charges beyond any atom's", {atom(" O ", 1e7), atom(" O ", 0.5)}, 0,
         "the atom charges add up to 10000000.500 - no charge written"},
        {"no atoms", {}, 0, ""},
    };
    // The radical's note depends on these keywords setting neither a charge nor a multiplicity.
    const ConverterSettings settings = testing::withStyles(true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChargeDecision decision = decideCharge(tallyOf(c.atoms), settings);
        EXPECT_EQ(c.charge, decision.charge);
        EXPECT_EQ(c.note, decision.note);
    }
}

TEST(MoleculeCharge, TalliesInPartsAddUpToTheWholeExactly) {
    // Charges such as a force field gives them: their sum in floating point
    // depends on the order of the additions; in billionths it does not.
    std::vector<AtomRecord> atoms;
    // One O and two H cancel: -0.834 + 2 * 0.417 = 0.
    for (int i = 0; i < 3000; ++i) atoms.push_back(atom(i % 3 == 0 ? " O " : " H ", i % 3 == 0 ? -0.834 : 0.417));
    const ChargeTally whole = tallyOf(atoms);
    // Each cut falls inside a group of three, so both parts carry a charge that must cancel when
    // they are joined.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{1000}, std::size_t{2999}}) {
        ChargeTally first = tallyOf({atoms.begin(), atoms.begin() + static_cast<std::ptrdiff_t>(cut)});
        first.add(tallyOf({atoms.begin() + static_cast<std::ptrdiff_t>(cut), atoms.end()}));
        EXPECT_EQ(whole.chargeBillionths, first.chargeBillionths) << cut;
        EXPECT_EQ(whole.nuclearCharge, first.nuclearCharge) << cut;
        EXPECT_TRUE(first.withinRange);
    }
    EXPECT_EQ(0, whole.chargeBillionths);
    // A sum too large for billionths is kept, and said, in floating point.
    ChargeTally huge;
    // Each charge is below the limit of a million, so it is the sum that leaves the range: the
    // 9224th addition overflows 64 bits.
    for (int i = 0; i < 10000; ++i) huge.add(atom(" O ", 999999.5));
    EXPECT_FALSE(huge.withinRange);
    EXPECT_EQ("the atom charges add up to 9999995000.000 - no charge written",
              decideCharge(huge, testing::withStyles(false, true)).note);
}

TEST(MoleculeCharge, NothingIsSaidForAStyleThatSetsTheChargeOrForNoStyle) {
    // The sum is +1 with 11 - 1 = 10 electrons, so a style that left the charge open would get it
    // written.
    const ChargeTally cation = tallyOf({atom(" N ", 0.6), atom(" H ", 0.1), atom(" H ", 0.1), atom(" H ", 0.1),
                                        atom(" H ", 0.1)});
    ConverterSettings setByKeywords = testing::withStyles(true, false);
    // Mixed case shows that keywords are compared in capitals.
    setByKeywords.ampacKeywordLine = "PM7 Charge=+1";
    EXPECT_EQ("", decideCharge(cation, setByKeywords).note);
    EXPECT_EQ(0, decideCharge(cation, setByKeywords).charge);
    EXPECT_EQ("", decideCharge(cation, testing::withStyles(false, false)).note);
    // Both styles, the GAMESS head leaving it open: the charge is written.
    setByKeywords.styles.turnOn(gamessDeck);
    EXPECT_EQ(1, decideCharge(cation, setByKeywords).charge);
    EXPECT_FALSE(setsChargeItself(gamessDeck, setByKeywords));
    EXPECT_TRUE(setsChargeItself(ampacDeck, setByKeywords));
}

TEST(MoleculeCharge, ARadicalIonGetsItsChargeWhenTheKeywordsNameItsMultiplicity) {
    // NH3+: 10 protons less a charge of 1 leave 9 electrons.
    const ChargeTally radicalCation = tallyOf({atom(" N ", 0.4), atom(" H ", 0.2), atom(" H ", 0.2), atom(" H ", 0.2)});
    const std::string written = "charge 1 written to the deck";
    const std::string oddLeft =
        "the atom charges add up to 1, which leaves an odd number of electrons - no charge written";
    struct Case {
        const char* ampacLine;
        std::vector<std::string> gamessCards;
        bool ampac, gamess;
        std::string note;
    };
    const Case cases[] = {
        {"UHF DOUBLET PM7", {}, true, false, written},
        {"PM7 quartet", {}, true, false, written},
        {"SEXTET", {}, true, false, written},
        {"PM7 OCTET 1SCF", {}, true, false, written},
        {"UHF PM7", {}, true, false, oddLeft},       // open shell, but which multiplicity?
        {"PM7 TRIPLET", {}, true, false, oddLeft},   // an even number of electrons
        {"PM7 DOUBLETS", {}, true, false, oddLeft},  // no such keyword
        {"", {" $CONTRL SCFTYP=UHF MULT=2 $END"}, false, true, written},
        {"", {" $CONTRL SCFTYP=ROHF", "   mult=4 $END"}, false, true, written},
        {"", {" $CONTRL SCFTYP=UHF MULT=3 $END"}, false, true, oddLeft},
        {"", {" $CONTRL SCFTYP=UHF MULT=21 $END"}, false, true, oddLeft},
        // Both styles take the charge: each must name the multiplicity.
        {"UHF DOUBLET", {" $CONTRL SCFTYP=UHF MULT=2 $END"}, true, true, written},
        {"UHF DOUBLET", {" $CONTRL SCFTYP=UHF $END"}, true, true, oddLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ampacLine) + (c.gamessCards.empty() ? "" : c.gamessCards.front()));
        ConverterSettings settings = testing::withStyles(c.ampac, c.gamess);
        settings.ampacKeywordLine = c.ampacLine;
        settings.gamessHeaderLines = c.gamessCards;
        const ChargeDecision decision = decideCharge(radicalCation, settings);
        EXPECT_EQ(c.note, decision.note);
        EXPECT_EQ(c.note == written ? 1 : 0, decision.charge);
    }
}

}  // namespace
}  // namespace converter
