// bench_gamess_log: writes a GAMESS geometry optimisation log of the old
// format (steps under "1NSERCH="), laid out like the logs GAMESS printed
// before mid-2005, for benchmarking trovik on logs of any size.
//
//   bench_gamess_log OUTPUT [--size BYTES | --steps N] [--atoms N]
//                           [--lf] [--zmatrix] [--c1] [--seed N]
//
// BYTES may end in K, M or G (powers of 1000): steps are added until the log
// reaches that size. Lines end in CR LF, or LF with --lf. --zmatrix asks for
// internal coordinates (COORD=ZMT) and prints the Z-matrix in every step;
// --c1 writes a molecule without symmetry, whose steps print only the block
// of all atoms. The same options always give the same bytes.

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "deterministic_random.h"
#include "line_writer.h"
#include "size_argument.h"

namespace {

// Writes a synthetic optimisation log in three parts: a head echoing the input deck, a run of
// steps, and a closing geometry. Parsed options fix the layout, and one random generator supplies
// the starting coordinates, the moves between steps and the noise in the tables. A step prints the
// current atoms with their distances, energies and gradients, then shifts them, so the atom list
// and the running clock carry state from step to step. Text passes through a buffering writer
// whose byte count tells the main loop when a requested size is reached.
struct Options {
    const char* output = nullptr;
    // Zero means not given, for size and steps alike; parseOptions accepts a command line only
    // when exactly one of the two is above zero.
    std::uint64_t size = 0;
    std::uint64_t steps = 0;
    int atoms = 24;
    bool lineFeedOnly = false;
    bool zmatrix = false;
    bool c1 = false;
    std::uint64_t seed = 1;
};



// charge is the nuclear charge printed in the atom tables; x, y and z are in angstroms. symbol
// points to a string literal, so copying an atom is cheap and leaves no ownership to track.
struct Atom {
    const char* symbol;
    double charge;
    double x, y, z;
};

/// An organic molecule's mix of elements, repeated over the atoms.
std::vector<Atom> makeMolecule(int count, Random& random) {
    // The zero coordinates are placeholders that the loop overwrites. The eight entries repeat in
    // order, so the default 24 atoms go through them three times and give C6 H9 O3 N3 CL3.
    static const Atom elements[] = {{"C", 6.0, 0, 0, 0}, {"H", 1.0, 0, 0, 0}, {"C", 6.0, 0, 0, 0},
                                    {"O", 8.0, 0, 0, 0}, {"H", 1.0, 0, 0, 0}, {"N", 7.0, 0, 0, 0},
                                    {"H", 1.0, 0, 0, 0}, {"CL", 17.0, 0, 0, 0}};
    std::vector<Atom> atoms;
    for (int i = 0; i < count; ++i) {
        Atom atom = elements[i % std::size(elements)];
        // The positions are independent draws in a flat box, with no minimum spacing and no mirror
        // symmetry, even when the log names the CNV group. Only the layout of the log is meant to
        // be realistic.
        atom.x = random.uniform(-4.5, 4.5);
        atom.y = random.uniform(-4.5, 4.5);
        atom.z = random.uniform(-2.5, 2.5);
        atoms.push_back(atom);
    }
    return atoms;
}

double distance(const Atom& a, const Atom& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Holds a reference, so the Options object must outlive it. main fills uniqueAtoms for C1 as well;
// the writers test options.c1 before they use the count.
struct LogShape {
    const Options& options;
    int uniqueAtoms;  ///< atoms in the symmetry-unique block (none for C1)
};

/// An input card as GAMESS echoes it, its text padded to 80 columns:
///  INPUT CARD> $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE COORD=ZMT $END
void writeCard(LineWriter& log, const char* text) { log.line(" INPUT CARD>%-80s", text); }

void writeHead(LineWriter& log, const LogShape& shape, const std::vector<Atom>& atoms) {
    log.line("          ******************************************************");
    log.line("          * GAMESS VERSION = 22 NOV 1995 (R3)                  *");
    log.line("          *             FROM IOWA STATE UNIVERSITY             *");
    log.line("          ******************************************************");
    log.blank();
    log.line(" EXECUTION OF GAMESS BEGUN 12:26:58 22-DEC-2026");
    log.blank();
    log.line("            ECHO OF THE FIRST FEW INPUT CARDS -");
    const char* coord = shape.options.zmatrix ? "ZMT" : "CART";
    char card[128];
    std::snprintf(card, sizeof card, " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE COORD=%s NPRINT=-5 $END", coord);
    writeCard(log, card);
    writeCard(log, " $SYSTEM TIMLIM=6000 MEMORY=4000000 $END");
    writeCard(log, " $STATPT OPTTOL=1.0E-5 NSTEP=500000 $END");
    writeCard(log, " $BASIS  GBASIS=N31 NGAUSS=6 NDFUNC=1 $END");
    writeCard(log, " $DATA");
    std::snprintf(card, sizeof card, "Benchmark molecule, %d atoms", static_cast<int>(atoms.size()));
    writeCard(log, card);
    if (shape.options.c1) {
        writeCard(log, "C1");
    } else {
        writeCard(log, "CNV      2");
        writeCard(log, "");
    }
    const int cardAtoms = shape.options.c1 ? static_cast<int>(atoms.size()) : shape.uniqueAtoms;
    for (int i = 0; i < cardAtoms; ++i) {
        const Atom& a = atoms[static_cast<std::size_t>(i)];
        std::snprintf(card, sizeof card, "%-8s%5.1f%14.8f%14.8f%14.8f", a.symbol, a.charge, a.x, a.y, a.z);
        writeCard(log, card);
    }
    writeCard(log, " $END");
    log.blank();
    log.line("     RUN TITLE");
    log.line("     ---------");
    log.line(" Benchmark molecule, %d atoms", static_cast<int>(atoms.size()));
    log.blank();
    log.line(" THE POINT GROUP OF THE MOLECULE IS %s", shape.options.c1 ? "C1" : "CNV");
    log.line(" THE ORDER OF THE PRINCIPAL AXIS IS     %d", shape.options.c1 ? 0 : 2);
    log.blank();
    log.line("     $CONTRL OPTIONS");
    log.line("     ---------------");
    log.line(" SCFTYP=RHF          RUNTYP=OPTIMIZE     EXETYP=RUN");
    log.line(" MPLEVL=       0     LOCAL =NONE         UNITS =ANGS");
    log.line(" MULT  =       1     ICHARG=       0     MAXIT =   30");
    log.line(" NPRINT=      -5     IREST =       0     COORD =%s", coord);
    log.blank();
}

void writeCartesianBlock(LineWriter& log, const char* marker, const std::vector<Atom>& atoms, int count) {
    //  COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)
    //    ATOM   CHARGE       X              Y              Z
    //  ------------------------------------------------------------
    //  O           8.0    .0000000000    .0000000000   -.1915042876
    log.line(" %s", marker);
    log.line("   ATOM   CHARGE       X              Y              Z");
    log.line(" ------------------------------------------------------------");
    for (int i = 0; i < count; ++i) {
        const Atom& a = atoms[static_cast<std::size_t>(i)];
        log.line(" %-10s%5.1f%15.10f%15.10f%15.10f", a.symbol, a.charge, a.x, a.y, a.z);
    }
}

void writeZmatrix(LineWriter& log, const std::vector<Atom>& atoms) {
    //  THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS
    //  SI
    //  H        1   1.1500000
    //  H        1   1.1500000    2   110.0000000
    //  H        1   1.1500000    2   110.0000000    3   110.0000000   -1
    log.line(" THE CURRENT FULLY SUBSTITUTED Z-MATRIX IS");
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const Atom& a = atoms[i];
        const double bond = 1.0 + std::fabs(a.z) * 0.2;
        const double angle = 100.0 + std::fabs(a.x) * 3.0;
        const double torsion = a.y * 30.0;
        if (i == 0) log.line(" %-4s", a.symbol);
        else if (i == 1) log.line(" %-8s%d%12.7f", a.symbol, 1, bond);
        else if (i == 2) log.line(" %-8s%d%12.7f%5d%14.7f", a.symbol, 1, bond, 2, angle);
        else
            log.line(" %-8s%d%12.7f%5d%14.7f%5d%14.7f", a.symbol, static_cast<int>(i - 2), bond, static_cast<int>(i - 1),
                     angle, static_cast<int>(i), torsion);
    }
    log.blank();
}

void writeDistances(LineWriter& log, const std::vector<Atom>& atoms) {
    log.line("          INTERNUCLEAR DISTANCES (ANGS.)");
    log.line("          ------------------------------");
    log.blank();
    constexpr std::size_t columns = 4;
    for (std::size_t first = 0; first < atoms.size(); first += columns) {
        const std::size_t last = std::min(first + columns, atoms.size());
        std::string heading = "                  ";
        for (std::size_t j = first; j < last; ++j) {
            char cell[32];
            std::snprintf(cell, sizeof cell, "  %-13s", atoms[j].symbol);
            heading += cell;
        }
        log.line("%s", heading.c_str());
        log.blank();
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            char row[256];
            int used = std::snprintf(row, sizeof row, "%3d  %-2s          ", static_cast<int>(i + 1), atoms[i].symbol);
            for (std::size_t j = first; j < last; ++j) {
                const double d = distance(atoms[i], atoms[j]);
                used += std::snprintf(row + used, sizeof row - static_cast<std::size_t>(used), "%12.7f %s  ", d,
                                      d < 3.0 && i != j ? "*" : " ");
            }
            log.line("%s", row);
        }
        log.blank();
    }
    log.line("  * ... LESS THAN  3.000");
    log.blank();
}

