// End-to-end runs of the built melvar in a fresh directory that a scenario
// folder (tests/scenarios/converter) cannot express: the real HyperChem
// files of the shared corpus, generated molecules, names and concurrent runs.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <latch>
#include <thread>
#endif

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::filesUnder;
using testing_support::readBytes;
using testing_support::TempDir;

/// What a run of melvar gave: its console lines with "\n" line ends, on
/// Windows too (where each has been checked to end in CR LF there).
struct RunResult {
    std::string output;
    int exitStatus = -1;
};

/// What a run gave, its console lines as on Linux.
RunResult consoleResult(const testing_support::ProgramResult& run) {
#ifdef _WIN32
    std::string lines;
    for (const char c : run.output) {
        if (c == '\n') {
            const bool crLf = !lines.empty() && lines.back() == '\r';
            EXPECT_TRUE(crLf) << "a console line ends in a lone LF: " << run.output;
            if (crLf) lines.pop_back();
        }
        lines += c;
    }
    return {lines, run.exitStatus};
#else
    return {run.output, run.exitStatus};
#endif
}

/// Runs melvar with `arguments` in `directory`; no shell is involved.
RunResult runMelvar(const fs::path& directory, const std::vector<std::string>& arguments) {
    return consoleResult(testing_support::runIn(directory.string(), MELVAR_PROGRAM, arguments));
}

// ------------------------------------------------------------------- corpus

const fs::path corpusHin = fs::path(CORPUS_DIR) / "hin";

/// One atom of a HIN file as a plain reading of its fields gives it.
struct HinAtom {
    std::string symbol;
    double x, y, z;
};

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

/// The atoms of every molecule, read independently of melvar: lines are
/// split at LF (a CR before it dropped); a molecule runs from its "mol n"
/// line to the first line that is neither an atom line ("atom n name symbol
/// type flags charge x y z ...") nor one of HyperChem's records inside it.
std::vector<HinAtom> moleculeAtoms(const std::string& bytes) {
    std::vector<HinAtom> atoms;
    std::istringstream in(bytes);
    bool inMolecule = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("mol ", 0) == 0) {
            inMolecule = true;
            continue;
        }
        if (!inMolecule) continue;
        const std::vector<std::string> words = wordsOf(line);
        if (!words.empty() && words[0] == "atom") {
            atoms.push_back({words[3], std::stod(words[7]), std::stod(words[8]), std::stod(words[9])});
        } else if (words.empty() || (words[0] != "vel" && words[0] != "res" && words[0] != "endres")) {
            inMolecule = false;
        }
    }
    return atoms;
}

/// Atomic numbers 1 to 118, for the check of the deck's nuclear charges.
int atomicNumber(const std::string& symbol) {
    static const std::vector<std::string> symbols = {
        "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
        "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
        "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
        "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
        "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
        "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No",
        "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};
    const auto found = std::find(symbols.begin(), symbols.end(), symbol);
    return found == symbols.end() ? 0 : static_cast<int>(found - symbols.begin()) + 1;
}

/// The symbol as the deck's first three columns hold it: " C ", " Cl".
std::string symbolField(const HinAtom& atom) {
    std::string field = " " + atom.symbol;
    field.resize(3, ' ');
    return field;
}

std::vector<std::string> deckLines(const std::string& deck) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = deck.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(deck.substr(start, end - start));
    }
    EXPECT_EQ(deck.size(), start) << "the deck does not end in CR LF";
    return lines;
}

/// Converts `file` with the default hin.cfg; answers stdout and the deck.
std::pair<RunResult, std::string> convertCorpusFile(const std::string& file) {
    TempDir work;
    fs::copy_file(corpusHin / file, work.path() / file);
    RunResult result = runMelvar(work.path(), {file});
    const std::string deckName = file.substr(0, file.find('.')) + ".inp";
    return {result, readBytes(work.file(deckName))};
}

/// A real file, with the atom count of all its molecules together as the
/// corpus notes give it, and what melvar says of its charge (the charges
/// and atomic numbers added up by hand).
struct CorpusCase {
    std::string file;
    int atomCount;
    std::string chargeNote;  ///< the line before "oK!", without the file's name; empty for none
};

class CorpusFile : public ::testing::TestWithParam<CorpusCase> {};

/// Checks a GAMESS deck of melvar against the atoms it was made from: one
/// line per atom, in order, each with its symbol field, nuclear charge and
/// coordinates, and the closing line.
void expectGamessDeckOf(const std::vector<HinAtom>& atoms, const std::string& deck) {
    const std::vector<std::string> lines = deckLines(deck);
    const auto c1 = std::find(lines.begin(), lines.end(), "C1");
    ASSERT_NE(lines.end(), c1);
    ASSERT_EQ(atoms.size() + 1, static_cast<std::size_t>(lines.end() - c1 - 1));
    EXPECT_EQ(" $END", lines.back());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const HinAtom& atom = atoms[i];
        const std::string& line = *(c1 + 1 + static_cast<std::ptrdiff_t>(i));
        SCOPED_TRACE(line);
        const int charge = atomicNumber(atom.symbol);
        // A charge of three digits takes a column more.
        const std::size_t wide = charge >= 100 ? 1 : 0;
        ASSERT_EQ(52u + wide, line.size());
        EXPECT_EQ(symbolField(atom), line.substr(0, 3));
        EXPECT_EQ(charge, std::stoi(line.substr(6, 3 + wide)));
        EXPECT_EQ(".0     ", line.substr(9 + wide, 7));
        const double coordinates[] = {atom.x, atom.y, atom.z};
        for (int axis = 0; axis < 3; ++axis) {
            const double written = std::stod(line.substr(16 + wide + 12 * static_cast<std::size_t>(axis), 12));
            EXPECT_NEAR(coordinates[axis], written, 0.50000001e-7) << "axis " << axis;
        }
    }
}

