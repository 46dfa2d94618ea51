// What trovik and melvar write, read back by Open Babel, the reader behind
// many chemists' tools: its GAMESS input and output readers, its MOPAC
// Cartesian reader and its HyperChem reader must all see the same atoms at
// the same coordinates. Open Babel writes every reading back out as a GAMESS
// input deck, whose ten decimals are finer than any of the files compared.

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

const fs::path corpus = CORPUS_DIR;
const fs::path examples = EXAMPLES_DIR;
const fs::path fixtures = FIXTURES_DIR;

/// melvar prints coordinates with 7 decimals, rounded: half a unit of the
/// last one, and a little for Open Babel's own ten decimals.
constexpr double melvarPrecision = 0.5e-7 + 1e-9;
/// GAMESS prints 10 decimals, which trovik copies as they stand.
constexpr double gamessPrecision = 1e-9;
/// Open Babel's reading of a whole log: it may take the geometry from the
/// block in bohr and convert it with its own constant.
constexpr double convertedPrecision = 1e-6;

struct Atom {
    int atomicNumber = 0;  ///< 0 for a dummy atom
    double x = 0, y = 0, z = 0;
};

std::ostream& operator<<(std::ostream& out, const Atom& atom) {
    return out << "Z=" << atom.atomicNumber << " (" << atom.x << ", " << atom.y << ", " << atom.z << ")";
}

bool sameAtom(const Atom& a, const Atom& b, double precision) {
    return a.atomicNumber == b.atomicNumber && std::abs(a.x - b.x) <= precision &&
           std::abs(a.y - b.y) <= precision && std::abs(a.z - b.z) <= precision;
}

using testing_support::findOnPath;

const std::optional<std::string>& obabel() {
    static const std::optional<std::string> found = findOnPath("obabel");
    return found;
}

#define SKIP_WITHOUT_OPEN_BABEL()                                                                   \
    if (!obabel()) GTEST_SKIP() << "obabel (Debian package openbabel) is not installed: "           \
                                   "the interoperability tests need Open Babel's readers"

/// The atom lines of a GAMESS deck as Open Babel writes one:
///     C      6.0      1.3939882447   -0.2213755683    0.0000000000
/// after " $DATA", a title and "C1", up to " $END".
std::vector<Atom> parseOpenBabelDeck(const std::string& text) {
    std::vector<Atom> atoms;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && line != " $DATA") {
    }
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line) && line != " $END") {
        std::istringstream fields(line);
        std::string symbol;
        double charge = 0;
        Atom atom;
        if (!(fields >> symbol >> charge >> atom.x >> atom.y >> atom.z)) {
            ADD_FAILURE() << "Open Babel wrote an atom line it should not have: " << line;
            continue;
        }
        atom.atomicNumber = static_cast<int>(std::lround(charge));
        atoms.push_back(atom);
    }
    return atoms;
}

/// What Open Babel reads from `file` in format `format`.
std::vector<Atom> readWithOpenBabel(const std::string& dir, const std::string& format, const std::string& file,
                                    const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"-i" + format, file};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("-ogamin");
    const auto result = testing_support::runIn(dir, *obabel(), arguments);
    EXPECT_EQ(0, result.exitStatus) << "obabel -i" << format << " " << file;
    return parseOpenBabelDeck(result.output);
}

/// Compares atom by atom, in order; says which atom differs first.
void expectSameAtoms(const std::vector<Atom>& want, const std::vector<Atom>& got, double precision) {
    ASSERT_FALSE(want.empty()) << "nothing to compare with";
    ASSERT_EQ(want.size(), got.size()) << "number of atoms";
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_TRUE(sameAtom(want[i], got[i], precision)) << "atom " << i + 1 << ": want " << want[i] << ", got " << got[i];
    }
}