void writeTimes(LineWriter& log, const char* what, double total) {
    log.line(" %s", what);
    log.line(" STEP CPU TIME =     %4.2f TOTAL CPU TIME =    %7.1f (%7.1f MIN)", 0.33, total, total / 60);
    log.line(" TOTAL WALL CLOCK TIME=    %7.1f SECONDS, CPU UTILIZATION IS 100.00%%", total);
}

void writeScf(LineWriter& log, double energy, double& clock, Random& random) {
    writeTimes(log, "...... END OF ONE-ELECTRON INTEGRALS ......", clock += 0.33);
    writeTimes(log, " ...... END OF TWO-ELECTRON INTEGRALS .....", clock += 0.17);
    log.blank();
    log.line(" DIRECT SCF CALCULATION, SCHWRZ=T   FDIFF=T");
    log.blank();
    log.line(" ITER EX DEM  TOTAL ENERGY      E CHANGE  DENSITY CHANGE     ORB. GRAD");
    log.line("          ---------------START SECOND ORDER SCF---------------");
    double change = 0.05;
    for (int iteration = 1; iteration <= 10; ++iteration) {
        log.line("%4d%3d%3d%17.9f%16.9f%14.9f%14.9f", iteration, iteration - 1, 0, energy + change, -change,
                 random.uniform(0, change), random.uniform(0, change));
        change *= 0.3;
    }
    log.blank();
    log.line("          -----------------");
    log.line("          DENSITY CONVERGED");
    log.line("          -----------------");
    log.line("     TIME TO FORM FOCK OPERATORS=       3.7 SECONDS (        .4 SEC/ITER)");
    log.line("     TIME TO SOLVE SCF EQUATIONS=        .5 SECONDS (        .0 SEC/ITER)");
    log.blank();
    log.line(" FINAL ENERGY IS  %18.10f AFTER  10 ITERATIONS", energy);
    writeTimes(log, "...... END OF RHF CALCULATION ......", clock += 4.42);
    writeTimes(log, "..... END OF 1-ELECTRON GRADIENT ......", clock += 0.12);
    writeTimes(log, "...... END OF 2-ELECTRON GRADIENT ......", clock += 1.00);
    log.blank();
}