TEST_P(CorpusFile, ConvertsEveryAtomOfEveryMolecule) {
    const auto& [file, atomCount, chargeNote] = GetParam();
    if (!fs::exists(corpusHin / file)) GTEST_SKIP() << "corpus file not found: " << (corpusHin / file).string();
    const std::vector<HinAtom> atoms = moleculeAtoms(readBytes((corpusHin / file).string()));
    ASSERT_EQ(atomCount, static_cast<int>(atoms.size())) << "the reading in this test disagrees with the corpus notes";

    const auto [result, deck] = convertCorpusFile(file);
    EXPECT_EQ(0, result.exitStatus);
    std::string warnings;
    for (const HinAtom& atom : atoms) {
        if (atomicNumber(atom.symbol) == 0)
            warnings += "No such symbol - " + symbolField(atom) + "   Replace to Xx  (0)\n";
    }
    const std::string note = chargeNote.empty() ? "" : file + ": " + chargeNote + "\n";
    const std::string_view output = result.output;
    EXPECT_TRUE(output.ends_with("\n" + warnings + note + "oK!\n")) << output;
    expectGamessDeckOf(atoms, deck);
}

// ball_aspgluasnglnarg_res: the charges add up to -1.000, but its atoms
// hold 352 protons, and 353 electrons are no closed shell: the charges do
// not describe the molecule drawn.
const std::string needsMultiplicity = "odd number of electrons - the deck needs a multiplicity";
INSTANTIATE_TEST_SUITE_P(
    Hin, CorpusFile,
    ::testing::Values(
        CorpusCase{"ball_aspgluasnglnarg_res.hin", 88,
                   "the atom charges add up to -1, which leaves an odd number of electrons - no charge written"},
        CorpusCase{"ball_hinfile_test4_signed_charges.hin", 29, "the atom charges add up to -0.427 - no charge written"},
        CorpusCase{"ball_mmff94vdw_br_zn.hin", 2, needsMultiplicity},  // Br and Zn: 65 electrons
        CorpusCase{"ball_ruleevaluator_f_cl.hin", 5, ""}, CorpusCase{"ball_water_216mol.hin", 648, ""},
        CorpusCase{"cdk_arorings_br_lf.hin", 23, ""}, CorpusCase{"cdk_bug2984581_br_crlf.hin", 23, ""},
        CorpusCase{"cdk_connectivity1_crlf.hin", 57, ""},
        CorpusCase{"cdk_multiple_3mol.hin", 121, needsMultiplicity},
        CorpusCase{"obts_table_h_to_mt.hin", 109, needsMultiplicity},  // 1 + 2 + ... + 109 = 5995
        CorpusCase{"obts_twomodels_2mol.hin", 100, ""}),
    [](const ::testing::TestParamInfo<CorpusCase>& info) { return info.param.file.substr(0, info.param.file.find('.')); });

TEST(Corpus, CrLfAndLfTwinsGiveTheSameDeck) {
    if (!fs::exists(corpusHin / "cdk_arorings_br_lf.hin")) GTEST_SKIP() << "corpus not found: " << corpusHin.string();
    EXPECT_EQ(convertCorpusFile("cdk_arorings_br_lf.hin").second,
              convertCorpusFile("cdk_bug2984581_br_crlf.hin").second);
}

// ---------------------------------------------------------- real systems

/// A water molecule as HyperChem writes one into a solvent box: named atoms,
/// OW/HW types, a velocity record after every atom.
std::string waterMolecule(int number, double x, double y, double z) {
    std::ostringstream out;
    out.precision(10);
    out << "mol " << number << " HOH\n";
    const char* const names[] = {"O", "H1", "H2"};
    const double offsets[][3] = {{0, 0, -0.065}, {0, 0.75, 0.52}, {0, -0.75, 0.52}};
    for (int i = 0; i < 3; ++i) {
        out << "atom " << i + 1 << " " << names[i] << " " << (i == 0 ? "O OW" : "H HW") << " - "
            << (i == 0 ? "-0.834" : "0.417") << " " << x + offsets[i][0] << " " << y + offsets[i][1] << " "
            << z + offsets[i][2] << " " << (i == 0 ? "2 2 s 3 s" : "1 1 s") << "\n";
        out << "vel " << i + 1 << " 0.1 -0.2 0.3\n";
    }
    out << "endmol " << number << " HOH\n";
    return out.str();
}

TEST(Molecules, ABoxOf216WatersGivesEveryAtomInFileOrder) {
    std::string hin = "forcefield amber\nsys 297.5626\nbox 18.6206 18.6206 18.6206\n";
    for (int i = 0; i < 216; ++i) hin += waterMolecule(i + 1, -9.3 + 3.1 * (i % 6), -9.3 + 3.1 * (i / 6 % 6), -9.3 + 3.1 * (i / 36));
    TempDir work;
    testing_support::writeBytes(work.file("box.hin"), hin);
    const RunResult result = runMelvar(work.path(), {"box.hin"});
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_TRUE(std::string_view(result.output).ends_with("hin.cfg does not exist: creating it with the default settings\noK!\n"))
        << result.output;
    const std::vector<HinAtom> atoms = moleculeAtoms(hin);
    ASSERT_EQ(648u, atoms.size());
    expectGamessDeckOf(atoms, readBytes(work.file("box.inp")));
}

// ------------------------------------------------------------------- charges

/// An atom as the charge cases draw it.
struct DrawnAtom {
    const char* symbol;
    double charge;
    double x, y, z;
};

