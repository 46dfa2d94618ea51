// bench_hin: writes a HyperChem .hin file whose first molecule has N atoms,
// with the fields HyperChem writes, for benchmarking melvar.
//
//   bench_hin OUTPUT --atoms N [--crlf] [--seed N] [--shape typical|chain|precise]
//
// The molecule is protein-like: residues in "res"/"endres" brackets, atoms
// with and without names, atom types, partial charges, coordinates with up
// to seven significant digits (now and then HyperChem's "-2.061398e-017"
// for a value that should be zero) and the bond list. Lines end in LF, or
// CR LF with --crlf. The same options always give the same bytes.
//
// --shape changes only the coordinates: "chain" lays the atoms out as one
// long straight chain whose coordinates run from 10^4 to 4*10^6 (7
// significant digits, as HyperChem writes them), where every coordinate
// rounds at its 11th significant digit; "precise" writes them with 12 to 17
// significant digits, a third of them in exponent form ("-1.234567890e+01",
// "4.5E-3"), as other programs write .hin files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "deterministic_random.h"

namespace {

/// Which coordinates the atoms get.
enum class Shape { typical, chain, precise };

struct Options {
    const char* output = nullptr;
    std::uint64_t atoms = 0;
    bool crlf = false;
    std::uint64_t seed = 1;
    Shape shape = Shape::typical;
};


/// One atom of a residue: HyperChem's atom name, element, atom type, charge.
struct ResidueAtom {
    const char* name;
    const char* symbol;
    const char* type;
    const char* charge;
};

// Alanine as the AMBER force field types it; every 3rd residue's atoms are
// written without names, as files from other programs have them.
constexpr ResidueAtom residueAtoms[] = {
    {"N", "N", "N", "-0.4157"},  {"H", "H", "H", "0.2719"},     {"CA", "C", "CT", "0.0337"},
    {"HA", "H", "H1", "0.0823"}, {"CB", "C", "CT", "-0.1825"},  {"HB1", "H", "HC", "0.0603"},
    {"HB2", "H", "HC", "0.0603"}, {"HB3", "H", "HC", "0.0603"}, {"C", "C", "C", "0.5973"},
    {"O", "O", "O", "-0.5679"},
};

class HinWriter {
public:
    HinWriter(std::FILE* file, bool crlf) : file_(file), lineEnd_(crlf ? "\r\n" : "\n") {}
    ~HinWriter() { flush(); }
    void append(std::string_view text) { buffer_ += text; }
    void endLine() {
        buffer_ += lineEnd_;
        if (buffer_.size() >= 1 << 20) flush();
    }
    void line(std::string_view text) {
        append(text);
        endLine();
    }
    void flush() {
        if (buffer_.empty()) return;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            std::perror("write");
            std::exit(1);
        }
        buffer_.clear();
    }

private:
    std::FILE* file_;
    std::string_view lineEnd_;
    std::string buffer_;
};

/// A coordinate as HyperChem prints it: up to 7 significant digits, and
/// once in a while a tiny value in its three-digit exponent form.
void appendCoordinate(HinWriter& out, Random& random) {
    char text[32];
    const std::uint64_t kind = random.below(1000);
    if (kind == 0) {
        std::snprintf(text, sizeof text, "%.6fe-0%02d", -random.uniform(1.0, 9.99), static_cast<int>(10 + random.below(9)));
    } else if (kind == 1) {
        std::snprintf(text, sizeof text, "0");
    } else if (kind < 100) {
        std::snprintf(text, sizeof text, "%.7g", random.uniform(-1.0, 1.0));
    } else {
        std::snprintf(text, sizeof text, "%.7g", random.uniform(-60.0, 60.0));
    }
    out.append(" ");
    out.append(text);
}

/// The chain's coordinate on `axis` of atom `number` of `total`: the atoms
/// lie along one straight line from (10^4, 10^4, 10^4) to 4*10^6 on the
/// first axis (less on the others), a few tenths of an angstrom off it.
void appendChainCoordinate(HinWriter& out, Random& random, std::uint64_t number, std::uint64_t total, int axis) {
    constexpr double start = 1e4, end = 4e6;
    constexpr double slope[3] = {1.0, 0.8, 0.6};
    const double along = static_cast<double>(number - 1) / static_cast<double>(total);
    const double value = start + (end - start) * slope[axis] * along + random.uniform(-0.5, 0.5);
    char text[32];
    std::snprintf(text, sizeof text, " %.7g", value);
    out.append(text);
}

