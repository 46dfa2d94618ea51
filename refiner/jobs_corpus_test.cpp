// Real GAMESS-US jobs, each its input beside the log it wrote, refined as a
// user would refine them: the input lies beside the log as mol.inp. The
// log echoes only the first 50 of the input's cards, so the deck is right
// only where trovik reads the rest from the input: every group with the same
// cards, the $DATA head, the basis sets inside $DATA, and the last step's
// geometry (a Z-matrix computed from the step's Cartesians where the steps
// print none).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/archive_entries.h"
#include "tests/support/deck_geometry.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::readBytes;

const std::filesystem::path jobs = CORPUS_DIR "/gamess/jobs";

using testing_support::linesOf;
const std::vector<std::string>& ownArchive = testing_support::trovikOwnArchiver;

/// A card as the comparison takes it: the 80 columns GAMESS reads,
/// upper-cased, without trailing blanks.
std::string card(const std::string& line) {
    std::string text = line.substr(0, 80);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

/// The groups of an input, by name, each its cards; a name that comes
/// twice keeps its cards in order.
std::multimap<std::string, std::vector<std::string>> groupsOf(const std::vector<std::string>& lines) {
    std::multimap<std::string, std::vector<std::string>> groups;
    std::string name;
    std::vector<std::string> cards;
    for (const std::string& line : lines) {
        const std::string text = card(line);
        if (name.empty()) {
            if (text.size() < 3 || text[0] != ' ' || text[1] != '$') continue;
            name = text.substr(1, text.find(' ', 1) - 1);
            if (name == "$END") {
                name.clear();
                continue;
            }
            cards = {text};
            if (text.find("$END", 1 + name.size()) == std::string::npos) continue;
        } else {
            cards.push_back(text);
            if (text.find("$END") == std::string::npos) continue;
        }
        groups.emplace(name, cards);
        name.clear();
    }
    return groups;
}

bool isC1(const std::string& pointGroup) { return pointGroup.find("C1") != std::string::npos; }

/// The index of the first line at or after `from` that begins with `text`.
std::size_t find(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].starts_with(text)) return i;
    }
    return lines.size();
}

/// The atom lines of a Cartesian block that starts at `marker`.
std::vector<std::string> blockAt(const std::vector<std::string>& lines, std::size_t marker) {
    std::vector<std::string> atoms;
    for (std::size_t i = marker + 3; i < lines.size() && !lines[i].empty() && !lines[i].starts_with(" COORDINATES"); ++i) {
        atoms.push_back(lines[i]);
    }
    return atoms;
}

/// The inline basis of each atom in the input's $DATA: the cards after the
/// atom's card up to the blank card that ends them (none where the input
/// names its basis in $BASIS).
std::vector<std::vector<std::string>> inlineBasisOf(const std::vector<std::string>& body) {
    std::vector<std::vector<std::string>> basis;
    bool inBasis = false;
    for (const std::string& line : body) {
        const std::string text = card(line);
        if (inBasis) {
            basis.back().push_back(text);
            inBasis = !text.empty();
        } else if (!basis.empty() && basis.back().empty() && !text.empty() && text.find('.') == std::string::npos) {
            basis.back().push_back(text);  // a shell card: a letter and a count
            inBasis = true;
        } else if (!text.empty()) {
            basis.push_back({});  // an atom's card
        } else {
            break;
        }
    }
    return basis;
}

struct Job {
    const char* name;
    bool zmatrix;       ///< the input asks for COORD=ZMT or ZMTMPC
    bool allAtoms;      ///< the deck lists every atom: C1, or COORD=CART
    bool inlineBasis;   ///< the input gives the basis inside $DATA
    bool bohr = false;  ///< UNITS=BOHR: the deck's coordinates in bohr
};

class RefinerJobs : public ::testing::TestWithParam<Job> {};