/// A HIN file of one molecule, as HyperChem writes it; with `neutral`, every
/// atom's charge is 0 (the deck's atom lines must not change with them).
std::string drawnMolecule(const std::vector<DrawnAtom>& atoms, bool neutral = false) {
    std::ostringstream out;
    out << "forcefield mm+\r\nsys 0 0 1\r\nmol 1\r\n";
    int number = 0;
    for (const DrawnAtom& atom : atoms) {
        out << "atom " << ++number << " - " << atom.symbol << " ** - " << (neutral ? 0.0 : atom.charge) << " " << atom.x
            << " " << atom.y << " " << atom.z << " 0\r\n";
    }
    out << "endmol 1\r\n";
    return out.str();
}

const std::vector<DrawnAtom> ammonium = {{"N", -0.36, 0, 0, 0},
                                         {"H", 0.34, 0.5947, 0.5947, 0.5947},
                                         {"H", 0.34, -0.5947, -0.5947, 0.5947},
                                         {"H", 0.34, -0.5947, 0.5947, -0.5947},
                                         {"H", 0.34, 0.5947, -0.5947, -0.5947}};
// Charges as a force field gives them, rounded: -0.995 and -0.989 in all.
std::vector<DrawnAtom> ammoniumWithNitrogen(double charge) {
    std::vector<DrawnAtom> atoms = ammonium;
    atoms[0].charge = charge;
    return atoms;
}
const std::vector<DrawnAtom> acetate = {{"C", -0.18, 0, 0, 0},          {"H", 0.06, -0.36, -1.02, 0},
                                        {"H", 0.06, -0.36, 0.51, 0.88}, {"H", 0.06, -0.36, 0.51, -0.88},
                                        {"C", 0.8, 1.52, 0, 0},         {"O", -0.9, 2.08, 1.12, 0},
                                        {"O", -0.9, 2.08, -1.12, 0}};
// 10 protons: a charge of -1 would leave 11 electrons.
const std::vector<DrawnAtom> overchargedWater = {
    {"O", -1.2, 0, 0, -0.065}, {"H", 0.1, 0, 0.75, 0.52}, {"H", 0.1, 0, -0.75, 0.52}};
const std::vector<DrawnAtom> methylRadical = {
    {"C", 0, 0, 0, 0}, {"H", 0, 1.08, 0, 0}, {"H", 0, -0.54, 0.94, 0}, {"H", 0, -0.54, -0.94, 0}};

/// The lines of a deck in front of its first atom line: the AMPAC keyword
/// line, or the GAMESS lines up to " $DATA".
std::vector<std::string> headLines(const std::string& deck, bool gamess) {
    const std::vector<std::string> lines = deckLines(deck);
    if (!gamess) return {lines.front()};
    return {lines.begin(), std::find(lines.begin(), lines.end(), " $DATA")};
}

std::vector<std::string> atomLines(const std::string& deck, bool gamess) {
    const std::vector<std::string> lines = deckLines(deck);
    const auto first = gamess ? std::find(lines.begin(), lines.end(), "C1") + 1 : lines.begin() + 3;
    return {first, lines.end()};
}

TEST(Corpus, TheCardsOfRealGamessInputsReachTheDeckWhole) {
    // The cards in front of $DATA of real jobs, with their comment blocks,
    // groups over several cards and cards without a '$', as hin.cfg's
    // GAMESS section: the deck opens with every one of them, in order.
    const fs::path jobs = fs::path(CORPUS_DIR) / "gamess" / "jobs";
    const char* const inputs[] = {
        "ci_guga-hf-hf-opt.inp", "dftb_exam03.inp",          "exotic_efield.inp",
        "pes_opt-pqq.inp",       "pes_opt-watdim.inp",       "pes_sadpt-culot1.inp",
        "pes_sadpt-ihrep.inp",   "solvent_efp1_wat2-af.inp", "solvent_pcm_pcm-efp-acetone.inp",
        "standard_exam25.inp",   "standard_exam31.inp",      "tddft_sf-u-opt.inp"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        if (!fs::exists(jobs / input)) GTEST_SKIP() << "corpus file not found: " << (jobs / input).string();
        std::vector<std::string> cards;
        for (const std::string& line : testing_support::linesOf(readBytes((jobs / input).string()))) {
            std::string capitals = line;
            for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (capitals.starts_with(" $DATA")) break;
            cards.push_back(line);
        }
        ASSERT_GT(cards.size(), 10u);
        std::string config = "[General]\r\nTransform Default To Gamess\r\n\r\n[Append to Gamess]\r\n";
        for (const std::string& card : cards) config += card + "\r\n";
        TempDir work;
        testing_support::writeBytes(work.file("hin.cfg"), config);
        testing_support::writeBytes(work.file("mol.hin"), readBytes(EXAMPLES_DIR "/water.hin"));
        const RunResult result = runMelvar(work.path(), {"mol.hin"});
        EXPECT_EQ(0, result.exitStatus);
        EXPECT_TRUE(std::string_view(result.output).ends_with("\n\noK!\n")) << result.output;
        EXPECT_EQ(cards, headLines(readBytes(work.file("mol.inp")), true));
    }
}