/// A coordinate of many significant digits, or in exponent form.
void appendPreciseCoordinate(HinWriter& out, Random& random) {
    const double value = random.uniform(-60.0, 60.0);
    const int digits = 12 + static_cast<int>(random.below(6));
    char text[48];
    switch (random.below(6)) {
        case 0: std::snprintf(text, sizeof text, " %.9e", value); break;
        case 1: std::snprintf(text, sizeof text, " %.*E", digits - 1, value); break;
        default: std::snprintf(text, sizeof text, " %.*g", digits, value); break;
    }
    out.append(text);
}

void writeAtom(HinWriter& out, std::uint64_t number, std::uint64_t total, const ResidueAtom& atom, bool named,
               Shape shape, Random& random) {
    //   atom 3 CA C CT - 0.0292 -0.6830549 1.817995 1.183112 4 1 s 4 s 5 s 7 s
    //   atom 1 - C ** - 0 -0.9015849 3.283639 -0.06027299 4 2 s 14 s 25 s 26 s
    char text[96];
    std::snprintf(text, sizeof text, "atom %llu %s %s %s - %s", static_cast<unsigned long long>(number),
                  named ? atom.name : "-", atom.symbol, named ? atom.type : "**", named ? atom.charge : "0");
    out.append(text);
    for (int axis = 0; axis < 3; ++axis) {
        switch (shape) {
            case Shape::typical: appendCoordinate(out, random); break;
            case Shape::chain: appendChainCoordinate(out, random, number, total, axis); break;
            case Shape::precise: appendPreciseCoordinate(out, random); break;
        }
    }
    const int bonds = 1 + static_cast<int>(random.below(4));
    std::snprintf(text, sizeof text, " %d", bonds);
    out.append(text);
    for (int b = 0; b < bonds; ++b) {
        const std::uint64_t other = 1 + (number + random.below(8)) % total;
        std::snprintf(text, sizeof text, " %llu %c", static_cast<unsigned long long>(other), b == 0 ? 'd' : 's');
        out.append(text);
    }
    out.endLine();
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--crlf") options.crlf = true;
        else if (arg == "--atoms" && hasValue) options.atoms = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--seed" && hasValue) options.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--shape" && hasValue) {
            const std::string_view shape = argv[++i];
            if (shape == "typical") options.shape = Shape::typical;
            else if (shape == "chain") options.shape = Shape::chain;
            else if (shape == "precise") options.shape = Shape::precise;
            else return false;
        }
        else if (options.output == nullptr && !arg.starts_with("-")) options.output = argv[i];
        else return false;
    }
    return options.output != nullptr && options.atoms > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_hin OUTPUT --atoms N [--crlf] [--seed N] [--shape typical|chain|precise]\n");
        return 2;
    }
    std::FILE* file = std::fopen(options.output, "wb");
    if (file == nullptr) {
        std::perror(options.output);
        return 1;
    }
    Random random(options.seed);
    {
        HinWriter out(file, options.crlf);
        out.line("forcefield amber94");
        out.line("sys 0 0 1");
        out.line("view 40 0.092513 55 15 1 0 0 0 1 0 0 0 1 -10.848 -2.7935 -52.311");
        out.line("seed -1100");
        out.line("mol 1");
        std::uint64_t residue = 0;
        for (std::uint64_t number = 1; number <= options.atoms; ++number) {
            const std::size_t index = (number - 1) % std::size(residueAtoms);
            if (index == 0) {
                ++residue;
                out.line("res " + std::to_string(residue) + " ALA " + std::to_string(residue) + " - -");
            }
            writeAtom(out, number, options.atoms, residueAtoms[index], residue % 3 != 0, options.shape, random);
            if (index + 1 == std::size(residueAtoms) || number == options.atoms) {
                out.line("endres " + std::to_string(residue));
            }
        }
        out.line("endmol 1");
    }
    if (std::fclose(file) != 0) {
        std::perror(options.output);
        return 1;
    }
    return 0;
}
