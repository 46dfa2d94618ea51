// Real GAMESS and Firefly logs, written by the programs themselves: every one
// that holds an optimisation gives a deck with the geometry of its last step
// and a trimmed log of head plus last step.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/archive_entries.h"
#include "tests/support/deck_geometry.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::namesIn;
using testing_support::readBytes;

const std::filesystem::path corpus = CORPUS_DIR "/gamess";

const std::vector<std::string>& ownArchive = testing_support::trovikOwnArchiver;

/// The lines of a real log, each cut to the 200 characters trovik keeps;
/// none of them holds a lone CR or a Ctrl-Z.
std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines = testing_support::linesOf(bytes);
    for (std::string& line : lines) line.resize(std::min<std::size_t>(line.size(), 200));
    return lines;
}

bool isStepHeader(const std::string& line) {
    return line.starts_with("1NSERCH=") || line.starts_with(" NSERCH=") ||
           line.starts_with(" BEGINNING GEOMETRY SEARCH POINT NSERCH=");
}

bool isScfBanner(const std::string& line) {
    const std::size_t last = line.find_last_not_of(' ');
    return last != std::string::npos && line.substr(0, last + 1).ends_with(" SCF CALCULATION");
}

/// The first line from `from` on that is an SCF banner, before any line that
/// heads an iteration table or a step; lines.size() for none.
std::size_t scfBannerFrom(const std::vector<std::string>& lines, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (isScfBanner(lines[i])) return i;
        if (lines[i].starts_with(" ITER EX") || isStepHeader(lines[i])) break;
    }
    return lines.size();
}

/// What the trimmed log keeps of the first step (at `first`) for a reader
/// that needs an SCF banner before the kept step's (at `last`) iteration
/// table: the first step's banner and its table, up to the blank line that
/// ends it, when neither the head nor the kept step shows a banner first.
std::vector<std::string> firstStepScf(const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
    if (first == last || std::any_of(lines.begin(), lines.begin() + static_cast<long>(first), isScfBanner)) return {};
    const std::size_t banner = scfBannerFrom(lines, first + 1);
    if (banner == lines.size() || scfBannerFrom(lines, last + 1) != lines.size()) return {};
    std::size_t end = banner + 1;
    while (end < lines.size() && !lines[end].starts_with(" ITER EX")) ++end;
    while (end < lines.size() && lines[end].find_first_not_of(' ') != std::string::npos) ++end;
    return {lines.begin() + static_cast<long>(banner), lines.begin() + static_cast<long>(end)};
}

/// What a careful reader of the log expects trovik to make of it.
struct Expectation {
    std::vector<std::string> trimmed;   ///< lines of the trimmed log
    std::vector<std::string> firstStepScf;  ///< what it keeps of the first step, after the head
    std::vector<std::string> geometry;  ///< the final geometry lines of the deck
    std::vector<std::string> allAtoms;  ///< the last step's block of all atoms
};

/// Where the deck's geometry comes from.
enum class Geometry {
    Printed,   ///< the step's Z-matrix, or its symmetry-unique atoms (all atoms for C1)
    Computed,  ///< a Z-matrix computed from the block of all atoms: the steps print none
};

Expectation expectFromLog(const std::vector<std::string>& lines, bool zmatrix, Geometry geometry = Geometry::Printed) {
    Expectation want;
    const auto first = std::find_if(lines.begin(), lines.end(), isStepHeader) - lines.begin();
    const auto last = lines.rend() - std::find_if(lines.rbegin(), lines.rend(), isStepHeader) - 1;
    want.trimmed.assign(lines.begin(), lines.begin() + first);
    want.firstStepScf = firstStepScf(lines, static_cast<std::size_t>(first), static_cast<std::size_t>(last));
    want.trimmed.insert(want.trimmed.end(), want.firstStepScf.begin(), want.firstStepScf.end());
    want.trimmed.insert(want.trimmed.end(),
                        {"", "**************************** FINAL STEP ****************************", ""});
    const std::size_t lastStep = static_cast<std::size_t>(last);
    auto findAfter = [&](const std::string& marker) {
        for (std::size_t i = lastStep; i < lines.size(); ++i) {
            if (lines[i].starts_with(marker)) return i;
        }
        return lines.size();
    };
    std::vector<std::string> step(lines.begin() + last, lines.end());
    for (std::size_t i = findAfter(" COORDINATES OF ALL ATOMS ARE") + 3;
         i < lines.size() && !lines[i].empty() && !lines[i].starts_with(" COORDINATES"); ++i) {
        want.allAtoms.push_back(lines[i]);
    }
    if (zmatrix && geometry == Geometry::Computed) {
        want.geometry = want.allAtoms;  // held against the deck's Z-matrix by distances
    } else if (zmatrix) {
        for (std::size_t i = findAfter(" THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS") + 1;
             i < lines.size() && !lines[i].empty(); ++i) {
            want.geometry.push_back(lines[i]);
        }
    } else {
        std::size_t marker = findAfter(" COORDINATES OF SYMMETRY UNIQUE ATOMS");
        if (marker == lines.size()) marker = findAfter(" COORDINATES OF ALL ATOMS ARE");
        if (marker + 2 < lines.size()) {
            step[marker - lastStep + 1].clear();  // column heading and rule are dropped
            step[marker - lastStep + 2].clear();
            for (std::size_t i = marker + 3; i < lines.size() && !lines[i].empty() && !lines[i].starts_with(" COORDINATES"); ++i) {
                want.geometry.push_back(lines[i]);
            }
        }
    }
    want.trimmed.insert(want.trimmed.end(), step.begin(), step.end());
    return want;
}