TEST_P(RefinerJobs, TheDeckIsTheRunsOwnInputWithTheLastGeometry) {
    const Job& job = GetParam();
    const std::filesystem::path log = jobs / (std::string(job.name) + ".log");
    const std::filesystem::path input = jobs / (std::string(job.name) + ".inp");
    if (!std::filesystem::exists(log)) GTEST_SKIP() << "corpus file not available: " << log;
    testing_support::TempDir dir;
    testing_support::copyWritable(log, dir.path() / "mol.log");
    testing_support::copyWritable(input, dir.path() / "mol.inp");
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ownArchive);
    ASSERT_EQ(0, result.exitStatus) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find(" - it is not in the deck")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("the deck lacks the rest")) << result.output;
    EXPECT_EQ(std::vector<std::string>{"mol.zip"}, testing_support::namesIn(dir));

    const std::map<std::string, std::string> archive = testing_support::archiveEntries(dir.file("mol.zip"));
    ASSERT_EQ(1u, archive.count("mol.inp"));
    EXPECT_EQ(readBytes(input.string()), archive.at("mol.in~")) << "the user's input is archived as it was";
    const std::vector<std::string> deck = linesOf(archive.at("mol.inp"));
    const std::vector<std::string> inputLines = linesOf(readBytes(input.string()));

    // Every group of the input, card for card; $DATA is checked below, and
    // so are the groups that a restart changes: $EFRAG's points are the kept
    // step's, and the input's $GRAD, of its first geometry, is left out.
    auto wantGroups = groupsOf(inputLines);
    auto gotGroups = groupsOf(deck);
    for (const char* changed : {"$DATA", "$EFRAG", "$GRAD"}) {
        wantGroups.erase(changed);
        gotGroups.erase(changed);
    }
    EXPECT_EQ(wantGroups, gotGroups);
    EXPECT_EQ(0u, groupsOf(deck).count("$GRAD"));

    // The $DATA head as the input has it, then the geometry.
    const std::size_t inputData = find(inputLines, " $DATA") < inputLines.size() ? find(inputLines, " $DATA")
                                                                                  : find(inputLines, " $data");
    const std::size_t deckData = find(deck, " $DATA");
    ASSERT_LT(inputData, inputLines.size());
    ASSERT_LT(deckData, deck.size());
    const std::size_t headLines = isC1(card(inputLines[inputData + 2])) ? 2 : 3;
    for (std::size_t i = 1; i <= headLines; ++i) {
        EXPECT_EQ(card(inputLines[inputData + i]), card(deck[deckData + i])) << "line " << i << " of the $DATA head";
    }
    const std::size_t bodyStart = deckData + headLines + 1;
    const std::size_t bodyEnd = find(deck, " $END", bodyStart);
    ASSERT_LT(bodyEnd, deck.size());
    const std::vector<std::string> body(deck.begin() + static_cast<long>(bodyStart), deck.begin() + static_cast<long>(bodyEnd));

    // The geometry of the last step, as the trimmed log shows it.
    const std::vector<std::string> trimmed = linesOf(archive.at("mol.log"));
    const std::size_t step = find(trimmed, "**************************** FINAL STEP");
    ASSERT_LT(step, trimmed.size());
    const std::vector<std::string> allAtoms = blockAt(trimmed, find(trimmed, " COORDINATES OF ALL ATOMS ARE", step));
    ASSERT_FALSE(allAtoms.empty());
    if (job.zmatrix) {
        const auto positions = testing_support::positionsOfZmatrix(body);
        ASSERT_EQ(allAtoms.size(), positions.size()) << "a Z-matrix of every atom";
        const auto step = testing_support::positionsOfCartesian(allAtoms);
        EXPECT_LT(testing_support::largestDistanceDifference(positions, step), 1e-4);
        EXPECT_TRUE(testing_support::sameHandedness(positions, step)) << "the deck's molecule is the step's mirror image";
        return;
    }
    const std::vector<std::string> atoms =
        job.allAtoms ? allAtoms : blockAt(trimmed, find(trimmed, " COORDINATES OF SYMMETRY UNIQUE ATOMS", step));
    std::vector<std::string> want;
    const std::size_t bodyOfInput = inputData + headLines + 1;
    const auto basis = inlineBasisOf(std::vector<std::string>(inputLines.begin() + static_cast<long>(bodyOfInput),
                                                              inputLines.end()));
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        want.push_back(card(atoms[i]));
        if (job.inlineBasis && i < basis.size()) want.insert(want.end(), basis[i].begin(), basis[i].end());
    }
    std::vector<std::string> got;
    for (const std::string& line : body) got.push_back(card(line));
    if (!job.bohr) {
        EXPECT_EQ(want, got);
        return;
    }
    // In bohr: the same atoms and basis cards, each atom where the step has it.
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto wantAt = testing_support::positionsOfCartesian({want[i]});
        const auto gotAt = testing_support::positionsOfCartesian({got[i]});
        ASSERT_EQ(wantAt.size(), gotAt.size()) << want[i] << " / " << got[i];
        for (std::size_t k = 0; k < wantAt.size(); ++k) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(wantAt[k][axis], gotAt[k][axis] * 0.52917724924, 1e-8) << got[i];
            }
        }
        if (wantAt.empty()) {
            EXPECT_EQ(want[i], got[i]);
        }
    }
}

TEST_P(RefinerJobs, WithoutItsInputTheDeckIsTheEchosAndTheRunSaysWhatItLacks) {
    const Job& job = GetParam();
    const std::filesystem::path log = jobs / (std::string(job.name) + ".log");
    if (!std::filesystem::exists(log)) GTEST_SKIP() << "corpus file not available: " << log;
    testing_support::TempDir dir;
    testing_support::copyWritable(log, dir.path() / "mol.log");
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ownArchive);
    EXPECT_EQ(1, result.exitStatus) << result.output;
    EXPECT_TRUE(result.output.starts_with(
        "mol.log shows only the first 50 input cards and mol.inp is not its input - the deck lacks the rest\n"))
        << result.output;
    // The deck begins with the echoed cards, as it always did.
    const std::vector<std::string> original = linesOf(readBytes(log.string()));
    const std::vector<std::string> deck = linesOf(testing_support::archiveEntries(dir.file("mol.zip")).at("mol.inp"));
    const std::size_t echo = find(original, " INPUT CARD>");
    ASSERT_LT(echo, original.size());
    for (std::size_t i = 0; i < 10 && i < deck.size(); ++i) EXPECT_EQ(card(original[echo + i].substr(12)), card(deck[i]));
}

