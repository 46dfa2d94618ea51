#include "converter/deck_writers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "converter/test_run.h"

namespace converter {
namespace {

using testing::TestRun;

AtomRecord atomAt(std::string_view symbol, double x, double y, double z) {
    AtomRecord atom;
    std::memcpy(atom.symbolField, symbol.data(), symbol.size());
    atom.symbolLength = static_cast<std::uint8_t>(symbol.size());
    atom.x = x;
    atom.y = y;
    atom.z = z;
    return atom;
}

ConverterSettings styles(bool ampac, bool gamess) {
    ConverterSettings settings;
    settings.ampacStyle = ampac;
    settings.gamessStyle = gamess;
    return settings;
}

/// The deck written for `atoms` from head to closing line.
std::string writeDeck(const ConverterSettings& settings, std::initializer_list<AtomRecord> atoms) {
    TestRun test("", settings);
    const testing::Outcome outcome = test.finish([&](ConverterRun& run) {
        writeDeckHeaders(run);
        for (const AtomRecord& atom : atoms) writeAtomLines(run, atom);
        finishDeck(run);
    });
    EXPECT_EQ(StopCode::Ok, outcome.stop);
    return outcome.deck;
}

/// The atom lines alone, without the head and closing lines.
std::string atomLine(bool ampac, const AtomRecord& atom) {
    ConverterSettings settings = styles(ampac, !ampac);
    settings.ampacKeywordLine = "K";
    settings.gamessHeaderCount = 0;
    const std::string deck = writeDeck(settings, {atom});
    const std::string_view headText = ampac ? "K\r\n\r\n\r\n" : " $DATA\r\n\r\nC1\r\n";
    const std::string_view endText = ampac ? "" : " $END\r\n";
    return deck.substr(headText.size(), deck.size() - headText.size() - endText.size());
}

TEST(DeckWriters, AtomLinesAreColumnExact) {
    struct Case {
        AtomRecord atom;
        std::string_view ampac, gamess;
    };
    const Case cases[] = {
        {atomAt(" C ", 0.5, -1.25, 0), " C          0.5000000 1     -1.2500000 1      0.0000000 1   \r\n",
         " C      6.0        0.5000000  -1.2500000   0.0000000\r\n"},
        // A y of 12 characters touches the x before it.
        {atomAt(" Cl", 1.75, -102.5, 12), " Cl         1.7500000 1   -102.5000000 1     12.0000000 1   \r\n",
         " Cl    17.0        1.7500000-102.5000000  12.0000000\r\n"},
        // Unknown symbols carry 0; the AMPAC line does not care.
        {atomAt(" Xx", -0.00000001, 0.00390625, -0.00390625),
         " Xx        -0.0000000 1      0.0039063 1     -0.0039063 1   \r\n",
         " Xx     0.0       -0.0000000   0.0039063  -0.0039063\r\n"},
        // Too wide for 12 columns: written whole, the line grows.
        {atomAt(" Xe", -1000, 12345.678901234, 9999.9999999),
         " Xe      -1000.0000000 1   12345.6789010 1   9999.9999999 1   \r\n",
         " Xe    54.0     -1000.000000012345.67890109999.9999999\r\n"},
        {atomAt(" C", 1, 2, 3), " C         1.0000000 1      2.0000000 1      3.0000000 1   \r\n",
         " C     0.0        1.0000000   2.0000000   3.0000000\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gamess);
        EXPECT_EQ(c.ampac, atomLine(true, c.atom));
        EXPECT_EQ(c.gamess, atomLine(false, c.atom));
    }
}

TEST(DeckWriters, DefaultHeadLinesAreWrittenWithTheirBlanks) {
    const std::string defaultLine = "Nothing                                             \r\n";
    EXPECT_EQ(defaultLine + "\r\n\r\n", writeDeck(styles(true, false), {}));
    EXPECT_EQ(defaultLine + " $DATA\r\n\r\nC1\r\n $END\r\n", writeDeck(styles(false, true), {}));
}

TEST(DeckWriters, ConfiguredGamessDeckOfOneCarbon) {
    ConverterSettings settings = styles(false, true);
    settings.gamessHeaderLines = {" $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE EXETYP=EXE COORD=CART $END",
                                  " $STATPT NSTEP=500 NPRT=-2 $END", " $BASIS  GBASIS=PM3 $END"};
    settings.gamessHeaderCount = 3;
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
    EXPECT_EQ("", writeDeck(styles(false, false), {atomAt(" C ", 0.5, -1.25, 0)}));
}

}  // namespace
}  // namespace converter
