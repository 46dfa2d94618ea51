// End-to-end runs of the built melvar in a fresh directory: the scenario
// folders (given/ is copied in, expect/ holds stdout, exit-status and every
// file left) and the real HyperChem files of the shared corpus.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::TempDir;

/// What a run of melvar gave.
struct RunResult {
    std::string output;
    int exitStatus = -1;
};

/// Runs melvar with `arguments` in `directory`; no shell is involved.
RunResult runMelvar(const fs::path& directory, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    std::string program = MELVAR_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    RunResult result;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return result;
}

/// Every regular file under `root`, by its path relative to `root`, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = readBytes(entry.path().string());
    }
    return files;
}

// ---------------------------------------------------------------- scenarios

std::vector<std::string> scenarioNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(MELVAR_SCENARIOS)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// The arguments of a scenario: one per line of given/args, none when empty.
std::vector<std::string> readArguments(const fs::path& argsFile) {
    std::vector<std::string> arguments;
    std::istringstream lines(readBytes(argsFile.string()));
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    return arguments;
}

class Scenario : public ::testing::TestWithParam<std::string> {};

TEST_P(Scenario, LeavesExactlyTheExpectedOutputAndFiles) {
    const fs::path scenario = fs::path(MELVAR_SCENARIOS) / GetParam();
    TempDir work;
    for (const fs::directory_entry& entry : fs::directory_iterator(scenario / "given")) {
        if (entry.path().filename() != "args") {
            fs::copy(entry.path(), work.path() / entry.path().filename(), fs::copy_options::recursive);
        }
    }
    const RunResult result = runMelvar(work.path(), readArguments(scenario / "given" / "args"));
    EXPECT_EQ(readBytes((scenario / "expect" / "stdout").string()), result.output);
    EXPECT_EQ(std::stoi(readBytes((scenario / "expect" / "exit-status").string())), result.exitStatus);
    const auto want = filesUnder(scenario / "expect" / "files");
    const auto got = filesUnder(work.path());
    for (const auto& [name, bytes] : want) {
        const auto found = got.find(name);
        if (found == got.end())
            ADD_FAILURE() << "missing file " << name;
        else
            EXPECT_EQ(bytes, found->second) << "in file " << name;
    }
    for (const auto& [name, bytes] : got) {
        EXPECT_TRUE(want.count(name)) << "unexpected file " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Melvar, Scenario, ::testing::ValuesIn(scenarioNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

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

/// The atoms of the first molecule, read independently of melvar: lines are
/// split at LF (a CR before it dropped), atom lines hold "atom n name symbol
/// type flags charge x y z ...".
std::vector<HinAtom> firstMoleculeAtoms(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const auto mol =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("mol 1", 0) == 0; });
    std::vector<HinAtom> atoms;
    for (auto line = mol + 1; line < lines.end(); ++line) {
        const std::vector<std::string> words = wordsOf(*line);
        if (words.empty()) break;
        if (words[0] == "atom") {
            atoms.push_back({words[3], std::stod(words[7]), std::stod(words[8]), std::stod(words[9])});
        } else if (words[0] != "vel" && words[0] != "res" && words[0] != "endres") {
            break;
        }
    }
    return atoms;
}

/// Atomic numbers 1 to 54, for the check of the deck's nuclear charges.
int atomicNumber(const std::string& symbol) {
    static const std::vector<std::string> symbols = {
        "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar",
        "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr",
        "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe"};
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
    const std::string deckName = file.substr(0, std::min<std::size_t>(file.find('.'), 8)) + ".inp";
    return {result, readBytes(work.file(deckName))};
}

class CorpusFile : public ::testing::TestWithParam<std::pair<std::string, int>> {};

TEST_P(CorpusFile, ConvertsEveryAtomOfTheFirstMolecule) {
    const auto& [file, atomCount] = GetParam();
    if (!fs::exists(corpusHin / file)) GTEST_SKIP() << "corpus file not found: " << (corpusHin / file).string();
    const std::vector<HinAtom> atoms = firstMoleculeAtoms(readBytes((corpusHin / file).string()));
    ASSERT_EQ(atomCount, static_cast<int>(atoms.size())) << "the reading in this test disagrees with the corpus notes";

    const auto [result, deck] = convertCorpusFile(file);
    EXPECT_EQ(0, result.exitStatus);
    std::string warnings;
    for (const HinAtom& atom : atoms) {
        if (atomicNumber(atom.symbol) == 0)
            warnings += "No such symbol - " + symbolField(atom) + "   Replace to Xx  (0)\n";
    }
    const std::string_view output = result.output;
    EXPECT_TRUE(output.ends_with(warnings + "oK!\n")) << output;

    const std::vector<std::string> lines = deckLines(deck);
    const auto c1 = std::find(lines.begin(), lines.end(), "C1");
    ASSERT_NE(lines.end(), c1);
    ASSERT_EQ(atoms.size() + 1, static_cast<std::size_t>(lines.end() - c1 - 1));
    EXPECT_EQ(" $END", lines.back());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const HinAtom& atom = atoms[i];
        const std::string& line = *(c1 + 1 + static_cast<std::ptrdiff_t>(i));
        SCOPED_TRACE(line);
        ASSERT_EQ(52u, line.size());
        EXPECT_EQ(symbolField(atom), line.substr(0, 3));
        EXPECT_EQ(atomicNumber(atom.symbol), std::stoi(line.substr(7, 2)));
        EXPECT_EQ(".0     ", line.substr(9, 7));
        const double coordinates[] = {atom.x, atom.y, atom.z};
        for (int axis = 0; axis < 3; ++axis) {
            const double written = std::stod(line.substr(16 + 12 * static_cast<std::size_t>(axis), 12));
            EXPECT_NEAR(coordinates[axis], written, 0.50000001e-7) << "axis " << axis;
        }
    }
}

// First-molecule atom counts as the corpus notes give them.
INSTANTIATE_TEST_SUITE_P(Hin, CorpusFile,
                         ::testing::Values(std::pair<std::string, int>{"ball_aspgluasnglnarg_res.hin", 88},
                                           std::pair<std::string, int>{"ball_hinfile_test4_signed_charges.hin", 29},
                                           std::pair<std::string, int>{"ball_mmff94vdw_br_zn.hin", 1},
                                           std::pair<std::string, int>{"ball_ruleevaluator_f_cl.hin", 5},
                                           std::pair<std::string, int>{"ball_water_216mol.hin", 3},
                                           std::pair<std::string, int>{"cdk_arorings_br_lf.hin", 23},
                                           std::pair<std::string, int>{"cdk_bug2984581_br_crlf.hin", 23},
                                           std::pair<std::string, int>{"cdk_connectivity1_crlf.hin", 57},
                                           std::pair<std::string, int>{"cdk_multiple_3mol.hin", 23},
                                           std::pair<std::string, int>{"obts_table_h_to_mt.hin", 109},
                                           std::pair<std::string, int>{"obts_twomodels_2mol.hin", 42}),
                         [](const ::testing::TestParamInfo<std::pair<std::string, int>>& info) {
                             return info.param.first.substr(0, info.param.first.find('.'));
                         });

TEST(Corpus, CrLfAndLfTwinsGiveTheSameDeck) {
    if (!fs::exists(corpusHin / "cdk_arorings_br_lf.hin")) GTEST_SKIP() << "corpus not found: " << corpusHin.string();
    EXPECT_EQ(convertCorpusFile("cdk_arorings_br_lf.hin").second,
              convertCorpusFile("cdk_bug2984581_br_crlf.hin").second);
}

}  // namespace