TEST(Charges, AnIonGetsItsChargeAndEveryOtherDeckStaysAsItWas) {
    const std::string contrl = " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE COORD=CART $END";
    const std::string basis = " $BASIS  GBASIS=PM3 $END";
    const std::string longContrl = " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE COORD=CART MAXIT=200 NPRINT=-5 ICUT=11 $END";  // 79 columns
    struct Case {
        const char* what;
        std::vector<DrawnAtom> atoms;
        std::string ampacLine;
        std::vector<std::string> gamessCards;
        std::string note;  ///< after "mol.hin: "; empty for none
        std::string ampacHead;
        std::vector<std::string> gamessHead;
    };
    const Case cases[] = {
        {"a cation", ammonium, "PM3 XYZ", {contrl, basis}, "charge 1 written to the deck", "PM3 XYZ CHARGE=1",
         {" $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE COORD=CART ICHARG=1 $END", basis}},
        {"an anion", acetate, "PM3 XYZ    ", {contrl, basis}, "charge -1 written to the deck", "PM3 XYZ CHARGE=-1",
         {" $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE COORD=CART ICHARG=-1 $END", basis}},
        {"a sum within 0.01 of 1", ammoniumWithNitrogen(-0.365), "PM3", {contrl}, "charge 1 written to the deck",
         "PM3 CHARGE=1", {" $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE COORD=CART ICHARG=1 $END"}},
        {"a sum that is no integer", ammoniumWithNitrogen(-0.371), "PM3", {contrl},
         "the atom charges add up to 0.989 - no charge written", "PM3", {contrl}},
        {"an integer sum that leaves an odd number of electrons", overchargedWater, "PM3", {contrl},
         "the atom charges add up to -1, which leaves an odd number of electrons - no charge written", "PM3",
         {contrl}},
        {"keywords that set the charge themselves", ammonium, "PM3 charge=1", {contrl, " $SCF ICHARG=1 $END"}, "",
         "PM3 charge=1", {contrl, " $SCF ICHARG=1 $END"}},
        {"a neutral radical", methylRadical, "PM3", {contrl}, "odd number of electrons - the deck needs a multiplicity",
         "PM3", {contrl}},
        {"a neutral radical with its multiplicity", methylRadical, "PM3 DOUBLET",
         {" $CONTRL SCFTYP=UHF MULT=2 $END"}, "", "PM3 DOUBLET", {" $CONTRL SCFTYP=UHF MULT=2 $END"}},
        {"a $CONTRL group over two lines", ammonium, "PM3", {" $CONTRL SCFTYP=RHF", "   RUNTYP=ENERGY $END"},
         "charge 1 written to the deck", "PM3 CHARGE=1", {" $CONTRL SCFTYP=RHF", "   RUNTYP=ENERGY ICHARG=1 $END"}},
        {"no $CONTRL group", ammonium, "PM3", {basis}, "charge 1 written to the deck", "PM3 CHARGE=1",
         {basis, " $CONTRL ICHARG=1 $END"}},
        {"a $CONTRL card with no room left in its 80 columns", ammonium, "PM3", {longContrl},
         "charge 1 written to the deck", "PM3 CHARGE=1",
         {longContrl.substr(0, longContrl.size() - 5), " ICHARG=1 $END"}},
    };
    for (const Case& c : cases) {
        for (const bool gamess : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (gamess ? ", GAMESS" : ", AMPAC"));
            TempDir work;
            std::string config = "[General]\r\nTransform Default To Gamess\r\n\r\n[Append to Ampac]\r\n" + c.ampacLine +
                                 "\r\n\r\n[Append to Gamess]\r\n";
            // The GAMESS section ends with the file: no closing line of its own.
            for (const std::string& card : c.gamessCards) config += card + "\r\n";
            testing_support::writeBytes(work.file("hin.cfg"), config);
            testing_support::writeBytes(work.file("mol.hin"), drawnMolecule(c.atoms));
            testing_support::writeBytes(work.file("neutral.hin"), drawnMolecule(c.atoms, true));
            const char* const style = gamess ? "-g" : "-a";
            const std::string extension = gamess ? ".inp" : ".dat";
            const RunResult result = runMelvar(work.path(), {style, "mol.hin"});
            EXPECT_EQ(0, result.exitStatus);
            const std::string note = c.note.empty() ? "" : "mol.hin: " + c.note + "\n";
            EXPECT_TRUE(std::string_view(result.output).ends_with("\n\n" + note + "oK!\n")) << result.output;
            const std::string deck = readBytes(work.file("mol" + extension));
            EXPECT_EQ(gamess ? c.gamessHead : std::vector<std::string>{c.ampacHead}, headLines(deck, gamess));
            ASSERT_EQ(0, runMelvar(work.path(), {style, "neutral.hin"}).exitStatus);
            EXPECT_EQ(atomLines(readBytes(work.file("neutral" + extension)), gamess), atomLines(deck, gamess));
        }
    }
}

TEST(Charges, EveryStyleOfABothStylesDeckTakesTheChargeThatItsKeywordsLeaveOpen) {
    // The AMPAC keyword line sets the charge, the GAMESS cards do not: the
    // charge goes into the GAMESS head alone.
    TempDir work;
    testing_support::writeBytes(work.file("hin.cfg"),
                                "[General]\r\nTransform Default To Gamess\r\nTransform Default To Ampac\r\n\r\n"
                                "[Append to Ampac]\r\nPM3 CHARGE=1\r\n\r\n[Append to Gamess]\r\n $CONTRL RUNTYP=ENERGY $END\r\n\r\n");
    testing_support::writeBytes(work.file("mol.hin"), drawnMolecule(ammonium));
    const RunResult result = runMelvar(work.path(), {"mol.hin"});
    EXPECT_TRUE(std::string_view(result.output).ends_with("\n\nmol.hin: charge 1 written to the deck\noK!\n"))
        << result.output;
    const std::vector<std::string> lines = deckLines(readBytes(work.file("mol.dat")));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ("PM3 CHARGE=1", lines[0]);
    EXPECT_EQ(" $CONTRL RUNTYP=ENERGY ICHARG=1 $END", lines[3]);
}

TEST(DeckNames, EveryNameGivesADeckOfItsOwn) {
    // Names that share their first 8 characters, a name with a '.' in a
    // directory, and the first '.' of the name part.
    TempDir work;
    fs::create_directories(work.path() / "run.1");
    const std::string hin = readBytes(EXAMPLES_DIR "/water.hin");
    const char* const names[] = {"benzene_dimer.hin", "benzene_monomer.hin", "run.1/solvated_complex.hin",
                                 "w.opt.hin", "a.b.HIN"};
    for (const char* name : names) testing_support::writeBytes(work.file(name), hin);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(0, runMelvar(work.path(), {name}).exitStatus);
    }
    const std::string deck = readBytes(work.file("benzene_dimer.inp"));
    EXPECT_NE(std::string::npos, deck.find(" O      8.0        0.0000000   0.0000000  -0.0650000\r\n"));
    // The last extension is the one that counts: "w.opt.hin" gives "w.opt.inp".
    for (const char* made : {"benzene_monomer.inp", "solvated_complex.inp", "w.opt.inp", "a.b.inp"}) {
        EXPECT_EQ(deck, readBytes(work.file(made))) << made;
    }
    EXPECT_FALSE(fs::exists(work.path() / "benzene_.inp"));
    EXPECT_FALSE(fs::exists(work.path() / "w.inp"));
}

