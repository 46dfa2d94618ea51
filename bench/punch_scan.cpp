// bench_punch_scan: reads one punch file as trovik reads the punch file
// beside its log, once, and prints what it found, for timing beside cat.
//
//   bench_punch_scan PUNCH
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_punch_scan PUNCH\n");
        return 2;
    }
    try {
        common::TextReader punch;
        punch.open(argv[1]);
        std::uint64_t jobs = 0, points = 0, vectors = 0;
        std::string lastEnergy = "none";
        refiner::scanPunchFile(punch, [&](const refiner::PunchBlock& block) {
            if (block.kind == refiner::PunchBlockKind::JobStart) ++jobs;
            if (block.kind == refiner::PunchBlockKind::SearchPoint) ++points;
            vectors += block.orbitals.vectors.rows;
            if (block.orbitals.group.complete) lastEnergy = block.orbitals.energy.text;
        });
        std::printf("%llu jobs, %llu search points, %llu vectors, last energy %s\n",
                    static_cast<unsigned long long>(jobs), static_cast<unsigned long long>(points),
                    static_cast<unsigned long long>(vectors), lastEnergy.c_str());
        return jobs > 0 ? 0 : 1;
    } catch (const common::IoError&) {
        std::fprintf(stderr, "bench_punch_scan: cannot read %s\n", argv[1]);
        return 1;
    }
}
