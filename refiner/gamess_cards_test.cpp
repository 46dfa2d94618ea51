// The card rules by which GAMESS reads a deck, each on small cards.

#include "refiner/gamess_cards.h"
#include "refiner/zmatrix.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace refiner::cards;

TEST(GamessCards, AGroupOpensOnlyWithColumnOneBlankAndItsNameAfterTheDollarInColumnTwo) {
    struct Case {
        std::string_view card;
        std::string_view group;
    };
    const Case cases[] = {
        {" $DATA", "$DATA"},
        {" $data", "$DATA"},                    // GAMESS upper-cases the card before it compares
        {" $DATA   ", "$DATA"},
        {" $contrl scftyp=rhf $end", "$CONTRL"},
        {" $DATA\tx", "$DATA"},
        {"$data", ""},                          // column 1 is not blank
        {"  $DATA", ""},                        // '$' in column 3
        {"x$data", ""},                         // a card disabled by hand
        {"see $data", ""},
        {"! $data", ""},
        {" $datax", "$DATAX"},                  // another group, not $DATA
        {" $END", ""},                          // an end opens nothing
        {" $end   ", ""},
        {" $", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card));
        EXPECT_EQ(c.group, groupOpenedBy(c.card));
    }
}

TEST(GamessCards, AGroupEndsAtItsNextDollarOutsideQuotesAndDataAtItsEndWord) {
    EXPECT_EQ(20u, groupEndIn(" $CONTRL SCFTYP=RHF $END", 8));
    EXPECT_EQ(std::string_view::npos, groupEndIn(" $CONTRL SCFTYP=RHF", 8));
    EXPECT_EQ(std::string_view::npos, groupEndIn("   BE BE \"/a/$b.spl\"", 0)) << "a '$' inside quotes";
    EXPECT_EQ(13u, groupEndIn("   BE 'x$' y $END", 0));

    struct Case {
        std::string_view card;
        bool ends;
    };
    const Case cases[] = {
        {" $END", true},     {"$end", true},        {"      $End  ", true}, {" $END ! done", true},
        {" $ENDX", false},   {"H 1.0 0 0 0 $END", false}, {"", false},  {" $ENDING", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card));
        EXPECT_EQ(c.ends, endsDataGroup(c.card));
    }
}

TEST(GamessCards, QuotedTextKeepsItsCaseAndAnUnpairedQuoteIsNone) {
    struct Case {
        std::string_view card;
        std::string_view want;
    };
    const Case cases[] = {
        {"   be be \"/home/u/Be-Be.spl\"", "   BE BE \"/home/u/Be-Be.spl\""},
        {" $system mwords=1 'Keep' $end", " $SYSTEM MWORDS=1 'Keep' $END"},
        {" title 'a' and \"b\" c", " TITLE 'a' AND \"b\" C"},
        {" it's lower", " IT'S LOWER"},  // one quote on the card: no quoted text
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card));
        EXPECT_EQ(c.want, upperCasedOutsideQuotes(c.card));
    }
}

TEST(GamessCards, FreeFormatDataCardsSplitAtSemicolonsAndEndAtExclamationMarks) {
    struct Case {
        std::string_view card;
        std::vector<std::string> parts;
        bool continues;
    };
    const Case cases[] = {
        {"H 1.0 0 0 0", {"H 1.0 0 0 0"}, false},
        {"H 1.0 0 0 0 ! the donor", {"H 1.0 0 0 0 "}, false},
        {"d 1 ; 1 0.45 1.0", {"d 1 ", " 1 0.45 1.0"}, false},
        {"H 1.0 0 >", {"H 1.0 0 "}, true},
        {"H 1.0 > ! more follows", {"H 1.0 "}, true},
        {"! only a comment ; no part", {""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card));
        const DataParts parts = dataPartsOf(c.card);
        EXPECT_EQ(c.parts, parts.parts);
        EXPECT_EQ(c.continues, parts.continues);
    }
}

TEST(GamessCards, AnAtomCardIsANameAChargeAndUpToThreeCoordinates) {
    struct Case {
        std::string_view card;
        bool atom;
        int coordinates;
        double x, y, z;
    };
    const Case cases[] = {
        {"O      8.0           -.1191510        .0000000        .0000000", true, 3, -0.119151, 0, 0},
        {"H      1.0   -1.9757433351             -.6760577854", true, 2, -1.9757433351, -0.6760577854, 0},
        {"H 1.0", true, 0, 0, 0, 0},
        {"C 6 1.0D-01 2.5E+00 3", true, 3, 0.1, 2.5, 3},
        {"H,1.0,0.5,0.5,0.5", true, 3, 0.5, 0.5, 0.5},          // commas part words too
        {"H 1.0 0 0 0 0", false, 0, 0, 0, 0},                  // a fourth coordinate
        {"1 9994.79 0.002017", false, 0, 0, 0, 0},             // a basis function's line
        {"MCP READ", false, 0, 0, 0, 0},
        {"H one 0 0 0", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card));
        const std::optional<AtomCard> atom = parseAtomCard(c.card);
        ASSERT_EQ(c.atom, atom.has_value());
        if (!atom) continue;
        EXPECT_EQ(c.coordinates, atom->coordinates);
        EXPECT_DOUBLE_EQ(c.x, atom->xyz[0]);
        EXPECT_DOUBLE_EQ(c.y, atom->xyz[1]);
        EXPECT_DOUBLE_EQ(c.z, atom->xyz[2]);
    }
}

TEST(GamessCards, KeywordsAreReadAndReplacedAsWordsOfTheirOwn) {
    EXPECT_EQ("PRINAXIS", keywordValue(" $CONTRL COORD=PRINAXIS UNITS=ANGS", "COORD"));
    EXPECT_EQ("CART", keywordValue(" $CONTRL SCFTYP=RHF COORD=CART $END", "COORD"));
    EXPECT_EQ("BOHR", keywordValue(" $CONTRL UNITS=BOHR,NZVAR=0", "UNITS"));
    EXPECT_EQ("SIBAS", keywordValue(" $BASIS BASNAM(1)=SIBAS,OBAS $END", "BASNAM"));
    EXPECT_EQ("", keywordValue(" $CONTRL NCOORD=3", "COORD")) << "part of another keyword";
    EXPECT_EQ("", keywordValue(" $CONTRL SCFTYP=RHF", "COORD"));

    EXPECT_EQ(" $CONTRL COORD=UNIQUE UNITS=ANGS", withKeywordValue(" $CONTRL COORD=PRINAXIS UNITS=ANGS", "COORD", "UNIQUE"));
    EXPECT_EQ(" $CONTRL COORD=UNIQUE$END", withKeywordValue(" $CONTRL COORD=CART$END", "COORD", "UNIQUE"));
    EXPECT_EQ(" $CONTRL SCFTYP=RHF", withKeywordValue(" $CONTRL SCFTYP=RHF", "COORD", "UNIQUE"));
}

TEST(GamessCards, FortranNumbersReadWithEitherExponentLetter) {
    struct Case {
        std::string_view word;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"-.1191510", true, -0.119151}, {"1.0D-09", true, 1e-9}, {"2.5e3", true, 2500}, {"+7", true, 7},
        {"8.", true, 8},                {"1.0D", false, 0},      {"E5", false, 0},      {"1.2.3", false, 0},
        {"-", false, 0},                {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word));
        double value = 0;
        ASSERT_EQ(c.number, refiner::readRealNumber(c.word, value));
        if (c.number) {
            EXPECT_DOUBLE_EQ(c.value, value);
        }
    }
}

}  // namespace
