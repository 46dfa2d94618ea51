// bench_punch: writes a GAMESS-US PUNCH file of a geometry optimisation, laid
// out like the punch files of the real jobs (divinylbenzene, 10 unique atoms
// of 20), for timing trovik's reading of the punch file on files of any size.
//
//   bench_punch OUTPUT [--size BYTES | --steps N] [--basis N] [--occupied N]
//                      [--crlf] [--seed N]
//
// BYTES may end in K, M or G (powers of 1000): steps are added until the file
// reaches that size, then the search's final block follows. Each step holds
// its coordinates, the orbitals' heading, a $VEC of --occupied vectors
// (every one of --basis at step 0 and in the final block, as GAMESS punches
// them by default) of --basis coefficients, and its $GRAD; the final block a
// $HESS as well. Lines end in LF, or CR LF with --crlf. The same options
// always give the same bytes.

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "deterministic_random.h"
#include "line_writer.h"
#include "size_argument.h"

namespace {

struct Options {
    const char* output = nullptr;
    std::uint64_t size = 0;
    std::uint64_t steps = 0;
    int basis = 60;
    int occupied = 35;
    bool crlf = false;
    std::uint64_t seed = 1;
};

/// The unique atoms of the real jobs' molecule, whose steps move them a little.
struct Atom {
    const char* name;
    double charge, x, y, z;
};
constexpr Atom molecule[] = {
    {"C", 6, -1.4141666009, 0.2368055361, 0}, {"C", 6, -0.4890106139, 1.3167508623, 0},
    {"C", 6, 0.8944764246, 1.0867984679, 0},  {"H", 1, -0.8686345061, 2.3478022117, 0},
    {"H", 1, 1.5869386529, 1.9376418845, 0},  {"C", 6, 2.8821282368, -0.5345078875, 0},
    {"H", 1, 3.1328930789, -1.6065576856, 0}, {"C", 6, 3.8817797089, 0.3641926304, 0},
    {"H", 1, 3.7014424111, 1.4452289971, 0},  {"H", 1, 4.9319228560, 0.0481535100, 0},
};


/// A matrix as GAMESS's PUSQL punches it: `rows` rows of `length` numbers,
/// five to a line (I2,I3,1P,5E15.8), each labelled with its row modulo 100
/// and its line modulo 1000.
void punchRows(LineWriter& out, Random& random, int rows, int length) {
    for (int row = 1; row <= rows; ++row) {
        for (int first = 0, line = 1; first < length; first += 5, ++line) {
            char text[96];
            int used = std::snprintf(text, sizeof text, "%2d%3d", row % 100, line % 1000);
            for (int k = first; k < std::min(first + 5, length); ++k) {
                used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%15.8E",
                                      random.uniform(-0.8, 0.8));
            }
            out.line("%s", text);
        }
    }
}

void punchCoordinates(LineWriter& out, Random& random, int step) {
    out.line(" COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)");
    out.line("   ATOM   CHARGE       X              Y              Z");
    out.line(" ------------------------------------------------------------");
    for (const Atom& atom : molecule) {
        const double shift = step == 0 ? 0 : random.uniform(-0.002, 0.002);
        out.line(" %-8s  %5.1f%15.10f%15.10f%15.10f", atom.name, atom.charge, atom.x + shift, atom.y - shift, atom.z);
    }
}

void punchGradient(LineWriter& out, Random& random, double energy) {
    out.line(" $GRAD  ");
    out.line("E=%20.10f  GMAX=%12.7f  GRMS=%12.7f", energy, 0.0010067, 0.0003410);
    for (int mirror = 0; mirror < 2; ++mirror) {
        for (const Atom& atom : molecule) {
            out.line("%-8s  %5.0f.%20.10E%20.10E%20.10E", atom.name, atom.charge, random.uniform(-1e-3, 1e-3),
                     random.uniform(-1e-3, 1e-3), 0.0);
        }
    }
    out.line(" $END");
}

