// A true restart from the punch file beside the log: the real jobs of the
// corpus (input, log and punch file), whole and as a job killed during a
// late step's SCF, and the kinds of orbitals GAMESS punches. Each carried
// group is held against the punch file's own cards, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_entries.h"
#include "tests/support/gamess_deck.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = testing_support;

const std::filesystem::path punchJobs = CORPUS_DIR "/gamess/punch";

using testing_support::linesOf;

/// The cards of the first group `name` (" $VEC") at or after line `from`:
/// its opening card to its $END card, as the file has them.
std::vector<std::string> groupAfter(const std::vector<std::string>& lines, std::size_t from, const std::string& name) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (!lines[i].starts_with(name)) continue;
        std::vector<std::string> group;
        for (; i < lines.size(); ++i) {
            group.push_back(lines[i]);
            if (lines[i].starts_with(" $END")) return group;
        }
    }
    return {};
}

std::size_t lineStarting(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return i;
    }
    return lines.size();
}

struct Refined {
    ts::ProgramResult result;
    std::string deck;
    std::vector<std::string> deckLines;
};

/// Refines `log` with `punch` beside it as mol.log and mol.dat, the job's
/// input as mol.inp.
Refined refine(const std::string& log, const std::string& punch, const std::string& input,
               const std::vector<std::string>& options = {}) {
    ts::TempDir dir;
    ts::writeBytes(dir.file("mol.log"), log);
    ts::writeBytes(dir.file("mol.dat"), punch);
    ts::writeBytes(dir.file("mol.inp"), input);
    std::vector<std::string> arguments = options;
    arguments.emplace_back("mol.log");
    Refined refined;
    refined.result = ts::runForLines(dir.path().string(), TROVIK_PATH, arguments, ts::trovikOwnArchiver);
    const auto archive = ts::archiveEntries(dir.file("mol.zip"));
    if (archive.count("mol.inp") != 0) refined.deck = archive.at("mol.inp");
    refined.deckLines = linesOf(refined.deck);
    if (archive.count("mol.dat") != 0) {
        EXPECT_EQ(punch, archive.at("mol.dat")) << "the punch file is archived as it was";
    }
    return refined;
}

struct PunchJob {
    std::string log, punch, input;
};

PunchJob readJob(const char* folder) {
    const std::filesystem::path dir = punchJobs / folder;
    return {ts::readBytes((dir / "dvb_gopt_a.log").string()), ts::readBytes((dir / "dvb_gopt_a.dat").string()),
            ts::readBytes((dir / "dvb_gopt_a.inp").string())};
}

/// The log and punch file of a job killed during step `n`'s SCF: the log
/// up to the first SCF iteration of that step, the punch file up to the
/// step's block, which GAMESS writes once the step is computed.
PunchJob killedDuringStep(const PunchJob& job, int n) {
    char header[32];
    std::snprintf(header, sizeof header, "NSERCH=%4d", n);
    const std::size_t step = job.log.find(header);
    const std::size_t scf = job.log.find(" ITER", step);
    const std::size_t block = job.punch.find(std::string("DATA FROM ") + header);
    const std::size_t blockLine = job.punch.rfind('\n', block) + 1;
    return {job.log.substr(0, job.log.find('\n', scf) + 1), job.punch.substr(0, blockLine), job.input};
}

class PunchCarry : public ::testing::TestWithParam<const char*> {};

