// melvar's AMPAC decks run by MOPAC (Debian's mopac), the program that
// reads AMPAC's deck format today: every real HyperChem file of the corpus,
// converted with the keyword line "1SCF PM7" (one SCF, no optimisation, so
// that it takes seconds), must end "JOB ENDED NORMALLY" with MOPAC's echo of
// the input geometry holding the .hin file's atoms, in order, unless MOPAC
// itself cannot run the molecule (the table says why and with what message).
// An ion must run with its charge, and its GAMESS deck must carry it too.

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::TempDir;

/// melvar writes 7 decimals, rounded, and MOPAC echoes what it read with 8.
constexpr double echoPrecision = 0.5e-7 + 0.5e-8;

/// The GAMESS head of the same hin.cfg, for the GAMESS deck of the ion.
constexpr std::string_view gamessCards = " $CONTRL SCFTYP=RHF RUNTYP=ENERGY $END\r\n $BASIS GBASIS=PM3 $END\r\n";

using testing_support::findOnPath;

const std::optional<std::string>& mopac() {
    static const std::optional<std::string> found = findOnPath("mopac");
    return found;
}

/// Continuous integration installs mopac (tools/install-deps.sh): there
/// its absence is a failure, not a reason to skip.
bool inContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false";
}

#define SKIP_WITHOUT_MOPAC()                                                                                   \
    if (!mopac()) {                                                                                            \
        if (inContinuousIntegration()) FAIL() << "mopac is not installed; tools/install-deps.sh installs it";  \
        GTEST_SKIP() << "mopac (Debian package mopac) is not installed: the MOPAC tests need it";               \
    }

struct Atom {
    std::string symbol;
    double x = 0, y = 0, z = 0;
};

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

/// The atoms of every molecule of a HIN file, read independently of melvar:
/// "atom n name symbol type flags charge x y z ..." lines after a "mol" line,
/// up to the first line that is no atom line nor a residue or velocity record.
std::vector<Atom> hinAtoms(const std::string& bytes) {
    std::vector<Atom> atoms;
    bool inMolecule = false;
    for (const std::string& line : linesOf(bytes)) {
        const std::vector<std::string> words = wordsOf(line);
        if (line.rfind("mol ", 0) == 0) {
            inMolecule = true;
        } else if (inMolecule && !words.empty() && words[0] == "atom") {
            atoms.push_back({words[3], std::stod(words[7]), std::stod(words[8]), std::stod(words[9])});
        } else if (words.empty() || (words[0] != "vel" && words[0] != "res" && words[0] != "endres")) {
            inMolecule = false;
        }
    }
    return atoms;
}

/// MOPAC's echo of the input geometry, the first block under its heading:
///   ATOM   CHEMICAL          X               Y               Z
///  NUMBER   SYMBOL      (ANGSTROMS)     (ANGSTROMS)     (ANGSTROMS)
///
///      1       O          0.00000000  *   0.00000000  *  -0.06500000  *
std::vector<Atom> echoedAtoms(const std::string& output) {
    const std::vector<std::string> lines = linesOf(output);
    auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& text) {
        return text.find("NUMBER   SYMBOL      (ANGSTROMS)") != std::string::npos;
    });
    std::vector<Atom> atoms;
    if (line == lines.end()) return atoms;
    for (line += 2; line != lines.end() && !line->empty(); ++line) {
        std::istringstream fields(*line);
        int number = 0;
        Atom atom;
        std::string mark;
        if (!(fields >> number >> atom.symbol >> atom.x >> mark >> atom.y >> mark >> atom.z)) break;
        atoms.push_back(atom);
    }
    return atoms;
}