/// The deck's head: the echoed cards up to the one that opens $DATA (" $DATA"
/// from column 1), upper-cased, then the title, the point group and, unless
/// that is C1, one more line, as they stand. A COORD=CART or PRINAXIS card
/// asks for COORD=UNIQUE, without the blanks after it; a job that GAMESS
/// ran in C1 (`ranInC1`) gets C1 for its point group.
std::vector<std::string> expectedDeckHead(const std::vector<std::string>& lines, bool ranInC1) {
    std::vector<std::string> head;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(" INPUT C")) continue;
        std::string card = lines[i].size() > 12 ? lines[i].substr(12) : "";
        std::transform(card.begin(), card.end(), card.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        for (const std::string coord : {"COORD=CART", "COORD=PRINAXIS"}) {
            const std::size_t at = card.find(coord);
            if (at == std::string::npos) continue;
            card = card.substr(0, at) + "COORD=UNIQUE" + card.substr(at + coord.size());
            card.erase(card.find_last_not_of(' ') + 1);
        }
        head.push_back(card);
        if (!card.starts_with(" $DATA")) continue;
        head.push_back(lines[i + 1].substr(12));
        if (ranInC1) {
            head.push_back("C1");
        } else {
            head.push_back(lines[i + 2].substr(12));
            if (lines[i + 2].find("C1") == std::string::npos && lines[i + 2].find("c1") == std::string::npos) {
                head.push_back(lines[i + 3].substr(12));
            }
        }
        break;
    }
    return head;
}

/// The deck's lines after the head that the first pass copies, up to the
/// " $END" that closes the geometry (`laterCards` lines follow it).
std::vector<std::string> deckGeometry(const std::vector<std::string>& deck, std::size_t laterCards) {
    const auto data = std::find_if(deck.begin(), deck.end(), [](const std::string& l) {
        return l.find_first_not_of(' ') != std::string::npos && l.substr(l.find_first_not_of(' ')).starts_with("$DATA");
    });
    if (data == deck.end() || deck.end() - data < 3 || deck.size() < laterCards + 1) return {};
    const std::string& group = *(data + 2);
    const bool c1 = group.find("C1") != std::string::npos || group.find("c1") != std::string::npos;
    const auto start = data + (c1 ? 3 : 4);
    const auto end = deck.end() - static_cast<long>(laterCards) - 1;  // the " $END" of the geometry
    if (start >= end) return {};
    return {start, end};
}