void writeGradient(LineWriter& log, int step, double energy, const std::vector<Atom>& atoms, Random& random) {
    //           NSERCH=  2     ENERGY=    -989.0640751
    log.line("          NSERCH=%3d     ENERGY=%16.7f", step, energy);
    log.blank();
    log.line("                                 -----------------------");
    log.line("                                 GRADIENT (HARTREE/BOHR)");
    log.line("                                 -----------------------");
    log.line("        ATOM     ZNUC       DE/DX         DE/DY         DE/DZ");
    log.line(" --------------------------------------------------------------");
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        log.line("%3d  %-10s%5.1f%14.7f%14.7f%14.7f", static_cast<int>(i + 1), atoms[i].symbol, atoms[i].charge,
                 random.uniform(-0.05, 0.05), random.uniform(-0.05, 0.05), random.uniform(-0.05, 0.05));
    }
    log.blank();
    log.line("          MAXIMUM GRADIENT =%11.7f    RMS GRADIENT =%10.7f", 0.0602648, 0.0282703);
    log.line("          HESSIAN UPDATED USING THE BFGS FORMULA");
    log.line("             ACTUAL ENERGY CHANGE WAS %16.10f", -0.0219590208);
    log.line("          PREDICTED ENERGY CHANGE WAS %16.10f RATIO=  2.088", -0.0105188788);
    log.line("          MIN SEARCH, CORRECT HESSIAN, TRYING PURE NR STEP");
    log.line("               NR STEP HAS LENGTH         =   7.125759");
    log.line("          TRIM/QA STEP HAS LENGTH         =    .329103");
    log.line("          RADIUS OF STEP TAKEN=    .32910  CURRENT TRUST RADIUS=    .32910");
}