// POSIX modes: a Windows file takes the access rights of its directory.
#ifndef _WIN32
TEST(DeckFile, ANewDeckHasThePermissionsOfTheOldOneOrOfAnyNewFile) {
    TempDir work;
    testing_support::writeBytes(work.file("old.hin"), readBytes(EXAMPLES_DIR "/water.hin"));
    testing_support::writeBytes(work.file("new.hin"), readBytes(EXAMPLES_DIR "/water.hin"));
    testing_support::writeBytes(work.file("old.inp"), "an earlier deck\r\n");
    ASSERT_EQ(0, ::chmod(work.file("old.inp").c_str(), 0604));
    const mode_t previous = ::umask(027);
    const int oldStatus = runMelvar(work.path(), {"old.hin"}).exitStatus;
    const int newStatus = runMelvar(work.path(), {"new.hin"}).exitStatus;
    ::umask(previous);
    ASSERT_EQ(0, oldStatus);
    ASSERT_EQ(0, newStatus);
    EXPECT_EQ(fs::perms(0604), fs::status(work.path() / "old.inp").permissions() & fs::perms::mask);
    EXPECT_EQ(fs::perms(0640), fs::status(work.path() / "new.inp").permissions() & fs::perms::mask);  // 0666 less 027
    EXPECT_EQ(readBytes(work.file("new.inp")), readBytes(work.file("old.inp")));
}

#endif

TEST(Arguments, AbsoluteAndRelativeNamesAreFilesOptionsAreOptions) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  ///< "@" stands for the directory the HIN file lies in, "%" for its drive
        const char* lastLine;
        int exitStatus;
        const char* deck;  ///< made in the current directory, or nullptr for none
    };
    const Case cases[] = {
        {"absolute name", {"@/mol.hin"}, "oK!", 0, "mol.inp"},
        {"absolute name and an AMPAC option", {"@/mol.hin", "/a"}, "oK!", 0, "mol.dat"},
        {"an option before an absolute name", {"-A", "@/mol.hin", "/G"}, "oK!", 0, "mol.inp"},
        {"relative name", {"../data/mol.hin"}, "oK!", 0, "mol.inp"},
        {"name in the current directory", {"./copy.hin"}, "oK!", 0, "copy.inp"},
        {"absolute name without extension", {"@/mol"}, "This file not HIN", 1, nullptr},
        {"absolute name of no file", {"/no-such-directory/mol.hin"}, "Reading Error", 1, nullptr},
        {"a name right under the root", {"/mol.hin"}, "Reading Error", 1, nullptr},
        {"options only", {"/a", "-g"}, "Reading Error", 1, nullptr},
#ifdef _WIN32
        // A drive is a directory part of its own, and '\' separates directories.
        {"absolute name with backslashes", {"@\\mol.hin"}, "oK!", 0, "mol.inp"},
        {"relative name with backslashes", {"..\\data\\mol.hin"}, "oK!", 0, "mol.inp"},
        {"a drive and a name from its current directory", {"%..\\data/mol.hin"}, "oK!", 0, "mol.inp"},
        {"a drive and a name in the current directory", {"%copy.hin", "-a"}, "oK!", 0, "copy.dat"},
        {"a name right under the drive's root", {"%\\mol.hin"}, "Reading Error", 1, nullptr},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        fs::create_directories(root.path() / "data");
        fs::create_directories(root.path() / "work");
        const std::string hin = readBytes(EXAMPLES_DIR "/water.hin");
        testing_support::writeBytes((root.path() / "data" / "mol.hin").string(), hin);
        testing_support::writeBytes((root.path() / "work" / "copy.hin").string(), hin);
        std::vector<std::string> arguments;
        for (std::string argument : c.arguments) {
            if (argument.starts_with("@")) argument = (root.path() / "data").string() + argument.substr(1);
            if (argument.starts_with("%")) {
                const std::string drive = root.path().root_name().string();
                ASSERT_TRUE(drive.size() == 2 && drive[1] == ':') << "no drive in " << root.path().string();
                argument = drive + argument.substr(1);
            }
            arguments.push_back(argument);
        }
        const RunResult result = runMelvar(root.path() / "work", arguments);
        std::string lastLine = "\n";
        lastLine += c.lastLine;
        lastLine += '\n';
        EXPECT_TRUE(std::string_view(result.output).ends_with(lastLine)) << result.output;
        EXPECT_EQ(c.exitStatus, result.exitStatus);
        std::set<std::string> decks;
        for (const auto& entry : fs::directory_iterator(root.path() / "work")) {
            const std::string name = entry.path().filename().string();
            if (name != "hin.cfg" && name != "copy.hin") decks.insert(name);
        }
        EXPECT_EQ(c.deck ? std::set<std::string>{c.deck} : std::set<std::string>{}, decks);
    }
}

