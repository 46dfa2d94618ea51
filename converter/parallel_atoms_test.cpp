// The threaded conversion of atom lists against the sequential reader: the
// same deck, the same console lines and the same end, byte for byte, and
// the same sum of charges, for real files, the scenario fixtures, the
// benchmark's generated shapes and files made to put every kind of line at
// a chunk's edge.

#include "converter/parallel_atoms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/console.h"
#include "converter/conversion.h"
#include "converter/test_run.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace converter {
namespace {

namespace fs = std::filesystem;

struct Result {
    testing::Outcome outcome;
    std::string console;
    ChargeTally charges;  ///< of the atoms converted, whichever way
};

Result convertWith(std::string_view hin, const ConverterSettings& settings, ParallelPlan plan) {
    ::testing::internal::CaptureStdout();
    testing::TestRun test(hin, settings);
    test.run.parallel = plan;
    Result result{test.finish([](ConverterRun& run) { return convertMolecules(run); }), {}, {}};
    common::console().flush();
    result.console = ::testing::internal::GetCapturedStdout();
    result.charges = test.run.charges;
    return result;
}

// Chunks of a few bytes put every line at an edge; larger ones take many
// lines each. Files of no more than two chunks are converted sequentially.
constexpr ParallelPlan threadedPlans[] = {{2, 7}, {3, 61}, {4, 300}, {8, 4096}};

/// Converts `hin` in each style sequentially and with each plan, and
/// expects the same from all. Answers the sequential GAMESS result.
void expectSameEverywhere(std::string_view hin, const std::string& what,
                          std::span<const ParallelPlan> plans = threadedPlans) {
    for (const auto& [ampac, gamess] : {std::pair{false, true}, {true, false}, {true, true}}) {
        const ConverterSettings settings = testing::withStyles(ampac, gamess);
        const Result sequential = convertWith(hin, settings, ParallelPlan{1, 512 * 1024});
        for (const ParallelPlan& plan : plans) {
            const Result threaded = convertWith(hin, settings, plan);
            const std::string label = what + (ampac ? " AMPAC" : "") + (gamess ? " GAMESS" : "") + ", " +
                                      std::to_string(plan.threads) + " threads, chunks of " +
                                      std::to_string(plan.chunkBytes);
            EXPECT_EQ(threaded.outcome.stop, sequential.outcome.stop) << label;
            EXPECT_EQ(threaded.outcome.failure, sequential.outcome.failure) << label;
            EXPECT_EQ(threaded.outcome.deck, sequential.outcome.deck) << label;
            EXPECT_EQ(threaded.console, sequential.console) << label;
            // The charges to the last billionth, whatever the order of the additions.
            EXPECT_EQ(threaded.charges.chargeBillionths, sequential.charges.chargeBillionths) << label;
            EXPECT_EQ(threaded.charges.withinRange, sequential.charges.withinRange) << label;
            EXPECT_EQ(threaded.charges.nuclearCharge, sequential.charges.nuclearCharge) << label;
        }
    }
}

TEST(ParallelAtoms, RealFilesAndFixturesGiveTheSequentialDecks) {
    std::vector<fs::path> files;
    for (const fs::path& root : {fs::path(CORPUS_DIR) / "hin", fs::path(SCENARIO_DIR)}) {
        if (!fs::exists(root)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".hin" || extension == ".HIN")) files.push_back(entry.path());
        }
    }
    if (files.empty()) GTEST_SKIP() << "no corpus and no fixtures";
    for (const fs::path& file : files) expectSameEverywhere(testing_support::readBytes(file.string()), file.string());
}

#ifdef BENCH_HIN_PROGRAM
TEST(ParallelAtoms, EveryGeneratedShapeGivesTheSequentialDeck) {
    testing_support::TempDir dir;
    for (const char* shape : {"typical", "chain", "precise"}) {
        for (const bool crLf : {false, true}) {
            std::vector<std::string> arguments = {"mol.hin", "--atoms", "3000", "--shape", shape};
            if (crLf) arguments.push_back("--crlf");
            const testing_support::ProgramResult made =
                testing_support::runIn(dir.path().string(), BENCH_HIN_PROGRAM, arguments);
            ASSERT_EQ(made.exitStatus, 0) << made.output;
            const std::string hin = testing_support::readBytes(dir.file("mol.hin"));
            constexpr ParallelPlan plans[] = {{3, 997}, {8, 20000}};
            expectSameEverywhere(hin, std::string(shape) + (crLf ? " CR LF" : " LF"), plans);
        }
    }
}
#endif