/// The `count` echoed cards that follow the $DATA group's $END card,
/// upper-cased, as the deck holds them after its own " $END".
std::vector<std::string> laterCardsOf(const std::vector<std::string>& lines, std::size_t count) {
    std::size_t i = 0;
    while (i < lines.size() && !(lines[i].starts_with(" INPUT C") && lines[i].find("$DATA") != std::string::npos)) ++i;
    while (i < lines.size() && !(lines[i].starts_with(" INPUT C") && lines[i].substr(12).starts_with(" $END"))) ++i;
    std::vector<std::string> cards;
    for (++i; cards.size() < count && i < lines.size(); ++i) {
        std::string card = lines[i].substr(12);
        std::transform(card.begin(), card.end(), card.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        cards.push_back(card);
    }
    return cards;
}

struct RealLog {
    const char* file;
    bool zmatrix;
    std::size_t atoms;              ///< geometry lines of the final step in the deck
    std::size_t laterCards = 0;     ///< cards of whole groups after $DATA, which follow the deck's " $END"
    const char* cutGroup = nullptr; ///< the group that the end of the echo cuts off
    Geometry geometry = Geometry::Printed;
    bool echoCut = false;           ///< the log echoes 50 cards, and no input beside it gives the rest
    bool ranInC1 = false;           ///< a symmetric input whose steps print no unique atoms
};

class RefinerCorpus : public ::testing::TestWithParam<RealLog> {};

TEST_P(RefinerCorpus, DeckHoldsTheLastStepAndTheLogKeepsHeadAndLastStep) {
    const RealLog& log = GetParam();
    const std::filesystem::path source = corpus / log.file;
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "corpus file not available: " << source;
    testing_support::TempDir dir;
    const std::string name = source.filename().string();
    testing_support::copyWritable(source, dir.path() / name);
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {name}, {"TROVIK_ARCHIVER=true"});
    // An archiver that makes no archive leaves every file: no success.
    ASSERT_EQ(1, result.exitStatus) << result.output;
    ASSERT_TRUE(result.output.ends_with("oK!\n")) << result.output;

    const std::vector<std::string> original = splitLines(readBytes(source.string()));
    const Expectation want = expectFromLog(original, log.zmatrix, log.geometry);
    const std::string base = name.substr(0, name.find('.'));
    const std::vector<std::string> deck = splitLines(readBytes((dir.path() / (base + ".inp")).string()));
    EXPECT_EQ(log.atoms, want.geometry.size()) << "the log's own last block";
    const std::vector<std::string> head = expectedDeckHead(original, log.ranInC1);
    ASSERT_GE(deck.size(), head.size());
    EXPECT_EQ(head, std::vector<std::string>(deck.begin(), deck.begin() + static_cast<long>(head.size())));
    if (log.geometry == Geometry::Computed) {
        const auto positions = testing_support::positionsOfZmatrix(deckGeometry(deck, log.laterCards));
        ASSERT_EQ(log.atoms, positions.size());
        const auto step = testing_support::positionsOfCartesian(want.allAtoms);
        EXPECT_LT(testing_support::largestDistanceDifference(positions, step), 1e-4);
        EXPECT_TRUE(testing_support::sameHandedness(positions, step)) << "the deck's molecule is the step's mirror image";
    } else {
        EXPECT_EQ(want.geometry, deckGeometry(deck, log.laterCards));
    }
    ASSERT_GT(deck.size(), log.laterCards);
    EXPECT_EQ(" $END", deck[deck.size() - log.laterCards - 1]);
    EXPECT_EQ(laterCardsOf(original, log.laterCards),
              std::vector<std::string>(deck.end() - static_cast<long>(log.laterCards), deck.end()));
    EXPECT_EQ(std::string::npos, result.output.find("No final geometry found")) << result.output;
    const std::string echoCutLine = name + " shows only the first 50 input cards and " + base +
                                    ".inp is not its input - the deck lacks the rest\n";
    EXPECT_EQ(log.echoCut, result.output.find(echoCutLine) != std::string::npos) << result.output;
    const std::string cutLine = name + " shows only part of " + (log.cutGroup ? log.cutGroup : "") + " - it is not in the deck\n";
    EXPECT_EQ(log.cutGroup != nullptr, result.output.find(cutLine) != std::string::npos) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("shows no $DATA card")) << result.output;

    const std::string trimmed = readBytes((dir.path() / name).string());
    if (std::count_if(original.begin(), original.end(), isStepHeader) == 1) {
        EXPECT_EQ(readBytes(source.string()), trimmed) << "a one-step log stays as it is";
    } else {
        // GAMESS of the 1990s, PC GAMESS and Firefly print the SCF banner in
        // the first step alone, GAMESS-US since 2003 in every step (and an
        // MCSCF run, firefly82_exam06, none).
        const std::string_view bannerOnce[] = {
            "gamess1998_cl2o_cnv2_10steps.log",           "pcgamess62_dvb_cnh2_cart_24steps_crlf.log",
            "pcgamess71_2wat_c1_cart_unconverged_crlf.log", "pcgamess71_exam12_dnh4_8steps_crlf.log",
            "firefly82_exam12_dnh4_cart_8steps_crlf.log", "firefly82_exam23_cnv3_zmt_9steps_crlf.log",
            "firefly82_exam68_c1_zmt_41steps_crlf.log",   "firefly82_exam01_zmt_no1nserch_crlf.log"};
        EXPECT_EQ(std::find(std::begin(bannerOnce), std::end(bannerOnce), name) != std::end(bannerOnce),
                  !want.firstStepScf.empty())
            << "the first step's SCF banner is kept";
        EXPECT_EQ(want.trimmed, splitLines(trimmed));
        EXPECT_EQ(std::count(trimmed.begin(), trimmed.end(), '\n'), std::count(trimmed.begin(), trimmed.end(), '\r'))
            << "every line ends in CR LF";
    }

    // The same run where no zip is there: trovik's own archive holds the
    // trimmed log and the deck, and they alone are erased.
    testing_support::TempDir archived;
    testing_support::copyWritable(source, archived.path() / name);
    const auto own = testing_support::runForLines(archived.path().string(), TROVIK_PATH, {name}, ownArchive);
    // A deck that lacks what the echo cut off is no success either.
    EXPECT_EQ(log.echoCut ? 1 : 0, own.exitStatus) << own.output;
    EXPECT_NE(std::string::npos, own.output.find("\n" + base + ".zip was created -")) << own.output;
    EXPECT_EQ(std::string::npos, own.output.find(" - kept")) << own.output;
    const std::map<std::string, std::string> wantArchive = {{name, trimmed},
                                                            {base + ".inp", readBytes(dir.file(base + ".inp"))}};
    EXPECT_EQ(wantArchive, testing_support::archiveEntries(archived.file(base + ".zip")));
    EXPECT_EQ(std::vector<std::string>{base + ".zip"}, namesIn(archived));
}