INSTANTIATE_TEST_SUITE_P(RealJobs, RefinerJobs,
                         ::testing::Values(Job{"pes_opt-acthcp", true, false, false}, Job{"pes_opt-pqq", true, false, false},
                                           Job{"pes_opt-watdim", true, false, false},
                                           Job{"pes_sadpt-culot1", true, false, false},
                                           Job{"pes_sadpt-ihrep", false, true, false},
                                           Job{"solvent_efp1_wat2-af", false, true, true, true},
                                           Job{"solvent_pcm_pcm-efp-acetone", false, true, false},
                                           Job{"standard_exam25", true, false, false},
                                           Job{"tddft_sf-u-opt", false, true, false}),
                         [](const ::testing::TestParamInfo<Job>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

TEST(RefinerJobs, ASecondRunOnTheUnpackedLogAndDeckKeepsTheDeck) {
    const std::filesystem::path log = jobs / "pes_opt-watdim.log";
    if (!std::filesystem::exists(log)) GTEST_SKIP() << "corpus file not available: " << log;
    testing_support::TempDir dir;
    testing_support::copyWritable(log, dir.path() / "mol.log");
    testing_support::copyWritable(jobs / "pes_opt-watdim.inp", dir.path() / "mol.inp");
    ASSERT_EQ(0, testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ownArchive).exitStatus);
    // The user unpacks the trimmed log and the deck, and runs trovik again:
    // the echo of the trimmed log is cut, and mol.inp is the deck, not the input.
    const auto first = testing_support::archiveEntries(dir.file("mol.zip"));
    testing_support::writeBytes(dir.file("mol.log"), first.at("mol.log"));
    testing_support::writeBytes(dir.file("mol.inp"), first.at("mol.inp"));
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ownArchive);
    EXPECT_EQ(0, result.exitStatus) << result.output;
    EXPECT_TRUE(result.output.starts_with("mol.inp is the deck of an earlier run on mol.log - kept\n")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("the deck lacks the rest")) << result.output;
    const auto second = testing_support::archiveEntries(dir.file("mol.zip"));
    EXPECT_EQ(first.at("mol.inp"), second.at("mol.inp")) << "the deck with its $HESS stays the deck";
    EXPECT_NE(std::string::npos, second.at("mol.inp").find(" $HESS"));
    EXPECT_EQ(0u, second.count("mol.in~.~1~")) << "no backup of the deck was made";
    EXPECT_EQ(std::vector<std::string>{"mol.zip"}, testing_support::namesIn(dir));
}

TEST(RefinerJobs, TwoJobsInOneLogGiveTheDeckOfTheJobWhoseStepIsKept) {
    const std::filesystem::path first = jobs / "pes_opt-watdim.log";
    const std::filesystem::path second = jobs / "solvent_efp1_wat2-af.log";
    if (!std::filesystem::exists(first) || !std::filesystem::exists(second)) GTEST_SKIP() << "corpus files not available";
    const std::string leg1 = readBytes(first.string()), leg2 = readBytes(second.string());
    testing_support::TempDir dir;
    testing_support::writeBytes(dir.file("mol.log"), leg1 + leg2);
    testing_support::copyWritable(jobs / "solvent_efp1_wat2-af.inp", dir.path() / "mol.inp");
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ownArchive);
    ASSERT_EQ(0, result.exitStatus) << result.output;
    const auto archive = testing_support::archiveEntries(dir.file("mol.zip"));
    const std::vector<std::string> deck = linesOf(archive.at("mol.inp"));
    // The second job's groups, none of the first's.
    const auto groups = groupsOf(deck);
    EXPECT_EQ(1u, groups.count("$EFRAG"));
    EXPECT_EQ(0u, groups.count("$ZMAT"));

    // The first job's head, the second job's from its echo on, the banner.
    const std::vector<std::string> l1 = linesOf(leg1), l2 = linesOf(leg2), trimmed = linesOf(archive.at("mol.log"));
    const std::string searchPoint = " BEGINNING GEOMETRY SEARCH POINT NSERCH=";
    std::vector<std::string> want(l1.begin(), l1.begin() + static_cast<long>(find(l1, searchPoint)));
    want.insert(want.end(), l2.begin() + static_cast<long>(find(l2, " INPUT CARD>")),
                l2.begin() + static_cast<long>(find(l2, searchPoint)));
    want.insert(want.end(), {"", "**************************** FINAL STEP ****************************", ""});
    ASSERT_GT(trimmed.size(), want.size());
    EXPECT_EQ(want, std::vector<std::string>(trimmed.begin(), trimmed.begin() + static_cast<long>(want.size())));
}

}  // namespace