TEST_P(PunchCarry, TheLastStepsOrbitalsGradientAndHessianFromTheFinalBlock) {
    if (!std::filesystem::exists(punchJobs / GetParam())) GTEST_SKIP() << "corpus folder not available";
    const PunchJob job = readJob(GetParam());
    const Refined refined = refine(job.log, job.punch, job.input);
    ASSERT_EQ(0, refined.result.exitStatus) << refined.result.output;
    EXPECT_NE(std::string::npos,
              refined.result.output.find("mol.log: orbitals, gradient and Hessian of step NSERCH=6 carried from mol.dat\n"))
        << refined.result.output;

    // COORD=UNIQUE with the 10 unique atoms of the final step.
    const ts::GamessDeck deck = ts::readGamessDeck(refined.deck);
    EXPECT_EQ("UNIQUE", deck.coord);
    EXPECT_EQ(10u, deck.givenAtoms.size());
    const ts::LogStep last = ts::readLogStep(job.log, ts::WhichStep::kept);
    EXPECT_LT(ts::largestDistanceAsSets(deck.atoms, last.allAtoms), 1e-4);
    EXPECT_EQ("MOREAD", ts::keywordValue(deck, "GUESS", "GUESS"));
    EXPECT_EQ("60", ts::keywordValue(deck, "GUESS", "NORB"));
    EXPECT_EQ("READ", ts::keywordValue(deck, "STATPT", "HESS"));
    EXPECT_EQ("1.0E-4", ts::keywordValue(deck, "STATPT", "OPTTOL")) << "the other keywords stay";

    // Each group the final block's, card for card.
    const std::vector<std::string> punch = linesOf(job.punch);
    const std::size_t results = lineStarting(punch, "RESULTS FROM SUCCESSFUL");
    ASSERT_LT(results, punch.size());
    for (const std::string group : {" $VEC", " $GRAD", " $HESS"}) {
        SCOPED_TRACE(group);
        const std::vector<std::string> want = groupAfter(punch, results, group);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(want, groupAfter(refined.deckLines, 0, group));
    }
    EXPECT_EQ(std::string::npos, refined.deck.find(" $VEC", refined.deck.find(" $VEC") + 1)) << "one $VEC";
}

TEST_P(PunchCarry, AJobKilledInALateStepCarriesNothingOfAnotherGeometry) {
    if (!std::filesystem::exists(punchJobs / GetParam())) GTEST_SKIP() << "corpus folder not available";
    const PunchJob killed = killedDuringStep(readJob(GetParam()), 5);
    const Refined refined = refine(killed.log, killed.punch, killed.input);
    ASSERT_EQ(0, refined.result.exitStatus) << refined.result.output;
    EXPECT_EQ(std::string::npos, refined.result.output.find("carried from")) << refined.result.output;
    EXPECT_EQ(std::string::npos, refined.result.output.find("is not the punch file")) << refined.result.output;
    // The deck restarts from step 5, whose block is complete, with the
    // input's own guess: its orbitals were never computed.
    const ts::GamessDeck deck = ts::readGamessDeck(refined.deck);
    const ts::LogStep kept = ts::readLogStep(killed.log, ts::WhichStep::kept);
    EXPECT_LT(ts::largestDistanceAsSets(deck.atoms, kept.allAtoms), 1e-4);
    EXPECT_EQ("HUCKEL", ts::keywordValue(deck, "GUESS", "GUESS"));
    for (const char* group : {"VEC", "GRAD", "HESS"}) EXPECT_EQ(nullptr, ts::findGroup(deck, group)) << group;
}

