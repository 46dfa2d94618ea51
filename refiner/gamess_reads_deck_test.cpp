// Every real job of the corpus with its input beside the log, refined as a
// user would refine it, and its deck read back the way GAMESS reads a deck:
// the molecule GAMESS makes of it (its units, its point group's images, its
// fragments, its FMO atoms) is the kept step's, every group of the input is
// there, quoted text stands as typed, and no gradient of another geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/archive_entries.h"
#include "tests/support/deck_geometry.h"
#include "tests/support/gamess_deck.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = testing_support;

const std::filesystem::path jobs = CORPUS_DIR "/gamess/jobs";

/// A card as GAMESS compares it: its 80 columns, upper-cased outside quotes,
/// without trailing blanks; COORD=CART and PRINAXIS read as the deck asks
/// for them, COORD=UNIQUE.
std::string comparable(const std::string& card) {
    std::string text = card.substr(0, 80);
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Text in quotes that close on the card keeps its case.
        const std::size_t close = text[at] == '\'' || text[at] == '"' ? text.find(text[at], at + 1) : std::string::npos;
        if (close != std::string::npos) {
            at = close;
        } else if (text[at] >= 'a' && text[at] <= 'z') {
            text[at] = static_cast<char>(text[at] - 32);
        }
    }
    for (const std::string coord : {"COORD=CART", "COORD=PRINAXIS"}) {
        const std::size_t at = text.find(coord);
        if (at != std::string::npos) text.replace(at, coord.size(), "COORD=UNIQUE");
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::vector<std::string> comparableCards(const ts::DeckGroup& group) {
    std::vector<std::string> cards;
    for (const std::string& card : group.cards) cards.push_back(comparable(card));
    return cards;
}

/// The quoted texts of a card, quotes and all.
std::vector<std::string> quotedTexts(const std::string& card) {
    std::vector<std::string> texts;
    for (std::size_t at = card.find_first_of("'\""); at != std::string::npos; at = card.find_first_of("'\"", at + 1)) {
        const std::size_t close = card.find(card[at], at + 1);
        if (close == std::string::npos) break;
        texts.push_back(card.substr(at, close - at + 1));
        at = close;
    }
    return texts;
}

struct Job {
    const char* name;
    const char* lines = "";  ///< lines the run must print (each ends in "\n")
};

class GamessReadsTheDeck : public ::testing::TestWithParam<Job> {};

TEST_P(GamessReadsTheDeck, AsTheJobThatRanFromItsKeptStep) {
    const Job& job = GetParam();
    const std::filesystem::path log = jobs / (std::string(job.name) + ".log");
    const std::filesystem::path input = jobs / (std::string(job.name) + ".inp");
    if (!std::filesystem::exists(log)) GTEST_SKIP() << "corpus file not available: " << log;
    ts::TempDir dir;
    ts::copyWritable(log, dir.path() / "mol.log");
    ts::copyWritable(input, dir.path() / "mol.inp");
    const auto result = ts::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ts::trovikOwnArchiver);
    ASSERT_EQ(0, result.exitStatus) << result.output;
    EXPECT_TRUE(result.output.starts_with(job.lines)) << result.output;
    const auto archive = ts::archiveEntries(dir.file("mol.zip"));
    ASSERT_EQ(1u, archive.count("mol.inp"));

    const std::string inputText = ts::readBytes(input.string());
    const ts::GamessDeck given = ts::readGamessDeck(inputText);
    ts::GamessDeck deck;
    ASSERT_NO_THROW(deck = ts::readGamessDeck(archive.at("mol.inp"))) << archive.at("mol.inp");
    const ts::LogStep step = ts::readLogStep(archive.at("mol.log"), ts::WhichStep::kept);

    // The molecule GAMESS makes of the deck is the kept step's.
    if (deck.fmo) {
        EXPECT_LT(ts::largestDistanceInOrder(deck.fmoAtoms, step.allAtoms), 1e-4) << "$FMOXYZ";
    } else if (deck.coord == "FRAGONLY") {
        EXPECT_FALSE(deck.hasData);
    } else if (deck.coord == "UNIQUE") {
        EXPECT_LT(ts::largestDistanceAsSets(deck.atoms, step.allAtoms), 1e-4) << "the atoms and their images";
    } else {
        EXPECT_LT(ts::largestDistanceDifference(ts::positionsOf(deck.atoms), ts::positionsOf(step.allAtoms)), 1e-4)
            << "every interatomic distance";
    }
    if (given.hasEfrag) {
        ASSERT_TRUE(deck.hasEfrag);
        EXPECT_LT(ts::largestFragmentDistance(deck.fragments, step.fragments), 1e-4) << "the fragments";
    }
    EXPECT_EQ(given.units, deck.units);
    EXPECT_EQ(given.basisInData, deck.basisInData) << "the basis inside $DATA";

    // Every group of the input but those a restart changes, card for card.
    std::multimap<std::string, std::vector<std::string>> want, got;
    for (const ts::DeckGroup& group : given.groups) {
        if (group.name != "DATA" && group.name != "EFRAG" && group.name != "FMOXYZ" && group.name != "GRAD") {
            want.emplace(group.name, comparableCards(group));
        }
    }
    for (const ts::DeckGroup& group : deck.groups) {
        if (group.name != "DATA" && group.name != "EFRAG" && group.name != "FMOXYZ") got.emplace(group.name, comparableCards(group));
    }
    EXPECT_EQ(want, got);
    // The input's gradient belongs to its first geometry.
    EXPECT_EQ(nullptr, ts::findGroup(deck, "GRAD"));
    // Quoted text, such as a file name, as typed.
    for (const ts::DeckGroup& group : given.groups) {
        for (const std::string& card : group.cards) {
            for (const std::string& quoted : quotedTexts(card)) {
                EXPECT_NE(std::string::npos, archive.at("mol.inp").find(quoted)) << quoted;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealJobs, GamessReadsTheDeck,
    ::testing::Values(Job{"ci_guga-hf-hf-opt"}, Job{"dftb_exam03"}, Job{"exotic_efield"}, Job{"mcp_mcp-y-wat2-fmo"},
                      Job{"mcp_mcp-y-wat2-rhf"}, Job{"pes_opt-acthcp"}, Job{"pes_opt-pqq"}, Job{"pes_opt-watdim"},
                      Job{"pes_sadpt-culot1"},
                      Job{"pes_sadpt-ihrep", "mol.log: the input's $GRAD belongs to its first geometry - left out\n"},
                      Job{"solvent_efp1_wat2-af"}, Job{"solvent_efp2_efp2-6h2o"}, Job{"solvent_pcm_pcm-efp-acetone"},
                      Job{"standard_exam25"},
                      Job{"standard_exam31", "mol.log: GAMESS ran the job in C1 - the deck says C1\n"},
                      Job{"tddft_sf-u-opt"}),
    [](const ::testing::TestParamInfo<Job>& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

}  // namespace