bool sameSymbol(std::string a, std::string b) {
    const auto lower = [](std::string& text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    lower(a);
    lower(b);
    return a == b;
}

void expectSameAtoms(const std::vector<Atom>& hin, const std::vector<Atom>& echo) {
    ASSERT_FALSE(hin.empty());
    ASSERT_EQ(hin.size(), echo.size()) << "atoms echoed";
    for (std::size_t i = 0; i < hin.size(); ++i) {
        SCOPED_TRACE("atom " + std::to_string(i + 1));
        EXPECT_TRUE(sameSymbol(hin[i].symbol, echo[i].symbol)) << hin[i].symbol << " echoed as " << echo[i].symbol;
        EXPECT_NEAR(hin[i].x, echo[i].x, echoPrecision);
        EXPECT_NEAR(hin[i].y, echo[i].y, echoPrecision);
        EXPECT_NEAR(hin[i].z, echo[i].z, echoPrecision);
    }
}

struct MopacCase {
    std::string file;          ///< in the corpus ("hin/...") or a fixture ("fixtures/...")
    std::string keywords;      ///< what MOPAC is asked to do beyond "1SCF PM7"
    std::string mopacMessage;  ///< for a molecule MOPAC cannot run: what it says; empty for one it runs
};

void PrintTo(const MopacCase& c, std::ostream* out) { *out << c.file; }

fs::path sourceOf(const std::string& file) {
    if (file.starts_with("fixtures/")) return fs::path(FIXTURES_DIR) / fs::path(file).filename();
    return fs::path(CORPUS_DIR) / file;
}

/// The file converted as an AMPAC deck and run by MOPAC in `dir`; answers
/// MOPAC's output file.
std::string runInMopac(const TempDir& dir, const MopacCase& c, const std::string& hinName) {
    testing_support::writeBytes(dir.file("hin.cfg"), "[General]\r\nTransform Default To Ampac\r\n\r\n[Append to Ampac]\r\n"
                                                     "1SCF PM7" + c.keywords + "\r\n\r\n[Append to Gamess]\r\n" +
                                                     std::string(gamessCards));
    const auto converted = testing_support::runIn(dir.path().string(), MELVAR_PATH, {hinName});
    EXPECT_EQ(0, converted.exitStatus) << converted.output;
    const std::string deck = hinName.substr(0, hinName.rfind('.')) + ".dat";
    testing_support::runIn(dir.path().string(), *mopac(), {deck});
    const fs::path output = dir.path() / (deck.substr(0, deck.size() - 4) + ".out");
    if (!fs::exists(output)) {
        ADD_FAILURE() << "MOPAC wrote no " << output.filename().string();
        return "";
    }
    return readBytes(output.string());
}

class MopacRuns : public ::testing::TestWithParam<MopacCase> {};

TEST_P(MopacRuns, EachDeckRunsAsTheMoleculeOfItsHinFile) {
    SKIP_WITHOUT_MOPAC();
    const MopacCase& c = GetParam();
    const fs::path source = sourceOf(c.file);
    if (!fs::exists(source)) GTEST_SKIP() << "file not available: " << source.string();
    TempDir dir;
    const std::string hinName = source.filename().string();
    testing_support::copyWritable(source, dir.path() / hinName);
    const std::string output = runInMopac(dir, c, hinName);
    if (!c.mopacMessage.empty()) {
        EXPECT_NE(std::string::npos, output.find(c.mopacMessage)) << "MOPAC no longer says \"" << c.mopacMessage << "\"";
        return;
    }
    EXPECT_NE(std::string::npos, output.find("SCF FIELD WAS ACHIEVED"));
    EXPECT_NE(std::string::npos, output.find("* JOB ENDED NORMALLY *"));
    expectSameAtoms(hinAtoms(readBytes((dir.path() / hinName).string())), echoedAtoms(output));
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, MopacRuns,
    ::testing::Values(
        MopacCase{"hin/ball_aspgluasnglnarg_res.hin", "", ""},
        MopacCase{"hin/ball_hinfile_test4_signed_charges.hin", "", ""},
        MopacCase{"hin/ball_mmff94vdw_br_zn.hin", "", ""},
        MopacCase{"hin/ball_ruleevaluator_f_cl.hin", "", ""},
        // 648 atoms: Debian's MOPAC, on the reference BLAS, takes some 45 s
        // for one conventional SCF of the box; MOZYME's localised orbitals
        // take 3 s for the same geometry.
        MopacCase{"hin/ball_water_216mol.hin", " MOZYME", ""},
        MopacCase{"hin/cdk_arorings_br_lf.hin", "", ""},
        MopacCase{"hin/cdk_bug2984581_br_crlf.hin", "", ""},
        MopacCase{"hin/cdk_connectivity1_crlf.hin", "", ""},
        MopacCase{"hin/cdk_multiple_3mol.hin", "", ""},
        // One atom of each element from hydrogen to meitnerium: MOPAC's
        // parameters end before californium.
        MopacCase{"hin/obts_table_h_to_mt.hin", "", "UNRECOGNIZED ELEMENT NAME: (CF)"},
        // Two models of one molecule, one over the other, as the file holds
        // them (melvar writes every molecule of a file): atoms 0.06 A apart.
        MopacCase{"hin/obts_twomodels_2mol.hin", "", "GEOMETRY IN ERROR"},
        MopacCase{"fixtures/ammonium.hin", "", ""}),
    [](const ::testing::TestParamInfo<MopacCase>& info) {
        return fs::path(info.param.file).stem().string();
    });

TEST(MopacIon, AmmoniumRunsWithItsChargeAndItsGamessDeckCarriesIt) {
    SKIP_WITHOUT_MOPAC();
    // Drawn whole, four hydrogens on the nitrogen, the atom charges adding
    // up to +1: ten electrons, a closed shell. Without the charge MOPAC
    // would compute a neutral radical (UHF, eleven electrons).
    TempDir dir;
    testing_support::copyWritable(fs::path(FIXTURES_DIR) / "ammonium.hin", dir.path() / "ammonium.hin");
    const std::string output = runInMopac(dir, {"fixtures/ammonium.hin", "", ""}, "ammonium.hin");
    EXPECT_NE(std::string::npos, output.find("CHARGE ON SYSTEM = +1"));
    EXPECT_NE(std::string::npos, output.find("RHF CALCULATION, NO. OF DOUBLY OCCUPIED LEVELS = 4"));
    EXPECT_NE(std::string::npos, output.find("* JOB ENDED NORMALLY *"));

    const auto gamess = testing_support::runIn(dir.path().string(), MELVAR_PATH, {"-g", "ammonium.hin"});
    EXPECT_TRUE(gamess.output.ends_with("ammonium.hin: charge 1 written to the deck\noK!\n")) << gamess.output;
    const std::string deck = readBytes(dir.file("ammonium.inp"));
    EXPECT_EQ(0u, deck.find(" $CONTRL SCFTYP=RHF RUNTYP=ENERGY ICHARG=1 $END\r\n $BASIS GBASIS=PM3 $END\r\n $DATA\r\n"))
        << deck;
}

TEST(MopacIon, ARadicalCationWithItsMultiplicityRunsAsADoubletCation) {
    SKIP_WITHOUT_MOPAC();
    // NH3+ as drawn: three hydrogens, the atom charges adding up to +1,
    // nine electrons. The keywords declare the doublet; without the charge
    // MOPAC would stop at once: "DOUBLET SPECIFIED WITH EVEN NUMBER OF ELECTRONS".
    TempDir dir;
    testing_support::copyWritable(fs::path(FIXTURES_DIR) / "ammonia_cation.hin", dir.path() / "ammonia_cation.hin");
    const std::string output =
        runInMopac(dir, {"fixtures/ammonia_cation.hin", " UHF DOUBLET", ""}, "ammonia_cation.hin");
    EXPECT_NE(std::string::npos, output.find("CHARGE ON SYSTEM = +1"));
    EXPECT_NE(std::string::npos, output.find("UHF CALCULATION, NO. OF ALPHA ELECTRONS =    4"));
    EXPECT_NE(std::string::npos, output.find("NO. OF BETA  ELECTRONS =    3"));
    EXPECT_NE(std::string::npos, output.find("* JOB ENDED NORMALLY *"));
    expectSameAtoms(hinAtoms(readBytes(dir.file("ammonia_cation.hin"))), echoedAtoms(output));
}

}  // namespace
