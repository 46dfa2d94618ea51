// bench_first_pass: times trovik's first pass over one log in each of the
// ways it can read it, and checks that every way finds the same.
//
//   bench_first_pass LOG [--runs N]
//
// The ways: 1, 2, 4 and 8 threads searching for steps and the number that
// trovik itself chooses here, at the widest SIMD level the processor has, and
// one thread at each narrower level. The log is
// only read (its directory gets trovik's lock file for the time of a pass).
// Prints one line a way: the median wall-clock time of N passes (default
// 5), its ratio to the first way's, and MB/s. Exits 1 when a way finds
// other steps or cards than the first.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/line_scan.h"
#include "refiner/file_set.h"
#include "refiner/step_scan.h"

namespace {

struct Way {
    unsigned workers;  // 0: trovik's own choice
    common::SimdLevel level;
};

/// What the first pass leaves for the second, as one comparable line.
std::string findings(const refiner::RefinerRun& run) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "steps %llu..%llu kept %llu@%llu unique=%d complete=%d zmt=%d prepared=%d data=%d cards=%d %llu..%llu "
                  "groups=%d %llu..%llu cut='%s'",
                  static_cast<unsigned long long>(run.firstStepLine), static_cast<unsigned long long>(run.lastStepLine),
                  static_cast<unsigned long long>(run.kept.place.line), static_cast<unsigned long long>(run.kept.place.offset),
                  run.kept.place.hasUniqueAtoms, run.kept.place.geometryComplete, run.job.zmatrixMode, run.alreadyPrepared,
                  run.job.dataCardSeen, run.job.deckHeadHasCards, static_cast<unsigned long long>(run.job.firstCard.offset),
                  static_cast<unsigned long long>(run.job.lastDeckCard.offset), run.job.hasLaterGroups,
                  static_cast<unsigned long long>(run.job.dataEndCard.offset),
                  static_cast<unsigned long long>(run.job.lastGroupCard.offset), run.job.cutGroup.c_str());
    return text;
}

/// One first pass the way given: its wall-clock seconds, and what it found.
double timePass(const std::string& log, const Way& way, std::string& found) {
    common::useSimdLevel(way.level);
    refiner::RefinerRun run;
    refiner::prepareFileSet(run, log);
    const auto start = std::chrono::steady_clock::now();
    refiner::scanSteps(run, {way.workers});
    const auto end = std::chrono::steady_clock::now();
    found = findings(run);
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_first_pass LOG [--runs N]\n");
        return 2;
    }
    const std::string log = argv[1];
    int runs = 5;
    if (argc >= 4 && std::string_view(argv[2]) == "--runs") runs = std::max(1, std::atoi(argv[3]));

    std::vector<Way> ways;
    for (const unsigned workers : {1u, 2u, 4u, 8u, 0u}) ways.push_back({workers, common::supportedSimdLevel()});
    for (int level = static_cast<int>(common::supportedSimdLevel()) - 1; level >= 0; --level) {
        ways.push_back({1, static_cast<common::SimdLevel>(level)});
    }

    int status = 0;
    return common::runProgram("bench_first_pass", [&] {
        std::string reference;
        double first = 0;
        std::printf("%-8s %-7s %10s %7s %9s\n", "threads", "SIMD", "median s", "ratio", "MB/s");
        for (const Way& way : ways) {
            std::vector<double> seconds;
            std::string found;
            for (int run = 0; run < runs; ++run) seconds.push_back(timePass(log, way, found));
            std::sort(seconds.begin(), seconds.end());
            const double median = seconds[seconds.size() / 2];
            if (reference.empty()) {
                reference = found;
                first = median;
            } else if (found != reference) {
                std::printf("DIFFERS: %s\n   from: %s\n", found.c_str(), reference.c_str());
                status = 1;
            }
            refiner::RefinerRun measured;
            refiner::prepareFileSet(measured, log);
            const std::string threads =
                way.workers == 0 ? "auto=" + std::to_string(refiner::searchWorkersFor(measured.files.originalLogSize))
                                 : std::to_string(way.workers);
            std::printf("%-8s %-7s %10.4f %7.2f %9.0f\n", threads.c_str(), std::string(common::simdLevelName(way.level)).c_str(),
                        median, median / first,
                        static_cast<double>(measured.files.originalLogSize) / median / 1e6);
        }
        std::printf("%s\n", reference.c_str());
    }) != 0 ? 1 : status;
}
