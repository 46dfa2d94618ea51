#include "converter/hin_reader.h"

#include <gtest/gtest.h>

#include "converter/conversion.h"
#include "converter/test_run.h"

namespace converter {
namespace {

using testing::Outcome;
using testing::TestRun;

/// GAMESS style with no head lines, so that a deck is " $DATA", "", "C1",
/// the atom lines and " $END".
ConverterSettings bareGamess() {
    ConverterSettings settings = testing::withStyles(false, true);
    settings.gamessHeaderLines.clear();
    return settings;
}

// Each call builds its own TestRun, so no reader state or deck text passes from one case to the
// next. The default settings are made anew per call and live until that call is done, long enough
// for the reference.
Outcome convert(std::string_view hin, const ConverterSettings& settings = bareGamess()) {
    TestRun test(hin, settings);
    return test.finish([](ConverterRun& run) { return convertMolecules(run); });
}

constexpr std::string_view head = " $DATA\r\n\r\nC1\r\n";
// The 6.0 follows from the symbol, not from the charge in the atom line: the cases give charges
// such as 0, -0.5 and 0.0782 and expect this same line. Coordinates 0.5 -1.25 0 come out with
// seven decimals.
constexpr std::string_view carbon = " C      6.0        0.5000000  -1.2500000   0.0000000\r\n";
constexpr std::string_view oxygen = " O      8.0        0.5903809  -0.4102751  -0.8605154\r\n";
constexpr std::string_view end = " $END\r\n";

std::string deck(std::initializer_list<std::string_view> parts) {
    std::string bytes;
    for (std::string_view part : parts) bytes += part;
    return bytes;
}

// The name and the HIN text are views, so their characters must outlive the case. Literals do, and
// a string joined inside a braced list lasts until the expectOutcomes call around it ends; a Case
// kept longer than that could dangle. The deck is owned because deck() returns a new string.
struct Case {
    std::string_view name;
    std::string_view hin;
    StopCode stop;
    std::string deck;
};

void expectOutcomes(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // The checks below are EXPECTs, so a failing case does not stop the later ones; the trace
        // tells which case a message belongs to.
        SCOPED_TRACE(c.name);
        const Outcome outcome = convert(c.hin);
        EXPECT_FALSE(outcome.failure.has_value());
        EXPECT_EQ(c.stop, outcome.stop);
        EXPECT_EQ(c.deck, outcome.deck);
    }
}

// The first search compares exactly five characters, so "mol 12" matches while "MOL 1" and " mol
// 1" do not. A match also needs something after its line: when "mol 1" ends the file, or a Ctrl-Z
// follows, the result is NoMolecule and not even the head is written. In the last case the empty
// line closes the list, and "atom 2" is then skipped as a line outside any molecule.
TEST(HinReader, FindsTheFirstMoleculeOrEndsSilently) {
    expectOutcomes({
        {"no molecule", "forcefield mm+\r\nsys 0\r\n", StopCode::NoMolecule, ""},
        {"mol 1 as the last line", "sys 0\r\nmol 1\r\n", StopCode::NoMolecule, ""},
        {"mol 1 without line end", "sys 0\r\nmol 1", StopCode::NoMolecule, ""},
        {"mol 1 before a Ctrl-Z",
         "mol 1\r\n\x1A"
         "atom 1 - C ** - 0 0.5 -1.25 0\r\n",
         StopCode::NoMolecule, ""},
        {"capitals do not count", "MOL 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\n\r\n", StopCode::NoMolecule, ""},
        {"a leading blank does not count", " mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\n\r\n", StopCode::NoMolecule, ""},
        {"mol 12 begins with mol 1", "mol 12\r\natom 1 - C ** - 0 0.5 -1.25 0\r\nendmol 12\r\n", StopCode::Ok,
         deck({head, carbon, end})},
        {"empty atom list", "mol 1\r\nendmol 1\r\n", StopCode::Ok, deck({head, end})},
        {"an empty line ends the list", "mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\n\r\natom 2 - O ** - 0 1 1 1\r\n",
         StopCode::Ok, deck({head, carbon, end})},
    });
}

// Later molecules are found by the four characters "mol ", so "molecule 3", " mol 3" and "MOL 3"
// are passed over and the atom 9 among them never reaches the deck. Inside an atom list a "mol "
// line leaves the list open, which is why "endmol" may be missing. An "endmol 1" without a line
// end still closes the list before the end of the file is tested, hence Ok and not DestroyedFile.
TEST(HinReader, ReadsEveryMoleculeIntoTheOneDeck) {
    expectOutcomes({
        {"two molecules", "mol 1 a\r\natom 1 - C ** - 0 0.5 -1.25 0\r\nendmol 1 a\r\nmol 2 b\r\n"
         "atom 1 O O OW - -0.834 0.5903809 -0.4102751 -0.8605154 2 2 s 3 s\r\nendmol 2 b\r\n",
         StopCode::Ok, deck({head, carbon, oxygen, end})},
        // HyperChem's records after a molecule, other lines between molecules
        // and an atom line outside any molecule are passed over.
        {"lines between molecules",
         "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\nendmol 1\naromaticring 6 1 2 3 4 5 6\n\nmolecule 3\n"
         "atom 9 - C ** - 0 9 9 9\n mol 3\nMOL 3\nmol 2\natom 1 - O ** - 0 0.5903809 -0.4102751 -0.8605154\n"
         "endmol 2\nview 40 0.1\n",
         StopCode::Ok, deck({head, carbon, oxygen, end})},
        {"the next molecule without endmol", "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\nmol 2\natom 1 - C ** - 0 0.5 -1.25 0\n"
         "vel 1 0 0 0\nmol 3\nendmol 3\n",
         StopCode::Ok, deck({head, carbon, carbon, end})},
        {"molecules without atoms among others",
         "mol 1\nendmol 1\nmol 2\natom 1 - C ** - 0 0.5 -1.25 0\nendmol 2\nmol 3\nendmol 3\n", StopCode::Ok,
         deck({head, carbon, end})},
        {"an empty line ends a later atom list",
         "mol 1\nendmol 1\nmol 2\natom 1 - C ** - 0 0.5 -1.25 0\n\natom 2 - O ** - 0 1 1 1\n", StopCode::Ok,
         deck({head, carbon, end})},
        {"the last line ends the last molecule", "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\nendmol 1", StopCode::Ok,
         deck({head, carbon, end})},
        {"a Ctrl-Z after the last molecule",
         "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\nendmol 1\n\x1A"
         "mol 2\natom 1 - C ** - 0 0.5 -1.25 0\nendmol 2\n",
         StopCode::Ok, deck({head, carbon, end})},
    });
}

// The end of the file is tested while the reader still counts itself inside a molecule, so even a
// complete last atom line leads to DestroyedFile. That atom was handed out one call earlier and
// stays in the deck; what is missing is the " $END" line. Passed-over records such as "vel" do not
// close the list either.
TEST(HinReader, AFileEndingInsideTheAtomListIsDestroyed) {
    expectOutcomes({
        {"last atom line with line end", "mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\n", StopCode::DestroyedFile,
         deck({head, carbon})},
        {"last atom line without line end", "mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0 1 2 s", StopCode::DestroyedFile,
         deck({head, carbon})},
        {"Ctrl-Z after the last atom line",
         "mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\n\x1A"
         "endmol 1\r\n",
         StopCode::DestroyedFile, deck({head, carbon})},
        {"velocity record as the last line", "mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\nvel 1 0 0 0\r\n",
         StopCode::DestroyedFile, deck({head, carbon})},
        // Cut off before the symbol's type and flags: the half atom is not written.
        {"cut off inside an atom line", "mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\natom 2 - O", StopCode::DestroyedFile,
         deck({head, carbon})},
        {"cut off by a Ctrl-Z inside an atom line", "mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\natom 2 \x1A - O ** -",
         StopCode::DestroyedFile, deck({head, carbon})},
        // In a later molecule the same: the deck keeps every atom read.
        {"last atom line of a later molecule",
         "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\nendmol 1\nmol 2\natom 1 - O ** - 0 0.5903809 -0.4102751 -0.8605154\n",
         StopCode::DestroyedFile, deck({head, carbon, oxygen})},
        {"a later molecule's line as the last line", "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\nendmol 1\nmol 2\n",
         StopCode::DestroyedFile, deck({head, carbon})},
        {"cut off inside a later molecule's atom line",
         "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\nendmol 1\nmol 2\nres 1 HOH 1 - -\natom 1 - O",
         StopCode::DestroyedFile, deck({head, carbon})},
    });
}

// Fields may run over a line end, but the symbol may not. With "-1.25" last on its line, z is the
// 0 of the next line and the "9 9" behind it is dropped. With " C" at the line end the symbol
// keeps two characters instead of three, so it yields 0.0 and the columns after it move one place
// left. "velocity" is compared as a whole word, differs from "vel" and so ends the list, leaving
// atom 2 unread.
TEST(HinReader, ReadsWhatHyperChemWritesAroundAndInsideAtomLines) {
    expectOutcomes({
        {"lone LF line ends", "mol 1\natom 1 - C ** - 0 0.5 -1.25 0 1 2 s\nendmol 1\n", StopCode::Ok,
         deck({head, carbon, end})},
        {"lone CR line ends", "mol 1\ratom 1 - C ** - 0 0.5 -1.25 0\rendmol 1\r", StopCode::Ok,
         deck({head, carbon, end})},
        {"named atom with velocity record",
         "mol 1 HOH\natom 1 O O OW - -0.834 0.5903809 -0.4102751 -0.8605154 2 2 s 3 s\n"
         "vel  1 4.69752 4.846863 2.588675\nendmol 1 HOH\n",
         StopCode::Ok, deck({head, oxygen, end})},
        {"flags other than -", "mol 1\r\natom 1 - C CA hs -0.5 0.5 -1.25 0\r\nendmol 1\r\n", StopCode::Ok,
         deck({head, carbon, end})},
        {"residues, masses, basis sets and formal charges",
         "mol 1\nres 1 ASP 1 - -\natom 1 N C N3 - 0.0782 0.5 -1.25 0 4 2 s\nmass 1 12.0\nbasisset 1 STO-3G\n"
         "formalcharge 1 0\nendres 1\nres 2 GLU 2 - -\natom 2 O O O - 0 0.5903809 -0.4102751 -0.8605154\nendres 2\n"
         "endmol 1\n",
         StopCode::Ok, deck({head, carbon, oxygen, end})},
        {"a record word only as a whole word",
         "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\nvelocity 1 0 0 0\n"
         "atom 2 - O ** - 0 1 1 1\n",
         StopCode::Ok, deck({head, carbon, end})},
        {"a record word needs column 1",
         "mol 1\natom 1 - C ** - 0 0.5 -1.25 0\n vel 1 0 0 0\n"
         "atom 2 - O ** - 0 1 1 1\n",
         StopCode::Ok, deck({head, carbon, end})},
        {"three numbers take the fourth from the next line", "mol 1\r\natom 1 - C ** - 0 0.5 -1.25\r\n0 9 9\r\n\r\n",
         StopCode::Ok, deck({head, carbon, end})},
        {"exponents, plus signs, minus zero",
         "mol 1\natom 1 - C ** - +0.413 5E-1 -125e-2 -0.0\natom 2 - C ** - 0 0.5 -1.25 -0\nendmol 1\n", StopCode::Ok,
         deck({head, carbon, carbon, end})},
        // The symbol field keeps whatever stands in front of the symbol.
        {"tabs separate fields", "mol 1\natom 1\t-\tC **\t-\t0\t0.5\t-1.25\t0\nendmol 1\n", StopCode::Ok,
         deck({head, "\tC      6.0        0.5000000  -1.2500000   0.0000000\r\n", end})},
        {"symbol cut short by the line end", "mol 1\r\natom 1 - C\r\n** - 0 0.5 -1.25 0\r\nendmol 1\r\n", StopCode::Ok,
         deck({head, " C     0.0        0.5000000  -1.2500000   0.0000000\r\n", end})},
        // The field after the atom name is taken as it stands: a padded
        // symbol ("H   **") still reads " H ".
        {"padded symbol", "mol 1\natom 1 - H   **  -  0.00000  7.30000   3.50000   0.00000 1 3 s \nendmol 1\n",
         StopCode::Ok, deck({head, " H      1.0        7.3000000   3.5000000   0.0000000\r\n", end})},
    });
}

TEST(HinReader, AtomLinesReadAtOnceOrFieldByFieldGiveTheSameDeck) {
    // A line that lies whole in the buffer is read at once; these lines
    // each fail one condition of that and are read field by field.
    const std::string longLine = "mol 1\natom 1 - C ** - 0 0.5 -1.25 0" + std::string(1100, ' ') + "4 2 s\nendmol 1\n";
    // "0.5" and 61 zeros make 64 characters, the longest number readNumber accepts. The fallback
    // of the quick reading wants fewer than 64, so this text and the one of 63 below stand on
    // either side of that limit.
    const std::string number64 = "0.5" + std::string(61, '0');
    const std::string number63 = "0.5" + std::string(60, '0');
    // Where the Ctrl-Z follows 0.5, the file ends there for the reader: y and z become 0, the atom
    // is still written, and the next call reports the destroyed file. Where the line ends right
    // after "-", the symbol is empty, so the deck line starts with the five blanks in front of
    // 0.0.
    expectOutcomes({
        {"a line longer than the quick reading takes", longLine, StopCode::Ok, deck({head, carbon, end})},
        {"a number of 63 characters", "mol 1\natom 1 - C ** - 0 " + number63 + " -1.25 0\nendmol 1\n", StopCode::Ok,
         deck({head, carbon, end})},
        {"a number of 64 characters", "mol 1\natom 1 - C ** - 0 " + number64 + " -1.25 0\nendmol 1\n", StopCode::Ok,
         deck({head, carbon, end})},
        {"the last atom line without a line end", "mol 1\natom 1 - C ** - 0 0.5 -1.25 0", StopCode::DestroyedFile,
         deck({head, carbon})},
        {"a Ctrl-Z inside the line",
         "mol 1\natom 1 - C ** - 0 0.5\x1A"
         " -1.25 0\nendmol 1\n",
         StopCode::DestroyedFile, deck({head, " C      6.0        0.5000000   0.0000000   0.0000000\r\n"})},
        {"form feed and vertical tab between fields", "mol 1\natom 1 -\fC **\v- 0 0.5 -1.25 0\nendmol 1\n",
         StopCode::Ok, deck({head, "\fC      6.0        0.5000000  -1.2500000   0.0000000\r\n", end})},
        {"symbol at the line end", "mol 1\natom 1 -\n** - 0 0.5 -1.25 0\nendmol 1\n", StopCode::Ok,
         deck({head, "     0.0        0.5000000  -1.2500000   0.0000000\r\n", end})},
    });
}

// In the second text the search for z crosses the line end and meets "endmol", which is no number.
// 1e999 is well formed but out of range, and ends in the same error code.
TEST(HinReader, ANumberThatIsNoNumberIsError106) {
    const std::string_view files[] = {
        "mol 1\r\natom 1 - C ** - 0 1,5 -1.25 0\r\n\r\n",        // decimal comma
        "mol 1\r\natom 1 - C ** - 0 0.5 -1.25\r\nendmol 1\r\n",  // fourth number taken from the next line
        "mol 1\r\natom 1 - C ** - x 0.5 -1.25 0\r\n\r\n",        // the unused charge is checked too
        "mol 1\r\natom 1 - C ** - 0 inf -1.25 0\r\n\r\n",
        "mol 1\r\natom 1 - C ** - 0 1e999 -1.25 0\r\n\r\n",  // beyond a double
    };
    for (std::string_view hin : files) {
        SCOPED_TRACE(hin);
        const Outcome outcome = convert(hin);
        // The failure is an optional, so a run that ends without any error does not match the code
        // and fails the check.
        EXPECT_EQ(common::IoCode::InvalidNumericFormat, outcome.failure);
        EXPECT_EQ(head, outcome.deck);  // what was written before the failure stays
    }
}

// Seventy digits would fit a double, being about 1.1e69. The error comes from the length alone: a
// run beyond 64 characters is cut and refused without being converted.
TEST(HinReader, AnOverlongNumberIsError106) {
    const std::string digits(70, '1');
    const Outcome outcome = convert("mol 1\r\natom 1 - C ** - 0 " + digits + " -1.25 0\r\n\r\n");
    EXPECT_EQ(common::IoCode::InvalidNumericFormat, outcome.failure);
}

TEST(HinReader, NumbersMissingAtTheEndOfTheFileReadAsZero) {
    // The end of the file before a number gives 0; the list then ends
    // inside its atom line, so the run is a destroyed file.
    const Outcome outcome = convert("mol 1\r\natom 1 - C ** - 0 0.5");
    // Only the fields before the numbers can make an atom line fail for want of text. Here they
    // are all present, so the atom is handed out and written, and the stop code comes from the
    // following call.
    EXPECT_EQ(StopCode::DestroyedFile, outcome.stop);
    EXPECT_EQ(deck({head, " C      6.0        0.5000000   0.0000000   0.0000000\r\n"}), outcome.deck);
}

// The same three endings appear with default settings: a closed list, a file that ends inside one,
// and a decimal comma. A change that skips reading when no deck is wanted would break this.
TEST(HinReader, WithNeitherStyleTheFileIsStillReadAndChecked) {
    ConverterSettings neither;
    EXPECT_EQ(StopCode::Ok, convert("mol 1\r\natom 1 - Q ** - 0 1 2 3\r\n\r\n", neither).stop);
    EXPECT_EQ(StopCode::DestroyedFile, convert("mol 1\r\natom 1 - C ** - 0 1 2 3\r\n", neither).stop);
    EXPECT_EQ(common::IoCode::InvalidNumericFormat,
              convert("mol 1\r\natom 1 - C ** - 0 1,5 2 3\r\n\r\n", neither).failure);
}

}  // namespace
}  // namespace converter