TEST(Arguments, EachNameOfACallIsConvertedAsItsOwnRunWouldConvertIt) {
    // One bad name in each place among good ones; every file's deck and
    // lines are those of a run on that name alone, in turn.
    const std::string banner =
        "melvar 1.0.0 - HyperChem .hin to AMPAC/GAMESS input deck converter\n"
        "Written by the trovik and melvar developers\n\n";
    const std::string config =
        "[General]\r\nTransform Default To Gamess\r\n\r\n[Append to Gamess]\r\n $BASIS GBASIS=PM3 $END\r\n";
    const std::map<std::string, std::string> given = {
        {"hin.cfg", config},
        {"a.hin", readBytes(EXAMPLES_DIR "/water.hin")},
        {"b.HIN", drawnMolecule(ammonium)},
        {"c.hin", drawnMolecule(methylRadical)},
        {"notes.txt", "not a molecule\r\n"},
        {"cut.hin", "mol 1\r\natom 1 - C ** - 0 0.5 -1.25 0\r\n"},
    };
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int exitStatus;
    };
    const Case cases[] = {
        {"not HIN first", {"notes.txt", "a.hin", "b.HIN"}, 1},
        {"not HIN in the middle", {"a.hin", "notes.txt", "b.HIN"}, 1},
        {"not HIN last", {"a.hin", "b.HIN", "notes.txt"}, 1},
        {"mixed-case extension", {"b.HIN", "x.Hin", "c.hin"}, 1},
        {"an empty word first", {"", "a.hin", "c.hin"}, 1},
        {"an empty word in the middle", {"a.hin", "", "b.HIN"}, 1},
        {"an empty word last", {"a.hin", "b.HIN", ""}, 1},
        {"a missing file", {"a.hin", "absent.hin", "c.hin"}, 1},
        {"a file cut short", {"cut.hin", "a.hin"}, 1},
        {"options among the names", {"a.hin", "-a", "notes.txt", "c.hin"}, 1},
        {"every name good", {"c.hin", "a.hin", "b.HIN"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options;
        for (const std::string& name : c.names) {
            if (name.starts_with("-")) options.push_back(name);
        }
        // Each name alone, with the same options, in a directory of its own.
        std::string wantOutput = banner;
        std::map<std::string, std::string> wantFiles = given;
        for (const std::string& name : c.names) {
            if (name.starts_with("-")) continue;
            if (name.empty()) {
                // Alone an empty word is a call without arguments.
                wantOutput += "This file not HIN\n";
                continue;
            }
            TempDir alone;
            for (const auto& [file, bytes] : given) testing_support::writeBytes(alone.file(file), bytes);
            std::vector<std::string> arguments = options;
            arguments.push_back(name);
            const RunResult run = runMelvar(alone.path(), arguments);
            ASSERT_TRUE(run.output.starts_with(banner)) << run.output;
            wantOutput += run.output.substr(banner.size());
            for (const auto& [file, bytes] : filesUnder(alone.path())) wantFiles[file] = bytes;
        }
        TempDir work;
        for (const auto& [file, bytes] : given) testing_support::writeBytes(work.file(file), bytes);
        const RunResult result = runMelvar(work.path(), c.names);
        EXPECT_EQ(wantOutput, result.output);
        EXPECT_EQ(c.exitStatus, result.exitStatus);
        EXPECT_EQ(wantFiles, filesUnder(work.path()));
    }
}

TEST(Arguments, HelpAndVersionWordsAnswerAndReadNothing) {
    // The usage line, then every option melvar takes, one line each.
    const std::string usage =
        "melvar 1.0.0 - HyperChem .hin to AMPAC/GAMESS input deck converter\n"
        "Written by the trovik and melvar developers\n\n"
        "Usage : Melvar FileName.hin ... [-K|/K]\n\n"
        "  -a, /a         AMPAC deck (.dat): any option with an A\n"
        "  -g, /g         GAMESS deck (.inp): any option with a G, which wins over an A\n"
        "  -i, /i         about melvar: any option with an I; nothing is converted\n"
        "  -h, --help     this list of options\n"
        "  -V, --version  the version\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    const Case cases[] = {
        {{"--help"}, usage},
        {{"mol.hin", "-h"}, usage},
        {{"-a", "bad.txt", "--help", "-i"}, usage},  // before any argument is looked at
        {{"--version"}, "melvar 1.0.0\n"},
        {{"mol.hin", "-V", "--help"}, "melvar 1.0.0\n"},  // the first of them answers
        {{"-v", "-H", "mol.hin"}, ""},                     // other words: options by their letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        TempDir work;
        testing_support::writeBytes(work.file("mol.hin"), readBytes(EXAMPLES_DIR "/water.hin"));
        const RunResult result = runMelvar(work.path(), c.arguments);
        if (c.output.empty()) {
            // "-v" and "-H" hold no A, G or I: mol.hin is converted.
            EXPECT_TRUE(std::string_view(result.output).ends_with("oK!\n")) << result.output;
            continue;
        }
        EXPECT_EQ(c.output, result.output);
        EXPECT_EQ(0, result.exitStatus);
        const std::map<std::string, std::string> onlyTheHinFile{{"mol.hin", readBytes(EXAMPLES_DIR "/water.hin")}};
        EXPECT_EQ(onlyTheHinFile, filesUnder(work.path()));
    }
}

TEST(Arguments, AnUnknownLongOptionIsRefusedBeforeAnythingIsTouched) {
    struct Case {
        std::vector<std::string> arguments;
        std::string refused;
    };
    const Case cases[] = {
        {{"--quiet", "mol.hin"}, "--quiet"},
        {{"mol.hin", "--overwrite"}, "--overwrite"},
        {{"-a", "mol.hin", "--HELP"}, "--HELP"},  // the words are whole and exact
        {{"--", "mol.hin"}, "--"},
        {{"bad.txt", "--version=2"}, "--version=2"},  // before any file name is looked at
        {{"--quiet", "--help"}, "--quiet"},           // the first of the words answers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        TempDir work;
        const std::map<std::string, std::string> before{{"mol.hin", readBytes(EXAMPLES_DIR "/water.hin")},
                                                        {"mol.inp", "an earlier deck\r\n"}};
        for (const auto& [name, bytes] : before) testing_support::writeBytes(work.file(name), bytes);
        const RunResult result = runMelvar(work.path(), c.arguments);
        EXPECT_EQ("melvar: unknown option " + c.refused + " (melvar --help lists them)\n", result.output);
        EXPECT_EQ(2, result.exitStatus);
        EXPECT_EQ(before, filesUnder(work.path())) << "no hin.cfg made, no deck touched";
    }
}