std::string testName(const std::string& file) {
    std::string name = fs::path(file).stem().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

/// A bundled example ("examples/..."), a fixture of these tests
/// ("fixtures/...") or a real file of the corpus.
fs::path sourceOf(const std::string& file) {
    if (file.starts_with("examples/")) return examples / fs::path(file).filename();
    if (file.starts_with("fixtures/")) return fixtures / fs::path(file).filename();
    return corpus / file;
}

#define SKIP_WITHOUT(source) \
    if (!fs::exists(source)) GTEST_SKIP() << "file not available: " << (source)

// ---------------------------------------------------------------------------
// melvar: the decks of a HyperChem file hold the atoms Open Babel reads from it

/// Every molecule Open Babel reads from a HIN file, their atoms one after
/// the other. Its GAMESS writer takes one molecule a file, so each goes to a
/// file of its own.
std::vector<Atom> readEveryMoleculeWithOpenBabel(const std::string& dir, const std::string& file) {
    const fs::path split = fs::path(dir) / "molecules";
    fs::create_directories(split);
    const auto result =
        testing_support::runIn(dir, *obabel(), {"-ihin", file, "-ogamin", "-m", "-O", (split / "mol.inp").string()});
    EXPECT_EQ(0, result.exitStatus) << "obabel -ihin " << file;
    std::vector<Atom> atoms;
    for (int i = 1; fs::exists(split / ("mol" + std::to_string(i) + ".inp")); ++i) {
        const std::vector<Atom> molecule =
            parseOpenBabelDeck(testing_support::readBytes((split / ("mol" + std::to_string(i) + ".inp")).string()));
        atoms.insert(atoms.end(), molecule.begin(), molecule.end());
    }
    return atoms;
}

class MelvarDecks : public ::testing::TestWithParam<std::string> {};

TEST_P(MelvarDecks, GamessAndMopacReadersSeeEveryMoleculeOfTheHinFile) {
    SKIP_WITHOUT_OPEN_BABEL();
    const fs::path source = sourceOf(GetParam());
    SKIP_WITHOUT(source);
    TempDir dir;
    testing_support::copyWritable(source, dir.path() / "mol.hin");
    const std::vector<Atom> hin = readEveryMoleculeWithOpenBabel(dir.path().string(), "mol.hin");

    // A GAMESS deck gives each atom its nuclear charge, which Open Babel
    // reads back as the element, from hydrogen to oganesson.
    const auto gamess = testing_support::runIn(dir.path().string(), MELVAR_PATH, {"-g", "mol.hin"});
    ASSERT_TRUE(gamess.output.ends_with("oK!\n")) << gamess.output;
    {
        SCOPED_TRACE("GAMESS deck read by obabel -igamin");
        expectSameAtoms(hin, readWithOpenBabel(dir.path().string(), "gamin", "mol.inp"), melvarPrecision);
    }

    const auto ampac = testing_support::runIn(dir.path().string(), MELVAR_PATH, {"-a", "mol.hin"});
    ASSERT_TRUE(ampac.output.ends_with("oK!\n")) << ampac.output;
    {
        SCOPED_TRACE("AMPAC deck read by obabel -imopcrt");
        expectSameAtoms(hin, readWithOpenBabel(dir.path().string(), "mopcrt", "mol.dat"), melvarPrecision);
    }
}

INSTANTIATE_TEST_SUITE_P(HinFiles, MelvarDecks,
                         ::testing::Values("examples/water.hin", "hin/ball_aspgluasnglnarg_res.hin",
                                           "hin/ball_hinfile_test4_signed_charges.hin", "hin/ball_mmff94vdw_br_zn.hin",
                                           "hin/ball_ruleevaluator_f_cl.hin", "hin/ball_water_216mol.hin",
                                           "hin/cdk_arorings_br_lf.hin", "hin/cdk_bug2984581_br_crlf.hin",
                                           "hin/cdk_connectivity1_crlf.hin", "hin/cdk_multiple_3mol.hin",
                                           "hin/obts_table_h_to_mt.hin", "hin/obts_twomodels_2mol.hin"),
                         [](const auto& info) { return testName(info.param); });

TEST(MelvarDecks, GamessGroupsOverSeveralCardsReachTheDeckWholeAndOpenBabelReadsIt) {
    // $CONTRL over three cards and a comment card between two groups: every
    // card of hin.cfg's GAMESS section goes into the deck, in order.
    SKIP_WITHOUT_OPEN_BABEL();
    const std::vector<std::string> cards = {" $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE", "      DAMP=.TRUE.",
                                            "      MAXIT=60 $END", "! the basis set",
                                            " $BASIS GBASIS=N31 NGAUSS=6 $END"};
    std::string config = "[General]\r\nTransform Default To Gamess\r\n\r\n[Append to Gamess]\r\n";
    for (const std::string& card : cards) config += card + "\r\n";
    TempDir dir;
    testing_support::writeBytes(dir.file("hin.cfg"), config);
    testing_support::copyWritable(EXAMPLES_DIR "/water.hin", dir.path() / "mol.hin");
    const auto result = testing_support::runIn(dir.path().string(), MELVAR_PATH, {"mol.hin"});
    ASSERT_TRUE(result.output.ends_with("\noK!\n")) << result.output;
    std::string head;
    for (const std::string& card : cards) head += card + "\r\n";
    EXPECT_EQ(0u, testing_support::readBytes(dir.file("mol.inp")).find(head + " $DATA\r\n\r\nC1\r\n"));
    expectSameAtoms(readEveryMoleculeWithOpenBabel(dir.path().string(), "mol.hin"),
                    readWithOpenBabel(dir.path().string(), "gamin", "mol.inp"), melvarPrecision);
}

TEST(MelvarDecks, CoordinatesThatFillTheirFieldsReadBackTheSame) {
    // Values whose printed form takes 11, 12, 13 and 14 characters, each in
    // every column of both decks: free-format readers split at blanks, so a
    // number must never run into the one before it.
    SKIP_WITHOUT_OPEN_BABEL();
    const double values[] = {99.9999999,   -99.9999999, 100,   -100,      999.9999999,
                             -999.9999999, 1000,        -1000, 123456.75, -123456.75};
    constexpr std::size_t count = std::size(values);
    std::ostringstream hin;
    hin.precision(10);
    hin << "mol 1 \"far apart\"\n";
    std::vector<Atom> want;
    for (std::size_t i = 0; i < count; ++i) {
        // x, y and z each meet every value, and every value meets every other one before it.
        const Atom atom{i % 2 == 0 ? 6 : 8, values[i], values[(i + 1) % count], values[(i + 3) % count]};
        hin << "atom " << i + 1 << " - " << (atom.atomicNumber == 6 ? "C" : "O") << " ** - 0 " << atom.x << " "
            << atom.y << " " << atom.z << " 0\n";
        want.push_back(atom);
    }
    hin << "endmol 1\n";
    TempDir dir;
    testing_support::writeBytes(dir.file("far.hin"), hin.str());
    for (const auto& [option, deck, format] :
         {std::tuple{"-g", "far.inp", "gamin"}, std::tuple{"-a", "far.dat", "mopcrt"}}) {
        SCOPED_TRACE(deck);
        const auto result = testing_support::runIn(dir.path().string(), MELVAR_PATH, {option, "far.hin"});
        ASSERT_TRUE(result.output.ends_with("oK!\n")) << result.output;
        expectSameAtoms(want, readWithOpenBabel(dir.path().string(), format, deck), melvarPrecision);
    }
}

// ---------------------------------------------------------------------------
// trovik: the restart deck and the trimmed log of a GAMESS log

struct GamessLog {
    const char* file;
    bool cartesian;  ///< the deck holds Cartesian atoms (Open Babel reads no Z-matrix deck)
};

void PrintTo(const GamessLog& log, std::ostream* out) { *out << log.file; }

/// The atoms of the log's last block of symmetry-unique atoms (GAMESS prints
/// it in each step and again under the equilibrium geometry):
///      COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)
///        ATOM   CHARGE       X              Y              Z
///      ------------------------------------------------------------
///      S          16.0  -0.0000000000   0.0000000000  -0.0017518031
/// None for a C1 molecule, for which GAMESS prints no such block.
std::vector<Atom> lastUniqueAtoms(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::size_t marker = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(" COORDINATES OF SYMMETRY UNIQUE ATOMS")) marker = i;
    }
    std::vector<Atom> atoms;
    for (std::size_t i = marker + 3; i < lines.size() && !lines[i].empty() && !lines[i].starts_with(" COORDINATES"); ++i) {
        std::istringstream fields(lines[i]);
        std::string label;
        double charge = 0;
        Atom atom;
        if (!(fields >> label >> charge >> atom.x >> atom.y >> atom.z)) break;
        atom.atomicNumber = static_cast<int>(std::lround(charge));
        atoms.push_back(atom);
    }
    return atoms;
}