TEST_P(PunchCarry, BestRestartsAKilledJobFromItsLowestEnergyWithThatStepsOwnGroups) {
    if (!std::filesystem::exists(punchJobs / GetParam())) GTEST_SKIP() << "corpus folder not available";
    const PunchJob killed = killedDuringStep(readJob(GetParam()), 5);
    const Refined refined = refine(killed.log, killed.punch, killed.input, {"--best"});
    ASSERT_EQ(0, refined.result.exitStatus) << refined.result.output;
    EXPECT_NE(std::string::npos, refined.result.output.find("mol.log: restarting from step NSERCH=4, the lowest energy\n"
                                                            "mol.log: orbitals and gradient of step NSERCH=4 carried from mol.dat\n"))
        << refined.result.output;
    const std::vector<std::string> punch = linesOf(killed.punch);
    const std::size_t block = lineStarting(punch, "DATA FROM NSERCH=   4");
    ASSERT_LT(block, punch.size());
    EXPECT_EQ(groupAfter(punch, block, " $VEC"), groupAfter(refined.deckLines, 0, " $VEC"));
    EXPECT_EQ(groupAfter(punch, block, " $GRAD"), groupAfter(refined.deckLines, 0, " $GRAD"));
    const ts::GamessDeck deck = ts::readGamessDeck(refined.deck);
    EXPECT_EQ("MOREAD", ts::keywordValue(deck, "GUESS", "GUESS"));
    EXPECT_EQ("35", ts::keywordValue(deck, "GUESS", "NORB")) << "the occupied orbitals a later step punches";
    EXPECT_EQ(nullptr, ts::findGroup(deck, "HESS")) << "no step punched its own";
    // The deck's geometry is step 4's, and the trimmed log keeps step 4 on.
    const std::vector<ts::LogStep> steps = ts::readLogSteps(killed.log);
    ASSERT_GE(steps.size(), 5u);
    EXPECT_LT(ts::largestDistanceAsSets(deck.atoms, steps[4].allAtoms), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(RealJobs, PunchCarry, ::testing::Values("us2017", "us2018"));

TEST(PunchCarryKinds, OrbitalsThatBelongToNothingOrToNoSCFAreNotCarried) {
    if (!std::filesystem::exists(punchJobs / "us2018")) GTEST_SKIP() << "corpus folder not available";
    const PunchJob job = readJob("us2018");
    {
        SCOPED_TRACE("an unconverged SCF punches its energy as 0: its orbitals belong to nothing");
        PunchJob killed = killedDuringStep(job, 5);
        const std::size_t block = killed.punch.find("DATA FROM NSERCH=   4");
        const std::size_t energy = killed.punch.find("E(R-B3LYP)=", block);
        const std::size_t value = killed.punch.find_first_not_of(' ', energy + 11);
        killed.punch.replace(value, 15, "   0.0000000000");
        const Refined refined = refine(killed.log, killed.punch, killed.input, {"--best"});
        EXPECT_NE(std::string::npos, refined.result.output.find("mol.log: gradient of step NSERCH=4 carried from mol.dat\n"))
            << refined.result.output;
        EXPECT_EQ(std::string::npos, refined.deck.find(" $VEC"));
    }
    {
        SCOPED_TRACE("a punch file of another job changes nothing else");
        const std::string other = ts::readBytes((punchJobs / "us2018-uhf-sp" / "dvb_un_sp.dat").string());
        const Refined refined = refine(job.log, other, job.input);
        ASSERT_EQ(0, refined.result.exitStatus) << refined.result.output;
        EXPECT_NE(std::string::npos, refined.result.output.find("mol.dat is not the punch file of mol.log - nothing carried from it\n"))
            << refined.result.output;
        EXPECT_EQ(std::string::npos, refined.deck.find(" $VEC"));
        EXPECT_EQ(std::string::npos, refined.deck.find(" $GRAD"));
    }
    {
        SCOPED_TRACE("a GVB run's orbitals are not carried, and the line says why");
        PunchJob gvb = job;
        const std::size_t scftyp = gvb.log.find("SCFTYP=RHF");
        ASSERT_NE(std::string::npos, scftyp);
        gvb.log.replace(scftyp, 10, "SCFTYP=GVB");
        gvb.input.replace(gvb.input.find("SCFTYP=RHF"), 10, "SCFTYP=GVB");
        const Refined refined = refine(gvb.log, gvb.punch, gvb.input);
        EXPECT_NE(std::string::npos, refined.result.output.find("mol.log: gradient and Hessian of step NSERCH=6 carried from mol.dat\n"))
            << refined.result.output;
        EXPECT_NE(std::string::npos, refined.result.output.find("mol.log: no orbitals carried from mol.dat - its GVB orbitals"))
            << refined.result.output;
    }
}

TEST(PunchCarryKinds, AZmatrixDeckCarriesNothingAndSaysSo) {
    const std::filesystem::path jobs = CORPUS_DIR "/gamess/jobs";
    if (!std::filesystem::exists(jobs / "standard_exam25.log")) GTEST_SKIP() << "corpus file not available";
    // A Z-matrix run (COORD=ZMT with NZVAR) beside a punch file.
    const Refined refined = refine(ts::readBytes((jobs / "standard_exam25.log").string()),
                                   ts::readBytes((punchJobs / "us2018" / "dvb_gopt_a.dat").string()),
                                   ts::readBytes((jobs / "standard_exam25.inp").string()));
    ASSERT_EQ(0, refined.result.exitStatus) << refined.result.output;
    EXPECT_NE(std::string::npos, refined.result.output.find("mol.log: the deck is a Z-matrix - nothing carried from mol.dat\n"))
        << refined.result.output;
    EXPECT_EQ(std::string::npos, refined.deck.find(" $VEC"));
}

TEST(PunchCarryKinds, UhfCarriesBothSetsOrTheOccupiedOnesOfEach) {
    if (!std::filesystem::exists(punchJobs / "us2018")) GTEST_SKIP() << "corpus folder not available";
    // The RHF job made UHF: the final block's $VEC holds the alpha set and
    // then the beta set, each numbered from 1, as UHF punches them.
    PunchJob job = readJob("us2018");
    job.log.replace(job.log.find("SCFTYP=RHF"), 10, "SCFTYP=UHF");
    job.input.replace(job.input.find("SCFTYP=RHF"), 10, "SCFTYP=UHF");
    const std::size_t results = job.punch.find("RESULTS FROM SUCCESSFUL");
    const std::size_t vec = job.punch.find(" $VEC", results);
    const std::size_t firstVector = job.punch.find('\n', vec) + 1;
    const std::size_t end = job.punch.find(" $END", firstVector);
    const std::string vectors = job.punch.substr(firstVector, end - firstVector);
    const std::size_t linesPerVector = 12;  // 60 basis functions, five a line
    {
        SCOPED_TRACE("both sets whole");
        PunchJob both = job;
        both.punch.insert(end, vectors);
        const Refined refined = refine(both.log, both.punch, both.input);
        const ts::GamessDeck deck = ts::readGamessDeck(refined.deck);
        EXPECT_EQ("60", ts::keywordValue(deck, "GUESS", "NORB"));
        const std::vector<std::string> carried = groupAfter(refined.deckLines, 0, " $VEC");
        EXPECT_EQ(1 + 2 * 60 * linesPerVector + 1, carried.size());
    }
    {
        SCOPED_TRACE("every alpha orbital, the occupied beta ones: the 35 occupied of each, without NORB");
        PunchJob occupied = job;
        std::size_t cut = 0;
        for (std::size_t line = 0; line < 35 * linesPerVector; ++line) cut = vectors.find('\n', cut) + 1;
        occupied.punch.insert(end, vectors.substr(0, cut));
        const Refined refined = refine(occupied.log, occupied.punch, occupied.input);
        const ts::GamessDeck deck = ts::readGamessDeck(refined.deck);
        EXPECT_EQ("MOREAD", ts::keywordValue(deck, "GUESS", "GUESS"));
        EXPECT_EQ("", ts::keywordValue(deck, "GUESS", "NORB"));
        const std::vector<std::string> carried = groupAfter(refined.deckLines, 0, " $VEC");
        ASSERT_EQ(1 + 2 * 35 * linesPerVector + 1, carried.size());
        const std::vector<std::string> alpha = linesOf(vectors.substr(0, cut));
        EXPECT_EQ(alpha, std::vector<std::string>(carried.begin() + 1, carried.begin() + 1 + 35 * linesPerVector));
        EXPECT_EQ(alpha, std::vector<std::string>(carried.begin() + 1 + 35 * linesPerVector, carried.end() - 1));
    }
}

}  // namespace