void writeStep(LineWriter& log, const LogShape& shape, int step, std::vector<Atom>& atoms, double& clock,
               Random& random) {
    // Each step opens a new page, the page-eject '1' in column 1:
    // 1NSERCH=   3
    log.line("1NSERCH=%4d", step);
    log.blank();
    if (shape.options.zmatrix) writeZmatrix(log, atoms);
    if (!shape.options.c1) {
        writeCartesianBlock(log, "COORDINATES OF SYMMETRY UNIQUE ATOMS (ANGS)", atoms, shape.uniqueAtoms);
        log.blank();
    }
    writeCartesianBlock(log, "COORDINATES OF ALL ATOMS ARE (ANGS)", atoms, static_cast<int>(atoms.size()));
    log.blank();
    writeDistances(log, atoms);
    const double energy = -989.0 - 0.1 * (1.0 - std::exp(-0.1 * step));
    writeScf(log, energy, clock, random);
    writeGradient(log, step, energy, atoms, random);
    // The optimiser moves every atom a little before the next step.
    for (Atom& a : atoms) {
        a.x += random.uniform(-0.01, 0.01);
        a.y += random.uniform(-0.01, 0.01);
        a.z += random.uniform(-0.01, 0.01);
    }
}

void writeTail(LineWriter& log, const std::vector<Atom>& atoms) {
    log.blank();
    log.line("          ***** EQUILIBRIUM GEOMETRY LOCATED *****");
    writeCartesianBlock(log, "COORDINATES OF ALL ATOMS ARE (ANGS)", atoms, static_cast<int>(atoms.size()));
    log.blank();
    log.line(" EXECUTION OF GAMESS TERMINATED NORMALLY 22-DEC-2026");
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but comes last matches no branch with hasValue, and its
        // leading dash keeps it from being taken as the output name, so it ends in the final else
        // and parsing fails.
        const bool hasValue = i + 1 < argc;
        if (arg == "--lf") options.lineFeedOnly = true;
        else if (arg == "--zmatrix") options.zmatrix = true;
        else if (arg == "--c1") options.c1 = true;
        else if (arg == "--size" && hasValue) {
            if (!parseSize(argv[++i], options.size)) return false;
        } else if (arg == "--steps" && hasValue) options.steps = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--atoms" && hasValue) options.atoms = std::atoi(argv[++i]);
        else if (arg == "--seed" && hasValue) options.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (options.output == nullptr && !arg.starts_with("-")) options.output = argv[i];
        else return false;
    }
    // The != between the two tests is an exclusive or: giving both --size and --steps fails, and
    // so does giving neither. A number that does not parse reads as 0 and counts as not given.
    return options.output != nullptr && options.atoms >= 2 && (options.size > 0) != (options.steps > 0);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_gamess_log OUTPUT (--size BYTES | --steps N) [--atoms N] [--lf] [--zmatrix] [--c1] "
                     "[--seed N]\n");
        return 2;
    }
    std::FILE* file = std::fopen(options.output, "wb");
    if (file == nullptr) {
        std::perror(options.output);
        return 1;
    }
    Random random(options.seed);
    std::vector<Atom> atoms = makeMolecule(options.atoms, random);
    const LogShape shape{options, (options.atoms + 1) / 2};
    {
        LineWriter log(file, options.lineFeedOnly ? "\n" : "\r\n", "write");
        writeHead(log, shape, atoms);
        double clock = 12.0;
        for (std::uint64_t step = 0; options.steps > 0 ? step < options.steps : log.written() < options.size; ++step) {
            writeStep(log, shape, static_cast<int>(step % 100000), atoms, clock, random);
        }
        writeTail(log, atoms);
    }
    if (std::fclose(file) != 0) {
        std::perror(options.output);
        return 1;
    }
    return 0;
}