void punchStep(LineWriter& out, Random& random, const Options& options, int step) {
    const double energy = -382.0506353326 - 1e-6 * step;
    out.line("-------------------- DATA FROM NSERCH=%4d --------------------", step);
    punchCoordinates(out, random, step);
    out.line("--- CLOSED SHELL ORBITALS --- GENERATED AT Mon Aug 14 12:07:52 2017");
    out.line("%-80s", "divinylbenzene");
    out.line("E(R-B3LYP)=%20.10f, E(NUC)=%16.10f,%5d ITERS", energy, 445.9370123699, 11);
    out.line(" $VEC   ");
    punchRows(out, random, step == 0 ? options.basis : options.occupied, options.basis);
    out.line(" $END   ");
    punchGradient(out, random, energy);
}

void punchResults(LineWriter& out, Random& random, const Options& options, int steps) {
    const double energy = -382.0506353326 - 1e-6 * (steps - 1);
    out.line("----- RESULTS FROM SUCCESSFUL RHF      GEOMETRY SEARCH -----");
    out.line("----- COORDS, ORBS, GRADIENT, AND APPROX. HESSIAN -----");
    punchCoordinates(out, random, steps - 1);
    out.line("--- OPTIMIZED RHF      MO-S --- GENERATED AT Mon Aug 14 12:09:26 2017");
    out.line("E=%20.10f, E(NUC)=%16.10f", energy, 445.7805443109);
    out.line(" $VEC   ");
    punchRows(out, random, options.basis, options.basis);
    out.line(" $END   ");
    punchGradient(out, random, energy);
    out.line(" CAUTION, APPROXIMATE HESSIAN!");
    out.line(" $HESS");
    out.line("ENERGY IS%20.10f E(NUC) IS%20.10f     ", energy, 445.7805443109);
    const int coordinates = 3 * 2 * static_cast<int>(std::size(molecule));
    punchRows(out, random, coordinates, coordinates);
    out.line(" $END");
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue) {
            if (!parseSize(argv[++i], options.size) || options.size == 0) return false;
        } else if (arg == "--steps" && hasValue) {
            options.steps = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--basis" && hasValue) {
            options.basis = std::atoi(argv[++i]);
        } else if (arg == "--occupied" && hasValue) {
            options.occupied = std::atoi(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--crlf") {
            options.crlf = true;
        } else if (!arg.starts_with("--") && options.output == nullptr) {
            options.output = argv[i];
        } else {
            return false;
        }
    }
    return options.output != nullptr && (options.size > 0) != (options.steps > 0) && options.basis > 0 &&
           options.occupied > 0 && options.occupied <= options.basis;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_punch OUTPUT (--size BYTES | --steps N) [--basis N] [--occupied N] "
                             "[--crlf] [--seed N]\n");
        return 2;
    }
    std::FILE* file = std::fopen(options.output, "wb");
    if (file == nullptr) {
        std::perror(options.output);
        return 1;
    }
    Random random(options.seed);
    {
        LineWriter out(file, options.crlf ? "\r\n" : "\n", "bench_punch");
        out.line(" $DATA  ");
        out.line("%-80s", "divinylbenzene");
        out.line("CNH      2");
        out.line("%s", "");
        for (const Atom& atom : molecule) {
            out.line("%-8s  %5.1f%18.10f%18.10f%18.10f", atom.name, atom.charge, atom.x, atom.y, atom.z);
            out.line("   STO     3");
            out.line("        ");
        }
        out.line(" $END      ");
        int step = 0;
        while (options.steps > 0 ? step < static_cast<int>(options.steps) : out.written() < options.size) {
            punchStep(out, random, options, step++);
        }
        punchResults(out, random, options, step);
    }
    if (std::fclose(file) != 0) {
        std::perror(options.output);
        return 1;
    }
    return 0;
}