/// A file with every kind of line an atom list may meet, several times
/// over, with the line ends of DOS, Unix and old Macs.
std::string mixedFile() {
    std::string hin = "forcefield amber94\r\nsys 0 0 1\r\nmol 1 \"first\"\r\n";
    const char* const lines[] = {
        "res 1 ALA 1 - -\r\n",
        "atom 1 N N N - -0.4157 -57.15989 -8.820346 -33.36475 3 5 d 5 s\r\n",
        "atom 2 H H H - 0.2719 17.05138 -0.6318217 -31.63711 1 7 d\n",
        "vel  2 4.69752 4.846863 2.588675\r\n",
        "atom 3 - Xx ** - 0 1.5 2.5 3.5 0\r\n",  // an unknown element: a warning
        "atom 4 - C ** - 0 123456.75 -999.9999999 1000 0\r",
        "atom 5 - Cl ** - 0 1e25 2 3 0\r\n",  // beyond the quick path
        "atom 6 - C ** - 0\r\n 1.0 2.0 3.0 0\r\n",  // fields on a later line
        "mass 6 12.011\r\n",
        "endres 1\r\n",
        "atom 7 - O ** - 0 2.877584e-07 -2.061398e-017 +0.413 0\r\n",
        "formalcharge 7 -1\r\n",
        "atom 8\t-\tN\t**\t-\t0\t1\t2\t3\t0\r\n",
        "atom 9 - Pt ** - 0 0.5 -1.25 0 4 1 s 2 s 3 s 4 s 5 s 6 s 7 s 8 s 9 s 10 s 11 s 12 s 13 s 14 s\r\n",
    };
    for (int round = 0; round < 6; ++round) {
        for (const char* line : lines) hin += line;
        if (round == 2) hin += "endmol 1\r\nmol 2 \"second\"\r\n";
        if (round == 4) hin += "mol 3\r\n";  // a later molecule with no endmol in front
    }
    hin += "endmol 3\r\n";
    return hin;
}

TEST(ParallelAtoms, EveryKindOfLineAtEveryChunkEdge) {
    const std::string hin = mixedFile();
    expectSameEverywhere(hin, "the mixed file");
    // Cut files: the end of the file at every place, inside an atom list too.
    constexpr ParallelPlan plans[] = {{3, 23}, {2, 64}};
    for (std::size_t size = 0; size <= hin.size(); size += 7) {
        expectSameEverywhere(std::string_view(hin).substr(0, size), "cut at " + std::to_string(size), plans);
    }
}

TEST(ParallelAtoms, FilesThatEndOtherwiseGiveTheSequentialEnd) {
    std::string atoms;
    for (int i = 1; i <= 200; ++i) atoms += "atom " + std::to_string(i) + " - C ** - 0 0.5 -1.25 0 0\r\n";
    const std::string head = "mol 1\r\n";
    const std::string cases[] = {
        head + atoms + "endmol 1\r\n",
        head + atoms + "endmol 1\r\n\x1A junk after the end\r\n",
        head + atoms.substr(0, 3000) + "\x1A" + atoms.substr(3000) + "endmol 1\r\n",  // a Ctrl-Z in the list
        head + atoms.substr(0, 4000) + "atom 99 - C ** - 0 0.5 x 0 0\r\n" + atoms,     // error 106
        head + atoms,                                                                   // destroyed
        head + atoms + "\r\natom 300 - C ** - 0 1 2 3 0\r\n",                          // the list ends early
    };
    for (const std::string& hin : cases) expectSameEverywhere(hin, "a file of " + std::to_string(hin.size()) + " bytes");
}

}  // namespace
}  // namespace converter