INSTANTIATE_TEST_SUITE_P(
    RealLogs, RefinerCorpus,
    ::testing::Values(RealLog{"gamess1998_cl2o_cnv2_10steps.log", false, 2},
                      RealLog{"gamess2001_benzenesulfonamide_c1_am1_169steps.log", false, 27},
                      // CN 1 is C1 by another name: its steps print no unique atoms.
                      RealLog{"gamess2003_bv6010_cn1_cart_6steps.log", false, 5, 0, nullptr, Geometry::Printed, false, true},
                      RealLog{"gamess2004_ex_c1_dlc_29steps_crlf.log", false, 20},
                      RealLog{"gamess2004_substrate_c1_66steps.log", false, 28},
                      // COORD=CART with point group Cnh 2: COORD=UNIQUE with the 10 unique atoms.
                      RealLog{"pcgamess62_dvb_cnh2_cart_24steps_crlf.log", false, 10},
                      RealLog{"pcgamess71_2wat_c1_cart_unconverged_crlf.log", false, 6},
                      // $ZMAT (for NZVAR=5) and $LIBE follow $DATA, with a line of text between them.
                      RealLog{"pcgamess71_exam12_dnh4_8steps_crlf.log", false, 2, 4},
                      // COORD=ZMT with NZVAR: the steps print no Z-matrix; 50 cards echoed.
                      RealLog{"modern/firefly82_exam06_cnv2_zmt_nzvar_5steps_crlf.log", true, 3, 0, nullptr,
                              Geometry::Computed, true},
                      RealLog{"modern/firefly82_exam12_dnh4_cart_8steps_crlf.log", false, 2},
                      RealLog{"modern/firefly82_exam23_cnv3_zmt_9steps_crlf.log", true, 4},
                      RealLog{"modern/firefly82_exam68_c1_zmt_41steps_crlf.log", true, 6, 0, nullptr, Geometry::Printed, true},
                      RealLog{"modern/gamessus2013_exam23_cnv3_zmt_8steps.log", true, 4},
                      // GAMESS-US echoes 50 cards: the $HESS group (for HESS=READ) is cut off.
                      RealLog{"modern/gamessus2016_culot1_cs_zmt_sadpoint_14steps.log", true, 4, 0, "$HESS",
                              Geometry::Printed, true},
                      // COORD=ZMTMPC: MOPAC's Z-matrix, computed from the Cartesians.
                      RealLog{"modern/gamessus2016_pqq_c1_zmtmpc_73steps.log", true, 27, 0, nullptr, Geometry::Computed, true},
                      RealLog{"modern/gamessus2017_lucl3_dnh3_cart_1step_abnormal.log", false, 2},
                      RealLog{"modern/gamessus2023_sf6_cnv4_cart_8steps_crlf.log", false, 4},
                      RealLog{"modern/gamessus2023_vitc_c1_cart_21steps_unconverged_crlf.log", false, 20},
                      RealLog{"negative/firefly82_exam01_zmt_no1nserch_crlf.log", true, 3},
                      RealLog{"negative/gamessus2013_exam01_zmt_no1nserch.log", true, 3}),
    [](const ::testing::TestParamInfo<RealLog>& info) {
        std::string name = std::filesystem::path(info.param.file).stem().string();
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

/// A real log as a job that was killed leaves it: its last step cut off.
struct CutLog {
    const char* file;
    bool zmatrix;
    bool insideBlock;  ///< cut half-way through a line of the last geometry block, else right after the header
};

class RefinerCutCorpus : public ::testing::TestWithParam<CutLog> {};

TEST_P(RefinerCutCorpus, DeckTakesTheLastWholeStepAndTheLogKeepsIt) {
    const CutLog& log = GetParam();
    const std::filesystem::path source = corpus / log.file;
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "corpus file not available: " << source;
    const std::string bytes = readBytes(source.string());
    const std::vector<std::string> lines = splitLines(bytes);
    std::vector<std::size_t> lineStarts{0};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') lineStarts.push_back(i + 1);
    }
    const std::size_t lastHeader = static_cast<std::size_t>(
        lines.rend() - std::find_if(lines.rbegin(), lines.rend(), isStepHeader) - 1);
    std::size_t keptLines = lastHeader + 1;  // the header itself
    std::size_t partial = 0;
    if (log.insideBlock) {
        const char* marker = log.zmatrix ? " THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS" : " COORDINATES OF";
        std::size_t block = lastHeader;
        while (!lines[block].starts_with(marker)) ++block;
        std::size_t atoms = block + (log.zmatrix ? 1 : 3);
        std::size_t end = atoms;
        while (!lines[end].empty() && !lines[end].starts_with(" COORDINATES")) ++end;
        keptLines = atoms + (end - atoms) / 2;
        partial = lines[keptLines].size() / 2;
        ASSERT_GT(partial, 0u);
    }
    const std::string cut = bytes.substr(0, lineStarts[keptLines] + partial);

    testing_support::TempDir dir;
    testing_support::writeBytes(dir.file("mol.log"), cut);
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, {"TROVIK_ARCHIVER=true"});
    EXPECT_EQ(1, result.exitStatus) << "the archiver made no archive";
    EXPECT_EQ(std::string::npos, result.output.find("No final geometry")) << result.output;
    ASSERT_TRUE(result.output.ends_with("oK!\n")) << result.output;

    // The step before the cut one, as the log without its last step gives it,
    // followed by what is left of the cut step.
    const Expectation want =
        expectFromLog(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(lastHeader)), log.zmatrix);
    ASSERT_FALSE(want.geometry.empty());
    std::vector<std::string> wantTrimmed = want.trimmed;
    wantTrimmed.insert(wantTrimmed.end(), lines.begin() + static_cast<long>(lastHeader),
                       lines.begin() + static_cast<long>(keptLines));
    if (partial > 0) wantTrimmed.push_back(lines[keptLines].substr(0, partial));
    EXPECT_EQ(wantTrimmed, splitLines(readBytes(dir.file("mol.log"))));
    EXPECT_EQ(want.geometry, deckGeometry(splitLines(readBytes(dir.file("mol.inp"))), 0));
}

