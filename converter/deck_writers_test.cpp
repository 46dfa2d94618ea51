#include "converter/deck_writers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "converter/test_run.h"

namespace converter {
namespace {

using testing::TestRun;

// The symbol goes in as given, blanks included, because the writers print it unpadded: " C " and "
// C" give lines of different length. It must fit in symbolField, as the copy is bounded by the
// symbol's own size alone.
AtomRecord atomAt(std::string_view symbol, double x, double y, double z) {
    AtomRecord atom;
    std::memcpy(atom.symbolField, symbol.data(), symbol.size());
    atom.symbolLength = static_cast<std::uint8_t>(symbol.size());
    atom.x = x;
    atom.y = y;
    atom.z = z;
    return atom;
}

using testing::withStyles;
// The first argument turns AMPAC on, the second GAMESS.
constexpr auto styles = withStyles;

/// The deck written for `atoms` from head to closing line, by every style in
/// force in turn, as the conversion writes it.
std::string writeDeck(const ConverterSettings& settings, std::initializer_list<AtomRecord> atoms) {
    TestRun test("", settings);
    const testing::Outcome outcome = test.finish([&](ConverterRun& run) {
        const DeckStyles& inForce = run.settings.styles;
        // A charge of 0 leaves the configured lines untouched, trailing blanks included.
        for (const DeckStyle* style : inForce) style->writeHead(run.deck, run.settings, 0);
        for (const AtomRecord& atom : atoms) {
            // The style loop sits inside the atom loop, so with both styles each atom's two lines
            // stand together.
            for (const DeckStyle* style : inForce) style->writeAtom(run.deck, atom);
        }
        for (const DeckStyle* style : inForce) style->writeEnd(run.deck);
    });
    // EXPECT and not ASSERT, since gtest's ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_FALSE(outcome.failure.has_value());
    return outcome.deck;
}

/// The atom lines alone, without the head and closing lines.
std::string atomLine(bool ampac, const AtomRecord& atom) {
    ConverterSettings settings = styles(ampac, !ampac);
    settings.ampacKeywordLine.assign(1, 'K');  // (= "K" trips a false -Wrestrict of GCC 12)
    settings.gamessHeaderLines.clear();
    const std::string deck = writeDeck(settings, {atom});
    const std::string_view headText = ampac ? "K\r\n\r\n\r\n" : " $DATA\r\n\r\nC1\r\n";
    const std::string_view endText = ampac ? "" : " $END\r\n";
    return deck.substr(headText.size(), deck.size() - headText.size() - endText.size());
}

TEST(DeckWriters, AtomLinesAreColumnExactWhereTheValuesFit) {
    struct Case {
        AtomRecord atom;
        std::string_view ampac, gamess;
    };
    // The small values pin down the rounding: 0.00390625 lies exactly halfway at 7 decimals and
    // goes away from zero to 0.0039063, and -0.00000001 rounds to zero but keeps its sign. " C"
    // without its closing blank is not found as carbon, hence the charge 0.0.
    const Case cases[] = {
        {atomAt(" C ", 0.5, -1.25, 0), " C          0.5000000 1     -1.2500000 1      0.0000000 1   \r\n",
         " C      6.0        0.5000000  -1.2500000   0.0000000\r\n"},
        {atomAt(" C ", 99.9999999, -99.9999999, 100), " C         99.9999999 1    -99.9999999 1    100.0000000 1   \r\n",
         " C      6.0       99.9999999 -99.9999999 100.0000000\r\n"},
        // 12 characters fill the field; after a blank they touch nothing.
        {atomAt(" C ", -100, 999.9999999, -99.9999999), " C       -100.0000000 1    999.9999999 1    -99.9999999 1   \r\n",
         " C      6.0     -100.0000000 999.9999999 -99.9999999\r\n"},
        // Unknown symbols carry 0; the AMPAC line does not care.
        {atomAt(" Xx", -0.00000001, 0.00390625, -0.00390625),
         " Xx        -0.0000000 1      0.0039063 1     -0.0039063 1   \r\n",
         " Xx     0.0       -0.0000000   0.0039063  -0.0039063\r\n"},
        {atomAt(" C", 1, 2, 3), " C         1.0000000 1      2.0000000 1      3.0000000 1   \r\n",
         " C     0.0        1.0000000   2.0000000   3.0000000\r\n"},
    };
    for (const Case& c : cases) {
        // Both styles run for each case, so the expected GAMESS line serves to tell which case
        // failed.
        SCOPED_TRACE(c.gamess);
        EXPECT_EQ(c.ampac, atomLine(true, c.atom));
        EXPECT_EQ(c.gamess, atomLine(false, c.atom));
    }
}

TEST(DeckWriters, ANumberNeverTouchesTheOneBeforeIt) {
    // A y or z that would begin right after the number before it gets a blank
    // in front, in the buffer's quick way (up to 10^4) and in the general way.
    struct Case {
        AtomRecord atom;
        std::string_view ampac, gamess;
    };
    const Case cases[] = {
        {atomAt(" Cl", 1.75, -102.5, 12), " Cl         1.7500000 1   -102.5000000 1     12.0000000 1   \r\n",
         " Cl    17.0        1.7500000 -102.5000000  12.0000000\r\n"},
        {atomAt(" C ", -100, -999.9999999, -100), " C       -100.0000000 1   -999.9999999 1   -100.0000000 1   \r\n",
         " C      6.0     -100.0000000 -999.9999999 -100.0000000\r\n"},
        {atomAt(" C ", -100, 999.9999999, 1000), " C       -100.0000000 1    999.9999999 1   1000.0000000 1   \r\n",
         " C      6.0     -100.0000000 999.9999999 1000.0000000\r\n"},
        {atomAt(" C ", 1000, -1000, 123456.75), " C       1000.0000000 1   -1000.0000000 1   123456.7500000 1   \r\n",
         " C      6.0     1000.0000000 -1000.0000000 123456.7500000\r\n"},
        {atomAt(" C ", -123456.75, 123456.75, -1000),
         " C       -123456.7500000 1   123456.7500000 1   -1000.0000000 1   \r\n",
         " C      6.0     -123456.7500000 123456.7500000 -1000.0000000\r\n"},
        {atomAt(" Xe", -1000, 12345.678901234, 9999.9999999),
         " Xe      -1000.0000000 1   12345.6789010 1   9999.9999999 1   \r\n",
         " Xe    54.0     -1000.0000000 12345.6789010 9999.9999999\r\n"},
        // A nuclear charge of three digits is written whole after its blanks.
        {atomAt(" Og", 1, 2, 3), " Og         1.0000000 1      2.0000000 1      3.0000000 1   \r\n",
         " Og    118.0        1.0000000   2.0000000   3.0000000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gamess);
        EXPECT_EQ(c.ampac, atomLine(true, c.atom));
        EXPECT_EQ(c.gamess, atomLine(false, c.atom));
    }
}

TEST(DeckWriters, DefaultHeadLinesAreWrittenWithTheirBlanks) {
    // Both styles start out with this same text, and GAMESS with just one such line.
    const std::string defaultLine = "Nothing                                             \r\n";
    EXPECT_EQ(defaultLine + "\r\n\r\n", writeDeck(styles(true, false), {}));
    EXPECT_EQ(defaultLine + " $DATA\r\n\r\nC1\r\n $END\r\n", writeDeck(styles(false, true), {}));
}

TEST(DeckWriters, ConfiguredGamessDeckOfOneCarbon) {
    ConverterSettings settings = styles(false, true);
    settings.gamessHeaderLines = {" $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE EXETYP=EXE COORD=CART $END",
                                  " $STATPT NSTEP=500 NPRT=-2 $END", " $BASIS  GBASIS=PM3 $END"};
    EXPECT_EQ(
        " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE EXETYP=EXE COORD=CART $END\r\n"
        " $STATPT NSTEP=500 NPRT=-2 $END\r\n"
        " $BASIS  GBASIS=PM3 $END\r\n"
        " $DATA\r\n"
        "\r\n"
        "C1\r\n"
        " C      6.0        0.5000000  -1.2500000   0.0000000\r\n"
        " $END\r\n",
        writeDeck(settings, {atomAt(" C ", 0.5, -1.25, 0)}));
}

TEST(DeckWriters, BothStylesInterleaveAndNeitherWritesNothing) {
    ConverterSettings both = styles(true, true);
    both.ampacKeywordLine = "PM3 BONDS XYZ";
    // Replacing the first slot is enough, as the default count covers one line.
    both.gamessHeaderLines[0] = " $BASIS  GBASIS=PM3 $END";
    EXPECT_EQ(
        "PM3 BONDS XYZ\r\n\r\n\r\n"
        " $BASIS  GBASIS=PM3 $END\r\n $DATA\r\n\r\nC1\r\n"
        " C          0.5000000 1     -1.2500000 1      0.0000000 1   \r\n"
        " C      6.0        0.5000000  -1.2500000   0.0000000\r\n"
        " H          1.0000000 1      0.0000000 1      0.0000000 1   \r\n"
        " H      1.0        1.0000000   0.0000000   0.0000000\r\n"
        " $END\r\n",
        writeDeck(both, {atomAt(" C ", 0.5, -1.25, 0), atomAt(" H ", 1, 0, 0)}));
    // With no style in force every loop over the styles is empty, so even an atom leaves the deck
    // without a byte.
    EXPECT_EQ("", writeDeck(styles(false, false), {atomAt(" C ", 0.5, -1.25, 0)}));
}

}  // namespace
}  // namespace converter
