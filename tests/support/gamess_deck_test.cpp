// The reader of GAMESS decks and logs, which the deck tests take as the
// measure of what GAMESS would run: its card rules on small decks, its image
// generator on molecules of known symmetry, and both against GAMESS itself,
// whose logs print each step's unique atoms beside every atom it made of them.

#include "tests/support/gamess_deck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace {

using testing_support::DeckAtom;
using testing_support::DeckError;
using testing_support::GamessDeck;
using testing_support::PointGroup;
using testing_support::readGamessDeck;

const std::filesystem::path corpus = CORPUS_DIR "/gamess";

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using testing_support::Position;

double length(const Position& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }
Position minus(const Position& a, const Position& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double distance(const Position& a, const Position& b) { return length(minus(a, b)); }
Position direction(const Position& from, const Position& to) {
    const Position d = minus(to, from);
    return {d[0] / length(d), d[1] / length(d), d[2] / length(d)};
}
/// The unit normal of the plane of the first three points.
Position normal(const std::vector<Position>& p) {
    const Position a = minus(p[1], p[0]), b = minus(p[2], p[0]);
    const Position n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return {n[0] / length(n), n[1] / length(n), n[2] / length(n)};
}

TEST(GamessDeckCards, AGroupOpensOnlyAtABlankColumnOneAndADollarInColumnTwo) {
    struct Case {
        const char* card;
        const char* opens;
    };
    const Case cases[] = {
        {" $data", "DATA"},   {" $DATA   ", "DATA"},    {" $Contrl scftyp=rhf $end", "CONTRL"},
        {" $data\r", "DATA"}, {"x$data", ""},  // disabled by the user: GAMESS never sees it
        {"$data", ""},                         // column 1
        {"  $data", ""},                       // column 3
        {"see $data", ""},    {"! $data", ""},          {" $datax", "DATAX"},  // another group's name, not $DATA
        {" $", ""},           {" $data\tx", "DATA\tX"},                        // GAMESS wants a blank after the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        EXPECT_EQ(c.opens, testing_support::groupOpenedBy(c.card));
    }
}

TEST(GamessDeckCards, TheFreeFormatScannerSplitsEndsAndContinuesCards) {
    // Each logical card by its fields.
    using Words = std::vector<std::string>;
    struct Case {
        std::vector<std::string> cards;
        std::vector<Words> logical;
    };
    const Case cases[] = {
        {{"H 1.0 0 0 0.7; H 1.0 0 0 -0.7"}, {{"H", "1.0", "0", "0", "0.7"}, {"H", "1.0", "0", "0", "-0.7"}}},
        {{"O 8.0 0.1 ! 0.2 0.3"}, {{"O", "8.0", "0.1"}}},
        {{"H 1.0 >  ignored", " 0.5 0.6 0.7"}, {{"H", "1.0", "0.5", "0.6", "0.7"}}},
        {{"H 1.0 0 0 0 ! a; comment"}, {{"H", "1.0", "0", "0", "0"}, {"comment"}}},  // ';' splits even past '!'
        {{"H 1.0 0 0 0 ! one ! two"}, {{"H", "1.0", "0", "0", "0", "!", "one"}}},    // the last '!' ends the data
        {{std::string(79, ' ') + "7.0"}, {{"7"}}},                                   // column 81 is not read
        {{"", "  ", "! only a comment"}, {{}, {}, {}}},                              // blank cards stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cards.front());
        std::vector<Words> logical;
        for (const std::string& card : testing_support::freeFormatCards(c.cards)) {
            logical.push_back(testing_support::freeFormatFields(card));
        }
        EXPECT_EQ(c.logical, logical);
    }
    struct FieldCase {
        const char* card;
        std::vector<std::string> fields;
    };
    const FieldCase fieldCases[] = {
        {"H   1.0  -1.97  -.67", {"H", "1.0", "-1.97", "-.67"}},
        {"H,1.0,0.0,,0.5", {"H", "1.0", "0.0", "", "0.5"}},  // ",," is an empty field, read as 0
        {"rOH1=0.988", {"rOH1", "0.988"}},
        {"FRAGNAME=WATER", {"FRAGNAME", "WATER"}},
    };
    for (const FieldCase& c : fieldCases) {
        SCOPED_TRACE(c.card);
        EXPECT_EQ(c.fields, testing_support::freeFormatFields(c.card));
    }
}

TEST(GamessDeckCards, KeywordsAreUpperCasedExceptQuotedTextAndTheLastOneWins) {
    const GamessDeck deck = readGamessDeck(
        " $contrl runtyp=optimize units=bohr $end\n"
        " $dftb paramdir='/Home/Me/Slako' dftb3=.t. $end\n"
        " $system mwords=5 ! memory=1 ! $end\n"
        " $guess guess=\"Huckel Mix\" $end\n"
        " $contrl coord=zmt\n"
        "   units=angs $end\n"
        " $data\nTitle\nC1\nO\n $end\n");
    EXPECT_EQ("/Home/Me/Slako", keywordValue(deck, "DFTB", "PARAMDIR"));
    EXPECT_EQ(".T.", keywordValue(deck, "DFTB", "DFTB3"));
    EXPECT_EQ("", keywordValue(deck, "SYSTEM", "MEMORY"));  // between '!'s: a comment
    EXPECT_EQ("5", keywordValue(deck, "SYSTEM", "MWORDS"));
    EXPECT_EQ("Huckel Mix", keywordValue(deck, "GUESS", "GUESS"));
    EXPECT_EQ("ANGS", deck.units);  // the second $CONTRL's UNITS comes last
    EXPECT_EQ("ZMT", deck.coord);
}

TEST(GamessDeckCards, OnlyTheLiveDataGroupIsRead) {
    const GamessDeck deck = readGamessDeck(
        "! $data in a comment\n"
        "x$data\nDisabled\nC1\nH 1.0 9 9 9\n $end\n"
        "$data\nColumn one\nC1\nH 1.0 8 8 8\n $end\n"
        " $datax\nAnother group\n $end\n"
        " $data\nLive\nC1\nH 1.0 0.1 0.2 0.3\n   $END   \n");
    EXPECT_EQ("Live", deck.title);
    ASSERT_EQ(1u, deck.atoms.size());
    EXPECT_DOUBLE_EQ(0.3, deck.atoms[0].at[2]);
    EXPECT_NE(nullptr, findGroup(deck, "DATAX"));
    EXPECT_EQ(1u, std::count(deck.strayCards.begin(), deck.strayCards.end(), "x$data"));
}

TEST(GamessDeckAtoms, FreeFormatAtomCardsAreReadAsGamessReadsThem) {
    struct Case {
        const char* name;
        std::string deck;
        std::vector<DeckAtom> atoms;
    };
    const std::string head = " $contrl runtyp=optimize $end\n $basis gbasis=sto ngauss=3 $end\n $data\nTitle\n";
    const Case cases[] = {
        {"two coordinates: z is 0",
         head + "C1\nH 1.0 -1.9757433351 -.6760577854\n $end\n",
         {{"H", 1, {-1.9757433351, -0.6760577854, 0}}}},
        {"no coordinates at all", head + "C1\nO 8\n $end\n", {{"O", 8, {0, 0, 0}}}},
        {"';' puts two atoms on a card",
         head + "C1\nH 1.0 0 0 0.7; H 1.0 0 0 -0.7\n $end\n",
         {{"H", 1, {0, 0, 0.7}}, {"H", 1, {0, 0, -0.7}}}},
        {"'!' ends the data", head + "C1\nH 1.0 0.5 ! 0.6 0.7\n $end\n", {{"H", 1, {0.5, 0, 0}}}},
        {"'>' continues the card",
         head + "C1\nH 1.0 > rest ignored\n  0.5 0.6 0.7\n $end\n",
         {{"H", 1, {0.5, 0.6, 0.7}}}},
        {"commas and an empty field", head + "C1\nH,1.0,0.5,,0.7\n $end\n", {{"H", 1, {0.5, 0, 0.7}}}},
        {"Fortran exponents", head + "C1\nhydrogen 1.0 5.0D-01 1E0 -2.5d0\n $end\n", {{"HYDROGEN", 1, {0.5, 1, -2.5}}}},
        {"BOHR units",
         " $contrl units=bohr $end\n $basis gbasis=sto $end\n $data\nT\nC1\nH 1.0 0 0 1.0\n $end\n",
         {{"H", 1, {0, 0, 0.52917724924}}}},
        {"the basis inside $DATA is skipped",
         " $contrl runtyp=energy $end\n $data\nWater\nCnv 2\n\n"
         "O 8.0\n  N31 6\n\nH 1.0 0.76 0.0 0.59\n  N31 6\n  D 1\n  1 0.8 1.0\n\n $end\n",
         {{"O", 8, {0, 0, 0}}, {"H", 1, {-0.76, 0, 0.59}}, {"H", 1, {0.76, 0, 0.59}}}},
        {"frame cards put the principal axis along x",
         head + "Cnv 2\n0 0 0 1 0 0\n0 1 0 parallel\nH 1.0 0.59 0.76 0\n $end\n",
         {{"H", 1, {0.59, -0.76, 0}}, {"H", 1, {0.59, 0.76, 0}}}},
        {"frame cards put the mirror in the xz plane",
         head + "Cs\n0 0 0 1 0 0\n0 0 1\nH 1.0 1.0 0.5 2.0\n $end\n",
         {{"H", 1, {1, -0.5, 2}}, {"H", 1, {1, 0.5, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GamessDeck deck = readGamessDeck(c.deck);
        ASSERT_EQ(c.atoms.size(), deck.atoms.size());
        for (std::size_t i = 0; i < c.atoms.size(); ++i) {
            EXPECT_EQ(c.atoms[i].name, deck.atoms[i].name);
            EXPECT_EQ(c.atoms[i].charge, deck.atoms[i].charge);
            for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(c.atoms[i].at[k], deck.atoms[i].at[k], 1e-12);
        }
    }
}

TEST(GamessDeckAtoms, TheInlineBasisStaysWithItsAtom) {
    const GamessDeck deck = readGamessDeck(
        " $data\nHF\nC1\nH 1.0 0 0 0\n  DH  0 1.0 1.0\n\nF 9.0 0 0 0.9\n  S 2\n    1 9994.79 0.002017\n"
        "    2 1506.03 0.015295\n\n $end\n");
    ASSERT_EQ(2u, deck.inlineBasis.size());
    EXPECT_EQ(std::vector<std::string>{"  DH  0 1.0 1.0"}, deck.inlineBasis[0]);
    EXPECT_EQ(3u, deck.inlineBasis[1].size());
    EXPECT_EQ(2u, deck.atoms.size());
}

TEST(GamessDeckAtoms, DecksGamessRefusesAreRefused) {
    const char* decks[] = {
        " $basis gbasis=sto $end\n $data\nT\nC2v\n\nH 1.0 0 0 0\n $end\n",   // GAMESS's name is Cnv 2
        " $basis gbasis=sto $end\n $data\nT\nC1\nH 1.0 zero 0 0\n $end\n",   // a word where a number belongs
        " $basis gbasis=sto $end\n $data\nT\nC1\nH 1.0 0 0 0\n",             // no $END
        " $basis gbasis=sto $end\n $data\nT\nC1\n\nH 1.0 0 0 0\n $end\n",    // a blank card after C1
        " $basis gbasis=sto $end\n $data\nT\nCnv\n\nH 1.0 0 0 0\n $end\n",   // no order of the axis
        " $basis gbasis=sto $end\n $data\nT\nC1\nH 1.0 0 ! 0 ! 0\n $end\n",  // an earlier '!' is a word
    };
    for (const char* deck : decks) {
        SCOPED_TRACE(deck);
        EXPECT_THROW(readGamessDeck(deck), DeckError);
    }
}

TEST(GamessDeckAtoms, ZmatricesArePlacedWithTheirSymbolsAndUnits) {
    // Water: O-H 0.96 A, H-O-H 104.5 degrees, whatever the form of the Z-matrix.
    struct Case {
        const char* name;
        std::string deck;
        double oh;
    };
    const Case cases[] = {
        {"GAMESS form, symbols",
         " $contrl coord=zmt $end\n $basis gbasis=sto $end\n $data\nW\nCnv 2\n\n"
         "O\nH 1 rOH\nH 1 rOH 2 aHOH\n\nrOH=0.96\naHOH 104.5\n $end\n",
         0.96},
        {"GAMESS form, labels and bohr",
         " $contrl coord=zmt units=bohr $end\n $basis gbasis=sto $end\n $data\nW\nC1\n"
         "O1\nH2 O1 1.8\nH3 O1 1.8 H2 104.5\n $end\n",
         1.8 * 0.52917724924},
        {"MOPAC form",
         " $contrl coord=zmtmpc $end\n $basis gbasis=sto $end\n $data\nW\nC1\n"
         "O 0 0 0 0 0 0 0 0 0\nH 0.96 1 0 0 0 0 1 0 0\nH 0.96 1 104.5 1 0 0 1 2 0\n $end\n",
         0.96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GamessDeck deck = readGamessDeck(c.deck);
        ASSERT_EQ(3u, deck.atoms.size());
        EXPECT_EQ(8, deck.atoms[0].charge);
        const auto d = [&](std::size_t i, std::size_t j) {
            return length({deck.atoms[i].at[0] - deck.atoms[j].at[0], deck.atoms[i].at[1] - deck.atoms[j].at[1],
                           deck.atoms[i].at[2] - deck.atoms[j].at[2]});
        };
        EXPECT_NEAR(c.oh, d(0, 1), 1e-9);
        EXPECT_NEAR(c.oh, d(0, 2), 1e-9);
        EXPECT_NEAR(2 * c.oh * std::sin(104.5 / 2 * std::numbers::pi / 180), d(1, 2), 1e-9);
    }
}

TEST(GamessDeckFragments, EfragPointsAndFmoAtomsAreReadInTheDecksUnits) {
    const GamessDeck deck = readGamessDeck(
        " $contrl units=bohr coord=fragonly $end\n"
        " $efrag\niscrelec=0  >\ncoord=cart polmethd=frgscf\nFRAGNAME=WATER\n"
        "O1 1.0 0 0\nH2 0 2.0 0\nH3 0 0 -3.0\nfragname=h2orhf\nO1 0 0 0\nH2 1 0 0\nH3 0 1 0\n $end\n"
        " $water\nEFP DATA\n COORDINATES (BOHR)\nO1 0 0 0 16.0 8.0\n STOP\n $end\n"
        " $fmoxyz\nO 8 0 0 1.0\nH.1 H 0 1.0 0\n $end\n");
    EXPECT_FALSE(deck.hasData);
    EXPECT_EQ(2u, deck.efragOptions.size());
    EXPECT_EQ("CART", deck.efragCoord);
    ASSERT_EQ(2u, deck.fragments.size());
    EXPECT_EQ("WATER", deck.fragments[0].fragname);
    EXPECT_EQ("H2ORHF", deck.fragments[1].fragname);
    ASSERT_EQ(3u, deck.fragments[0].points.size());
    EXPECT_EQ("H3", deck.fragments[0].points[2].name);
    EXPECT_DOUBLE_EQ(-3.0, deck.fragments[0].typed[2][2]);
    EXPECT_DOUBLE_EQ(-3.0 * 0.52917724924, deck.fragments[0].points[2].at[2]);
    ASSERT_EQ(2u, deck.fmoAtoms.size());
    EXPECT_EQ(1, deck.fmoAtoms[1].charge);  // the symbol H stands for the charge
    EXPECT_DOUBLE_EQ(0.52917724924, deck.fmoAtoms[1].at[1]);
    const testing_support::DeckGroup* water = findGroup(deck, "WATER");
    ASSERT_NE(nullptr, water);
    EXPECT_EQ(6u, water->cards.size());  // the potential is read card by card, to its $END card
}

TEST(GamessDeckSymmetry, ImagesMakeTheMoleculesOfKnownSymmetry) {
    struct Case {
        const char* molecule;
        const char* group;
        int naxis;
        std::vector<DeckAtom> unique;
        std::size_t atoms;
    };
    const Case cases[] = {
        {"water", "CNV", 2, {{"O", 8, {0, 0, 0}}, {"H", 1, {0.76, 0, 0.59}}}, 3},
        {"ammonia", "CNV", 3, {{"N", 7, {0, 0, 0.1}}, {"H", 1, {0.94, 0, -0.27}}}, 4},
        {"benzene", "DNH", 6, {{"C", 6, {1.39, 0, 0}}, {"H", 1, {2.47, 0, 0}}}, 12},
        {"staggered ethane, H in the yz plane", "DND", 3, {{"C", 6, {0, 0, 0.765}}, {"H", 1, {0, 1.02, 1.16}}}, 8},
        {"allene, H in the x=y planes",
         "DND",
         2,
         {{"C", 6, {0, 0, 0}}, {"C", 6, {0, 0, 1.31}}, {"H", 1, {0.66, 0.66, 1.87}}},
         7},
        {"methane, H along xyz", "TD", 0, {{"C", 6, {0, 0, 0}}, {"H", 1, {0.63, 0.63, 0.63}}}, 5},
        {"sulphur hexafluoride", "OH", 0, {{"S", 16, {0, 0, 0}}, {"F", 9, {0, 0, 1.56}}}, 7},
        {"trans-HOOH-like pair", "CI", 0, {{"O", 8, {0.7, 0.1, 0.2}}}, 2},
        {"trans-dichloroethylene", "CNH", 2, {{"C", 6, {0.66, 0.1, 0}}, {"CL", 17, {1.5, -1.4, 0}}}, 4},
        {"S4 four points", "S2N", 2, {{"H", 1, {1, 0, 0.5}}}, 4},
        {"D3 six points", "DN", 3, {{"H", 1, {1, 0.2, 0.5}}}, 6},
        {"Cs off the plane", "CS", 0, {{"H", 1, {1, 2, 0.5}}, {"O", 8, {1, 2, 0}}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.molecule);
        const std::vector<DeckAtom> atoms = testing_support::imagesUnder({c.group, c.naxis}, c.unique);
        EXPECT_EQ(c.atoms, atoms.size());
        // Every image keeps its distance from the centre of the group.
        for (const DeckAtom& atom : atoms) {
            const bool fromSome = std::any_of(c.unique.begin(), c.unique.end(), [&](const DeckAtom& u) {
                return u.charge == atom.charge && std::abs(length(u.at) - length(atom.at)) < 1e-12;
            });
            EXPECT_TRUE(fromSome) << atom.name;
        }
    }
}

TEST(GamessDeckSymmetry, ImagesComeInGamessOrderTheUniqueAtomLast) {
    // As GAMESS lists the S4 images: C2 (180 degrees), then S4 and S4^3.
    const std::vector<DeckAtom> atoms = testing_support::imagesUnder({"S2N", 2}, {{"H", 1, {1, 0, 0.5}}});
    const std::vector<DeckAtom> want = {
        {"H", 1, {-1, 0, 0.5}}, {"H", 1, {0, 1, -0.5}}, {"H", 1, {0, -1, -0.5}}, {"H", 1, {1, 0, 0.5}}};
    EXPECT_LT(testing_support::largestDistanceInOrder(want, atoms), 1e-12);
    // A frame card: the principal axis along x instead of z.
    testing_support::SymmetryFrame alongX;
    alongX.u = {0, 1, 0};
    alongX.v = {0, 0, 1};
    alongX.w = {1, 0, 0};
    const std::vector<DeckAtom> turned = testing_support::imagesUnder({"CNV", 2}, {{"H", 1, {0.59, 0.76, 0}}}, alongX);
    EXPECT_LT(testing_support::largestDistanceInOrder({{"H", 1, {0.59, -0.76, 0}}, {"H", 1, {0.59, 0.76, 0}}}, turned),
              1e-12);
}

TEST(GamessDeckCompare, AtomListsAreComparedInOrderOrAsSets) {
    const std::vector<DeckAtom> a = {{"O", 8, {0, 0, 0}}, {"H", 1, {1, 0, 0}}, {"H", 1, {-1, 0, 0}}};
    const std::vector<DeckAtom> swapped = {{"O", 8, {0, 0, 0}}, {"H", 1, {-1, 0, 0}}, {"H", 1, {1, 0, 0.001}}};
    EXPECT_NEAR(2.0, testing_support::largestDistanceInOrder(a, swapped), 1e-6);
    EXPECT_NEAR(0.001, testing_support::largestDistanceAsSets(a, swapped), 1e-12);
    const std::vector<DeckAtom> otherElement = {{"O", 8, {0, 0, 0}}, {"F", 9, {1, 0, 0}}, {"H", 1, {-1, 0, 0}}};
    EXPECT_TRUE(std::isinf(testing_support::largestDistanceInOrder(a, otherElement)));
    EXPECT_GT(testing_support::largestDistanceAsSets(a, otherElement), 1.9);
    EXPECT_TRUE(std::isinf(testing_support::largestDistanceAsSets(a, {a[0]})));
}

TEST(GamessDeckCompare, FragmentsAreComparedPointByName) {
    using testing_support::Fragment;
    const std::vector<Fragment> deck = {{"WATER", {{"O1", 0, {0, 0, 0}}, {"H2", 0, {1, 0, 0}}}, {}}};
    const std::vector<Fragment> step = {
        {"WATER", {{"H2", 0, {1, 0, 0.002}}, {"BO21", 0, {5, 5, 5}}, {"O1", 0, {0, 0, 0.001}}}, {}}};
    EXPECT_NEAR(0.002, testing_support::largestFragmentDistance(deck, step), 1e-12);  // BO21 is not the deck's
    const std::vector<Fragment> otherName = {{"H2ORHF", step[0].points, {}}};
    EXPECT_TRUE(std::isinf(testing_support::largestFragmentDistance(deck, otherName)));
    const std::vector<Fragment> unprinted = {{"WATER", {{"O1", 0, {0, 0, 0}}}, {}}};
    EXPECT_TRUE(std::isinf(testing_support::largestFragmentDistance(deck, unprinted)));
    EXPECT_TRUE(std::isinf(testing_support::largestFragmentDistance(deck, {step[0], step[0]})));
}

TEST(GamessDeckLog, TheKeptStepIsTheOneAfterTheBannerOrTheLastComplete) {
    const std::string step0 =
        " BEGINNING GEOMETRY SEARCH POINT NSERCH=   0 ...\n\n"
        " COORDINATES OF ALL ATOMS ARE (ANGS)\n   ATOM   CHARGE       X              Y              Z\n"
        " ------------------------------------------------------------\n"
        " O           8.0   0.0000000000   0.0000000000   0.1000000000\n"
        " COORDINATES OF FRAGMENT MULTIPOLE CENTERS (ANGS)\n MULTIPOLE NAME        X              Y              Z\n"
        " ------------------------------------------------------------\n"
        " FRAGNAME=WATER \n O1               -1.4761152771   0.0000000000  -2.6564293620\n\n";
    const std::string head = "     THE POINT GROUP IS CNV, NAXIS= 2, ORDER= 4\n";
    const std::string cut =
        "1NSERCH=   1\n\n COORDINATES OF ALL ATOMS ARE (ANGS)\n   ATOM   CHARGE  X Y Z\n"
        " ------\n O           8.0   0.0000000000   0.0000000000   0.2000000000";
    {
        SCOPED_TRACE("whole log whose last step is cut");
        const testing_support::LogStep kept =
            testing_support::readLogStep(head + step0 + cut, testing_support::WhichStep::kept);
        ASSERT_EQ(1u, kept.allAtoms.size());
        EXPECT_DOUBLE_EQ(0.1, kept.allAtoms[0].at[2]);
        ASSERT_EQ(1u, kept.fragments.size());
        EXPECT_EQ("WATER", kept.fragments[0].fragname);
        EXPECT_EQ("O1", kept.fragments[0].points[0].name);
        EXPECT_EQ("CNV", kept.pointGroup.name);
        EXPECT_EQ(4, testing_support::orderOf(kept.pointGroup));
        const auto steps = testing_support::readLogSteps(head + step0 + cut);
        ASSERT_EQ(2u, steps.size());
        EXPECT_FALSE(steps[1].allAtomsComplete);
    }
    {
        SCOPED_TRACE("trimmed log");
        const std::string trimmed = head +
                                    "\n**************************** FINAL STEP ****************************\n\n" + cut +
                                    "\n STEP CPU TIME =     0.02\n";
        const testing_support::LogStep kept = testing_support::readLogStep(trimmed, testing_support::WhichStep::kept);
        ASSERT_EQ(1u, kept.allAtoms.size());  // the log's own line after the atoms is no atom
        EXPECT_DOUBLE_EQ(0.2, kept.allAtoms[0].at[2]);
    }
    EXPECT_THROW(testing_support::readLogStep(head, testing_support::WhichStep::kept), DeckError);
}

TEST(GamessDeckLog, TheRunsGroupIsTheOneGamessSetTheRunUpIn) {
    struct Case {
        std::vector<std::string> lines;
        const char* name;
        int naxis;
    };
    const Case cases[] = {
        {{" THE POINT GROUP OF THE MOLECULE IS DNH     ", " THE ORDER OF THE PRINCIPAL AXIS IS     4"}, "DNH", 4},
        {{" THE POINT GROUP OF THE MOLECULE IS CS      ", " THE ORDER OF THE PRINCIPAL AXIS IS     0",
          "     THE POINT GROUP IS C1 , NAXIS= 1, ORDER= 1"},
         "C1",
         0},  // a PCM run: GAMESS ran it in C1
        {{"     THE POINT GROUP IS CNV, NAXIS= 3, ORDER= 6"}, "CNV", 3},
        {{}, "C1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointGroup group = testing_support::logPointGroup(c.lines, c.lines.size());
        EXPECT_EQ(c.name, group.name);
        EXPECT_EQ(c.naxis, group.naxis);
    }
}

/// Every log of the corpus, anywhere under it.
std::vector<std::filesystem::path> corpusLogs() {
    std::vector<std::filesystem::path> logs;
    if (!std::filesystem::exists(corpus)) return logs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() == ".log") logs.push_back(entry.path());
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

// GAMESS prints each step's symmetry-unique atoms and then every atom it
// generated from them: the generator here must make the same atoms, in the
// same order, from the unique ones under the group the log names.
TEST(GamessDeckCorpus, ImagesOfEachStepsUniqueAtomsAreTheStepsAtoms) {
    const std::vector<std::filesystem::path> logs = corpusLogs();
    if (logs.empty()) GTEST_SKIP() << "corpus not available: " << corpus;
    for (const std::filesystem::path& log : logs) {
        SCOPED_TRACE(log.filename().string());
        const std::vector<testing_support::LogStep> steps = testing_support::readLogSteps(readText(log));
        std::size_t checked = 0;
        for (const testing_support::LogStep& step : steps) {
            if (testing_support::isC1(step.pointGroup) || step.uniqueAtoms.empty() || !step.allAtomsComplete) continue;
            SCOPED_TRACE("step at line " + std::to_string(step.headerLine + 1));
            const auto images = testing_support::imagesUnder(step.pointGroup, step.uniqueAtoms);
            EXPECT_LE(testing_support::largestDistanceInOrder(images, step.allAtoms), 1e-4)
                << images.size() << " images, " << step.allAtoms.size() << " atoms";
            ++checked;
        }
        if (!steps.empty() && !testing_support::isC1(steps.front().pointGroup)) {
            EXPECT_GT(checked, 0u) << "a run with symmetry whose steps print no unique atoms";
        }
    }
}

/// Every input of the corpus that has its log beside it.
std::vector<std::filesystem::path> corpusInputs() {
    std::vector<std::filesystem::path> inputs;
    if (!std::filesystem::exists(corpus)) return inputs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        std::filesystem::path log = entry.path();
        if (entry.path().extension() == ".inp" && std::filesystem::exists(log.replace_extension(".log"))) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// Each corpus input, read here, is the molecule that GAMESS made of it:
// the atoms of the table it prints before the first step (or, under FMO,
// of the first step) and the fragments of the first step.
TEST(GamessDeckCorpus, EachInputIsTheMoleculeItsLogStartsFrom) {
    const std::vector<std::filesystem::path> inputs = corpusInputs();
    if (inputs.empty()) GTEST_SKIP() << "corpus not available: " << corpus;
    for (const std::filesystem::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        GamessDeck deck;
        ASSERT_NO_THROW(deck = readGamessDeck(readText(input)));
        std::filesystem::path logPath = input;
        const std::string log = readText(logPath.replace_extension(".log"));
        const std::vector<testing_support::LogStep> steps = testing_support::readLogSteps(log);
        std::vector<DeckAtom> logAtoms = testing_support::readLogInputAtoms(log);
        if (logAtoms.empty() && !steps.empty()) logAtoms = steps.front().allAtoms;
        const std::vector<DeckAtom>& atoms = deck.fmo ? deck.fmoAtoms : deck.atoms;
        ASSERT_EQ(logAtoms.size(), atoms.size());
        if (deck.coord == "UNIQUE") {
            // Read in GAMESS's own frame: every atom where GAMESS put it.
            EXPECT_LE(testing_support::largestDistanceInOrder(atoms, logAtoms), 1e-6);
        } else {
            // Turned to the principal axes by GAMESS, in the order given.
            EXPECT_LE(testing_support::largestDistanceDifference(testing_support::positionsOf(atoms),
                                                                 testing_support::positionsOf(logAtoms)),
                      1e-6);
        }
        if (deck.basisInData) {
            // Each atom's basis skipped to its blank card, no atom taken for a basis card.
            for (const std::vector<std::string>& basis : deck.inlineBasis) EXPECT_FALSE(basis.empty());
        }
        if (!deck.hasEfrag) continue;
        ASSERT_FALSE(steps.empty());
        const std::vector<testing_support::Fragment>& printed = steps.front().fragments;
        ASSERT_EQ(deck.fragments.size(), printed.size());
        for (std::size_t f = 0; f < printed.size(); ++f) {
            SCOPED_TRACE("fragment " + std::to_string(f + 1));
            EXPECT_EQ(deck.fragments[f].fragname, printed[f].fragname);
            ASSERT_GE(deck.fragments[f].points.size(), 3u);
            std::vector<testing_support::Position> given, placed;
            for (const DeckAtom& point : deck.fragments[f].points) {
                const auto same = std::find_if(printed[f].points.begin(), printed[f].points.end(),
                                               [&](const DeckAtom& p) { return p.name == point.name; });
                ASSERT_NE(same, printed[f].points.end()) << point.name;
                given.push_back(point.at);
                placed.push_back(same->at);
            }
            // GAMESS lays its rigid fragment on the three points given: the
            // first where it is, the second on the line to it, the third in
            // their plane.
            EXPECT_LE(distance(given[0], placed[0]), 1e-6);
            EXPECT_LE(distance(direction(given[0], given[1]), direction(placed[0], placed[1])), 1e-6);
            EXPECT_LE(distance(normal(given), normal(placed)), 1e-6);
        }
    }
}

}  // namespace
