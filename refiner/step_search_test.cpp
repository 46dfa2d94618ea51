// Every way of reading the log in the first pass finds the same cards and
// steps: one thread or several (the log searched in parts, joined in order),
// and each level of vector instructions. Over the real logs, the test fixtures and generated logs
// whose markers, block ends, line ends and Ctrl-Z fall at every place
// relative to the parts' edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/line_scan.h"
#include "refiner/file_set.h"
#include "refiner/step_scan.h"
#include "refiner/stop_codes.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

/// A way to read a log, named for the failure messages.
struct Way {
    unsigned workers;
    common::SimdLevel level;
};

std::string nameOf(const Way& way) {
    return std::to_string(way.workers) + " " + std::string(common::simdLevelName(way.level));
}

/// Everything the first pass leaves for the second, in one line; a log with
/// no step says so.
std::string findingsOf(const std::string& log, const Way& way, bool best = false) {
    common::useSimdLevel(way.level);
    refiner::RefinerRun run;
    run.best = best;
    refiner::prepareFileSet(run, log);
    try {
        refiner::scanSteps(run, {way.workers});
    } catch (const common::PlannedStop&) {
        return "no step";
    }
    const refiner::StepPlace& kept = run.kept.place;
    char text[400];
    std::snprintf(text, sizeof text, "steps %llu..%llu kept %llu@%llu u%d c%d zmt%d prep%d data%d cards%d %llu..%llu "
                  "groups%d %llu..%llu cut '%s'",
                  static_cast<unsigned long long>(run.firstStepLine), static_cast<unsigned long long>(run.lastStepLine),
                  static_cast<unsigned long long>(kept.line), static_cast<unsigned long long>(kept.offset),
                  kept.hasUniqueAtoms, kept.geometryComplete, run.job.zmatrixMode, run.alreadyPrepared, run.job.dataCardSeen,
                  run.job.deckHeadHasCards, static_cast<unsigned long long>(run.job.firstCard.offset),
                  static_cast<unsigned long long>(run.job.lastDeckCard.offset), run.job.hasLaterGroups,
                  static_cast<unsigned long long>(run.job.dataEndCard.offset),
                  static_cast<unsigned long long>(run.job.lastGroupCard.offset), run.job.cutGroup.c_str());
    // The job of the kept step, in a log where echoes of cards stand between steps.
    const refiner::JobPlace& job = kept.job;
    char jobText[200];
    std::snprintf(jobText, sizeof jobText, " job e%d %llu f%d %llu@%llu head %llu..%llu", job.echoSeen,
                  static_cast<unsigned long long>(job.echoOffset), job.firstStepSeen,
                  static_cast<unsigned long long>(job.firstStepLine), static_cast<unsigned long long>(job.firstStepOffset),
                  static_cast<unsigned long long>(run.laterJobHeadFrom), static_cast<unsigned long long>(run.laterJobHeadTo));
    // The kept step's record: what its search line says, and where it ends.
    char record[200];
    std::snprintf(record, sizeof record, " record c%d n%d e%.10f g%.7f r%.7f end %llu best%d", kept.computed, kept.nserch,
                  kept.energy, kept.maxGradient, kept.rmsGradient, static_cast<unsigned long long>(kept.endOffset),
                  run.bestFound);
    return std::string(text) + jobText + record;
}

/// The plainest way, every other way of `workers` threads, and each level of
/// the processor with one thread and with several.
std::vector<Way> waysToCompare(std::initializer_list<unsigned> workers) {
    std::vector<Way> ways = {{1, common::SimdLevel::Scalar}};
    const common::SimdLevel best = common::supportedSimdLevel();
    for (int level = 0; level <= static_cast<int>(best); ++level) {
        for (const unsigned count : workers) ways.push_back({count, static_cast<common::SimdLevel>(level)});
    }
    ways.push_back({0, best});  // as trovik reads
    return ways;
}