/// Runs trovik on a copy of the log as mol.log, archiving nothing, so that
/// the deck mol.inp and the trimmed mol.log stay in `dir`.
void refine(const TempDir& dir, const fs::path& source) {
    testing_support::copyWritable(source, dir.path() / "mol.log");
    const auto result = testing_support::runIn(dir.path().string(), TROVIK_PATH, {"mol.log"}, {"TROVIK_ARCHIVER=true"});
    // Status 1: no archive was made, so the files stay.
    ASSERT_EQ(1, result.exitStatus) << result.output;
    ASSERT_TRUE(result.output.ends_with("oK!\n")) << result.output;
}

class TrovikOutput : public ::testing::TestWithParam<GamessLog> {};

TEST_P(TrovikOutput, TrimmedLogGivesOpenBabelTheSameFinalGeometry) {
    SKIP_WITHOUT_OPEN_BABEL();
    const fs::path source = sourceOf(GetParam().file);
    SKIP_WITHOUT(source);
    TempDir dir;
    testing_support::copyWritable(source, dir.path() / "original.log");
    const std::vector<Atom> original = readWithOpenBabel(dir.path().string(), "gamout", "original.log");
    ASSERT_NO_FATAL_FAILURE(refine(dir, source));
    expectSameAtoms(original, readWithOpenBabel(dir.path().string(), "gamout", "mol.log"), gamessPrecision);
}

class TrovikCartesianDeck : public ::testing::TestWithParam<GamessLog> {};