#ifndef _WIN32
/// A melvar started in `directory` and not waited for; given a gun, it is
/// executed only once the gun fires.
testing_support::StartedProgram startMelvar(const fs::path& directory, const std::vector<std::string>& arguments,
                                            const testing_support::StartGun* gun = nullptr) {
    testing_support::ProgramRun run;
    run.program = MELVAR_PROGRAM;
    run.arguments = arguments;
    run.directory = directory.string();
    run.startGun = gun;
    return testing_support::start(run);
}
#endif

/// Runs melvar in `directory` once for every list of arguments, all at the
/// same moment as far as the system allows: on POSIX the children are forked
/// first and wait for one start gun before they exec; on Windows one thread
/// each starts its program once all threads are there.
std::vector<RunResult> runMelvarsAtOnce(const fs::path& directory,
                                        const std::vector<std::vector<std::string>>& argumentLists) {
    std::vector<testing_support::ProgramResult> runs(argumentLists.size());
#ifdef _WIN32
    std::latch ready(static_cast<std::ptrdiff_t>(argumentLists.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < argumentLists.size(); ++i) {
        threads.emplace_back([&, i] {
            ready.arrive_and_wait();
            runs[i] = testing_support::runIn(directory.string(), MELVAR_PROGRAM, argumentLists[i]);
        });
    }
    for (std::thread& thread : threads) thread.join();
#else
    testing_support::StartGun gun;
    std::vector<testing_support::StartedProgram> started;
    for (const std::vector<std::string>& arguments : argumentLists)
        started.push_back(startMelvar(directory, arguments, &gun));
    gun.fire();
    for (std::size_t i = 0; i < started.size(); ++i) runs[i] = started[i].finish();
#endif
    std::vector<RunResult> results;
    for (const testing_support::ProgramResult& run : runs) results.push_back(consoleResult(run));
    return results;
}

TEST(FirstRun, SixteenMelvarsStartedAtOnceShareOneWholeHinCfg) {
    // Each converts a water of its own in a directory without hin.cfg: one of
    // them makes hin.cfg, and every one reads it whole, never half-written.
    constexpr int runs = 16;
    const auto hinName = [](int i) { return "water" + std::to_string(i) + ".hin"; };
    const auto deckName = [](int i) { return "water" + std::to_string(i) + ".inp"; };
    TempDir reference;
    std::vector<std::string> decks;
    for (int i = 0; i < runs; ++i) {
        testing_support::writeBytes(reference.file(hinName(i)), waterMolecule(1, i, -i, 0.5 * i));
        ASSERT_EQ(0, runMelvar(reference.path(), {hinName(i)}).exitStatus);
        decks.push_back(readBytes(reference.file(deckName(i))));
    }
    const std::string config = readBytes(reference.file("hin.cfg"));
#ifdef _WIN32
    constexpr int rounds = 2;  // under Wine each start takes a good part of a second when sixteen start at once
#else
    constexpr int rounds = 5;
#endif
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir work;
        for (int i = 0; i < runs; ++i) fs::copy_file(reference.path() / hinName(i), work.path() / hinName(i));
        std::vector<std::vector<std::string>> argumentLists;
        for (int i = 0; i < runs; ++i) argumentLists.push_back({hinName(i)});
        for (const RunResult& result : runMelvarsAtOnce(work.path(), argumentLists)) {
            EXPECT_EQ(0, result.exitStatus) << result.output;
            EXPECT_TRUE(std::string_view(result.output).ends_with("\n\noK!\n") ||
                        std::string_view(result.output).ends_with("with the default settings\noK!\n"))
                << result.output;
        }
        std::map<std::string, std::string> want{{"hin.cfg", config}};
        for (int i = 0; i < runs; ++i) {
            want[hinName(i)] = readBytes(reference.file(hinName(i)));
            want[deckName(i)] = decks[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(want, filesUnder(work.path()));
    }
}

#ifndef _WIN32
// ------------------------------------------------------------- interruptions

/// The names of melvar's new files in `directory`.
std::vector<std::string> newFilesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const std::string& name : testing_support::namesIn(directory)) {
        if (name.starts_with(".melvar-")) names.push_back(name);
    }
    return names;
}