/// Copies `log` into a fresh directory (the real logs may be read-only, and
/// a run takes a lock beside its log) and expects the same findings from
/// every way.
void expectEveryWayAlike(const std::filesystem::path& log, const std::vector<Way>& ways) {
    SCOPED_TRACE(log.string());
    TempDir dir;
    const std::string copy = dir.file("mol.log");
    testing_support::copyWritable(log, copy);
    const std::string reference = findingsOf(copy, ways.front());
    const std::string bestReference = findingsOf(copy, ways.front(), true);
    for (const Way& way : ways) {
        EXPECT_EQ(reference, findingsOf(copy, way)) << nameOf(way);
        EXPECT_EQ(bestReference, findingsOf(copy, way, true)) << nameOf(way) << ", --best";
    }
    common::useSimdLevel(common::supportedSimdLevel());
}

/// A log made of GAMESS's marker lines and the lines around them, in a
/// random order, with every kind of line end: each parts' edge falls
/// somewhere among them.
std::string generatedLog(std::uint64_t seed, std::size_t lines) {
    static const std::string_view pieces[] = {
        " INPUT CARD> $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE",
        " INPUT CARD>    COORD=ZMT $END",
        " INPUT CARD> $DATA",
        " INPUT CARD>WATER",
        " INPUT CARD>C1",
        " INPUT CARD>CNV 2",
        " INPUT CARD> $END",
        " INPUT CARD> $ZMAT IZMAT(1)=1,1,2 $END",
        "1NSERCH=   3",
        " NSERCH=   4",
        " BEGINNING GEOMETRY SEARCH POINT NSERCH=   5 ...",
        " BEGINNING GEOMETRY SEARCH POINT NSERC",
        "          NSERCH=  1     ENERGY=     -74.9620000",
        " NSERCH:   2  E=      -74.9620000012  GRAD. MAX=  0.0012345  R.M.S.=  0.0004567",
        " NSERCH:   3  E=      -74.9630000000  GRAD. MAX=  0.0002345  R.M.S.=  0.0009567",
        " NSERCH:   4  E=      -74.9610000000  GRAD. MAX=  0.0001345  R.M.S.=  0.0000567",
        " COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)",
        " COORDINATES OF ALL ATOMS ARE (ANGS)",
        " THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS",
        " COORDINATES",
        " COORDIN",
        "   ATOM   CHARGE       X              Y              Z",
        " ------------------------------------------------------------",
        " O           8.0   0.0000000000   0.0000000000   0.0000000000",
        "",
        "",
        "   ",
        "\t tabbed",
        "x",
    };
    static const std::string_view lineEnds[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r"};
    std::uint64_t state = seed;
    const auto next = [&state](std::uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    std::string log;
    for (std::size_t line = 0; line < lines; ++line) {
        const std::uint64_t pick = next(40);
        if (pick < std::size(pieces)) {
            log += pieces[pick];
        } else if (pick < 38) {
            log += " H           1.0   0.7569685 ";  // the common line: an atom
        } else {
            log.append(300 + next(5000), 'w');  // longer than any head, some than a block of bytes
        }
        log += lineEnds[next(std::size(lineEnds))];
    }
    if (seed % 3 == 0) log += "\x1A" "1NSERCH=   9\r\n";  // nothing after the Ctrl-Z counts
    if (seed % 3 == 1) log += "1NSERCH=   9";           // no line end at the end
    return log;
}

TEST(StepSearch, EveryWayFindsTheSameInRealLogsAndFixtures) {
    std::vector<std::filesystem::path> logs;
    for (const char* root : {CORPUS_DIR "/gamess", SOURCE_DIR "/tests", SOURCE_DIR "/examples"}) {
        if (!std::filesystem::is_directory(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && entry.path().extension() == ".log") logs.push_back(entry.path());
        }
    }
    std::sort(logs.begin(), logs.end());
    ASSERT_GT(logs.size(), 20u);
    const std::vector<Way> ways = waysToCompare({1, 3, 8});
    for (const auto& log : logs) expectEveryWayAlike(log, ways);
}

TEST(StepSearch, EveryWayFindsTheSameWhereverThePartsBegin) {
    // Up to 61 parts of a log of a few hundred lines: parts of a few lines,
    // parts with no line start at all, parts that start inside a block.
    const std::vector<Way> ways = waysToCompare({2, 7, 61});
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        TempDir dir;
        const std::string log = dir.file("generated.log");
        testing_support::writeBytes(log, generatedLog(seed, 100 + 40 * seed));
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        expectEveryWayAlike(log, ways);
    }
}

}  // namespace
