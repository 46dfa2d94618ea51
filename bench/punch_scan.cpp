// bench_punch_scan: reads one punch file as trovik reads the punch file
// beside its log, once, and prints what it found, for timing beside cat.
//
//   bench_punch_scan PUNCH [--one-thread]
//
// --one-thread reads it on one thread, where trovik reads a large file in
// parts, on threads of their own.
//
// Prints the jobs, the search points, the vectors of every $VEC together
// and the last point's energy; exits 1 when the file is no punch file.

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/dos_text.h"
#include "common/io_error.h"
#include "refiner/punch_file.h"

int main(int argc, char** argv) {
    const bool oneThread = argc == 3 && std::string(argv[2]) == "--one-thread";
    if (argc != 2 && !oneThread) {
        std::fprintf(stderr, "usage: bench_punch_scan PUNCH [--one-thread]\n");
        return 2;
    }
    try {
        common::TextReader punch;
        punch.open(argv[1]);
        std::uint64_t jobs = 0, points = 0, vectors = 0;
        std::string lastEnergy = "none";
        const auto take = [&](const refiner::PunchBlock& block) {
            if (block.kind == refiner::PunchBlockKind::JobStart) ++jobs;
            if (block.kind == refiner::PunchBlockKind::SearchPoint) ++points;
            vectors += block.orbitals.vectors.rows;
            if (block.orbitals.group.complete) lastEnergy = block.orbitals.energy.text;
        };
        if (oneThread) {
            refiner::scanPunchFile(punch, take, {});
        } else {
            refiner::scanPunchFile(punch, take);
        }
        std::printf("%llu jobs, %llu search points, %llu vectors, last energy %s\n",
                    static_cast<unsigned long long>(jobs), static_cast<unsigned long long>(points),
                    static_cast<unsigned long long>(vectors), lastEnergy.c_str());
        return jobs > 0 ? 0 : 1;
    } catch (const common::IoError&) {
        std::fprintf(stderr, "bench_punch_scan: cannot read %s\n", argv[1]);
        return 1;
    }
}