/// Waits until `directory` holds a new file of at least `size` bytes, and
/// answers its name; "" when none comes within ten seconds.
std::string waitForNewFile(const fs::path& directory, std::uintmax_t size) {
    for (int i = 0; i < 100000; ++i) {
        for (const std::string& name : newFilesIn(directory)) {
            std::error_code ignored;
            if (fs::file_size(directory / name, ignored) >= size) return name;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return "";
}

/// `count` atom lines of a HIN file, numbered from `first`.
std::string atomLinesFrom(int first, int count) {
    std::string lines;
    for (int i = first; i < first + count; ++i) {
        lines += "atom " + std::to_string(i) + " - C ** - 0 " + std::to_string(i % 97) + ".125 -1.25 0.5 0\r\n";
    }
    return lines;
}

/// A HIN file that melvar reads as it is written: a FIFO, whose writing end
/// this test holds (never passed on to melvar), so that melvar waits in the
/// middle of the file for as long as the test likes.
class HinPipe {
public:
    explicit HinPipe(const fs::path& path) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        // Read and write: the open does not wait for a reader. Without
        // waiting: a writer whose reader has died must not hang the test.
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open the FIFO");
    }
    ~HinPipe() { close(); }
    /// Writes `bytes` on a thread of its own, as fast as melvar reads them.
    void write(std::string bytes) {
        if (writer_.joinable()) writer_.join();
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            for (std::size_t done = 0; done < bytes.size() && !stopping_;) {
                const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    return;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    /// Ends the file, once what was written has gone in unless melvar has died.
    void close(bool readerDied = false) {
        stopping_ = readerDied;
        if (writer_.joinable()) writer_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread writer_;
};

TEST(Interruptions, AnInterruptedRunErasesItsNewDeckAndEndsByItsSignal) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signalNumber));
        TempDir work;
        testing_support::writeBytes(work.file("mol.inp"), "an earlier deck\r\n");
        testing_support::writeBytes(work.file("hin.cfg"), "Transform Default To Gamess\r\n");
        HinPipe hin(work.path() / "mol.hin");
        testing_support::StartedProgram run = startMelvar(work.path(), {"mol.hin"});
        // About 3 MB of the file: the new deck has been written to for a while.
        hin.write("mol 1\r\n" + atomLinesFrom(1, 60000));
        ASSERT_NE("", waitForNewFile(work.path(), 1024 * 1024)) << "the new deck never grew";
        run.signal(signalNumber);
        const testing_support::ProgramResult result = run.finish();
        hin.close(true);
        EXPECT_EQ(signalNumber, result.signal) << "the run did not end by its signal";
        EXPECT_EQ(std::vector<std::string>{}, newFilesIn(work.path()));
        EXPECT_EQ("an earlier deck\r\n", readBytes(work.file("mol.inp")));
    }
}

TEST(Interruptions, SigtermInTheMiddleOfALargeFileOnItsThreadsLeavesNoNewFile) {
    // A file read by offsets, converted on several threads: the run is
    // stopped once its deck has grown to a few megabytes, then sent SIGTERM.
    // A run that ends before it could be stopped is tried on a larger file.
    TempDir work;
    testing_support::writeBytes(work.file("hin.cfg"), "Transform Default To Gamess\r\n");
    for (int atoms = 1000000, attempt = 0; attempt < 4; ++attempt, atoms *= 2) {
        SCOPED_TRACE(std::to_string(atoms) + " atoms");
        {
            std::ofstream file(work.file("big.hin"), std::ios::binary);
            file << "mol 1\r\n";
            for (int done = 0; done < atoms; done += 10000) file << atomLinesFrom(done + 1, 10000);
            file << "endmol 1\r\n";
        }
        testing_support::StartedProgram run = startMelvar(work.path(), {"big.hin"});
        const std::string newFile = waitForNewFile(work.path(), 4 * 1024 * 1024);
        run.signal(SIGSTOP);
        if (run.hasEnded() || newFile.empty() || !fs::exists(work.path() / newFile)) {
            run.signal(SIGCONT);
            run.finish();
            fs::remove(work.path() / "big.inp");
            continue;  // too quick to be caught in the middle
        }
        run.signal(SIGTERM);
        run.signal(SIGCONT);
        EXPECT_EQ(SIGTERM, run.finish().signal);
        EXPECT_EQ(std::vector<std::string>{}, newFilesIn(work.path()));
        EXPECT_FALSE(fs::exists(work.path() / "big.inp"));
        return;
    }
    FAIL() << "no run could be stopped in the middle of its file";
}

TEST(Interruptions, ALeftoverOfAKilledRunGoesButNeverTheNewFileOfARunningMelvar) {
    TempDir work;
    testing_support::writeBytes(work.file("hin.cfg"), "Transform Default To Gamess\r\n");
    testing_support::writeBytes(work.file("water.hin"), readBytes(EXAMPLES_DIR "/water.hin"));
    const std::string firstPart = "mol 1\r\n" + atomLinesFrom(1, 30000);
    const std::string lastPart = atomLinesFrom(30001, 1000) + "endmol 1\r\n";

    // A run in the middle of its file holds its new deck: another run in
    // the same directory leaves it, and the first one ends with its deck.
    HinPipe running(work.path() / "running.hin");
    testing_support::StartedProgram first = startMelvar(work.path(), {"running.hin"});
    running.write(firstPart);
    const std::string held = waitForNewFile(work.path(), 1);
    ASSERT_NE("", held);
    const RunResult meanwhile = runMelvar(work.path(), {"water.hin"});
    EXPECT_TRUE(std::string_view(meanwhile.output).ends_with("\noK!\n")) << meanwhile.output;
    EXPECT_TRUE(fs::exists(work.path() / held)) << "the running melvar's new deck was cleared away";
    running.write(lastPart);
    running.close();
    const testing_support::ProgramResult ended = first.finish();
    EXPECT_EQ(0, ended.exitStatus) << ended.output;
    testing_support::writeBytes(work.file("whole.hin"), firstPart + lastPart);
    ASSERT_EQ(0, runMelvar(work.path(), {"whole.hin"}).exitStatus);
    EXPECT_EQ(readBytes(work.file("whole.inp")), readBytes(work.file("running.inp")));

    // A run killed outright leaves its new deck; the next run clears it away.
    HinPipe killed(work.path() / "killed.hin");
    testing_support::StartedProgram victim = startMelvar(work.path(), {"killed.hin"});
    killed.write(firstPart);
    const std::string leftover = waitForNewFile(work.path(), 1);
    ASSERT_NE("", leftover);
    victim.signal(SIGKILL);
    EXPECT_EQ(SIGKILL, victim.finish().signal);
    killed.close(true);
    EXPECT_EQ(std::vector<std::string>{leftover}, newFilesIn(work.path()));
    const RunResult next = runMelvar(work.path(), {"water.hin"});
    EXPECT_TRUE(std::string_view(next.output).ends_with("\noK!\n")) << next.output;
    EXPECT_EQ(std::vector<std::string>{}, newFilesIn(work.path()));
}
#endif

}  // namespace