INSTANTIATE_TEST_SUITE_P(
    RealLogs, RefinerCutCorpus,
    ::testing::Values(CutLog{"gamess2001_benzenesulfonamide_c1_am1_169steps.log", false, false},
                      CutLog{"gamess2001_benzenesulfonamide_c1_am1_169steps.log", false, true},
                      CutLog{"gamess1998_cl2o_cnv2_10steps.log", false, true},
                      CutLog{"modern/gamessus2023_vitc_c1_cart_21steps_unconverged_crlf.log", false, true},
                      CutLog{"modern/firefly82_exam23_cnv3_zmt_9steps_crlf.log", true, false},
                      CutLog{"modern/firefly82_exam23_cnv3_zmt_9steps_crlf.log", true, true}),
    [](const ::testing::TestParamInfo<CutLog>& info) {
        std::string name = std::filesystem::path(info.param.file).stem().string() +
                           (info.param.insideBlock ? "_cut_in_block" : "_killed_after_header");
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(RefinerCorpusNegative, AHessianRunIsNoOptimisationAndStaysUnchanged) {
    const std::filesystem::path source = corpus / "negative/gamess1996_ch3oh_hessian_lowercase.log";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "corpus file not available: " << source;
    testing_support::TempDir dir;
    testing_support::copyWritable(source, dir.path() / "ch3oh.log");
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"ch3oh.log"}, {"TROVIK_ARCHIVER=true"});
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("Unexpected error\n", result.output);
    EXPECT_EQ(std::vector<std::string>{"ch3oh.log"}, namesIn(dir)) << "nothing is made";
    EXPECT_EQ(readBytes(source.string()), readBytes(dir.file("ch3oh.log")));
}

}  // namespace