TEST_P(TrovikCartesianDeck, GamessInputReaderSeesTheLastStepsAtoms) {
    SKIP_WITHOUT_OPEN_BABEL();
    const fs::path source = sourceOf(GetParam().file);
    SKIP_WITHOUT(source);
    TempDir dir;
    testing_support::copyWritable(source, dir.path() / "original.log");
    // The final geometry with every atom, as Open Babel reads it from the log.
    // (Open Babel 3 passes over the last block of a log, which GAMESS prints
    // again under EQUILIBRIUM GEOMETRY LOCATED, and takes the one before.)
    const std::vector<Atom> final = readWithOpenBabel(dir.path().string(), "gamout", "original.log");
    const std::string log = testing_support::readBytes(source.string());
    std::vector<Atom> unique = lastUniqueAtoms(log);
    // The deck lists the unique atoms (under COORD=CART too, which it asks
    // for as COORD=UNIQUE), every atom under C1.
    const bool c1 = unique.empty();
    if (c1) unique = final;  // every atom is in the deck

    ASSERT_NO_FATAL_FAILURE(refine(dir, source));
    const std::vector<Atom> deck = readWithOpenBabel(dir.path().string(), "gamin", "mol.inp");
    expectSameAtoms(unique, deck, c1 ? convertedPrecision : gamessPrecision);
    if (!c1) {
        // GAMESS lists each unique atom among its images, in the same order.
        std::size_t next = 0;
        for (const Atom& atom : deck) {
            while (next < final.size() && !sameAtom(atom, final[next], convertedPrecision)) ++next;
            ASSERT_LT(next, final.size()) << atom << " is not in the final geometry Open Babel reads from the log";
            ++next;
        }
    }
}

const GamessLog gamessLogs[] = {
    // The bundled example with the final geometry printed again after
    // convergence, as GAMESS prints it.
    {"fixtures/water_converged.log", true},
    // The same in point group C1: no symmetry-unique block, and the block of
    // all atoms, which Open Babel reads, is the one trovik takes apart.
    {"fixtures/water_c1_converged.log", true},
    {"gamess/gamess1998_cl2o_cnv2_10steps.log", true},
    {"gamess/gamess2001_benzenesulfonamide_c1_am1_169steps.log", true},
    {"gamess/gamess2003_bv6010_cn1_cart_6steps.log", true},
    {"gamess/gamess2004_ex_c1_dlc_29steps_crlf.log", true},
    {"gamess/gamess2004_substrate_c1_66steps.log", true},
    {"gamess/pcgamess62_dvb_cnh2_cart_24steps_crlf.log", true},
    {"gamess/pcgamess71_2wat_c1_cart_unconverged_crlf.log", true},
    {"gamess/pcgamess71_exam12_dnh4_8steps_crlf.log", true},
    {"gamess/modern/firefly82_exam06_cnv2_zmt_nzvar_5steps_crlf.log", false},
    {"gamess/modern/firefly82_exam12_dnh4_cart_8steps_crlf.log", true},
    {"gamess/modern/firefly82_exam23_cnv3_zmt_9steps_crlf.log", false},
    {"gamess/modern/firefly82_exam68_c1_zmt_41steps_crlf.log", false},
    {"gamess/modern/gamessus2013_exam23_cnv3_zmt_8steps.log", false},
    {"gamess/modern/gamessus2016_culot1_cs_zmt_sadpoint_14steps.log", false},
    {"gamess/modern/gamessus2016_pqq_c1_zmtmpc_73steps.log", false},
    {"gamess/modern/gamessus2017_lucl3_dnh3_cart_1step_abnormal.log", true},
    {"gamess/modern/gamessus2023_sf6_cnv4_cart_8steps_crlf.log", true},
    {"gamess/modern/gamessus2023_vitc_c1_cart_21steps_unconverged_crlf.log", true},
    {"gamess/negative/firefly82_exam01_zmt_no1nserch_crlf.log", false},
    {"gamess/negative/gamessus2013_exam01_zmt_no1nserch.log", false},
};

std::vector<GamessLog> cartesianLogs() {
    std::vector<GamessLog> logs;
    std::copy_if(std::begin(gamessLogs), std::end(gamessLogs), std::back_inserter(logs),
                 [](const GamessLog& log) { return log.cartesian; });
    return logs;
}

const auto logName = [](const ::testing::TestParamInfo<GamessLog>& info) { return testName(info.param.file); };

INSTANTIATE_TEST_SUITE_P(GamessLogs, TrovikOutput, ::testing::ValuesIn(gamessLogs), logName);
INSTANTIATE_TEST_SUITE_P(GamessLogs, TrovikCartesianDeck, ::testing::ValuesIn(cartesianLogs()), logName);

}  // namespace
