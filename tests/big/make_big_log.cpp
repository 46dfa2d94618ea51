// Writes a GAMESS optimisation log of more than 2 GiB and more than 2^31
// lines, and the trimmed log and the deck that trovik must make of it:
//
//   make_big_log LOG EXPECTED_LOG EXPECTED_DECK
//
// The log is a C1 water optimisation whose first step holds 2^31 + 2^24
// empty lines (one LF each); its last step prints the final geometry and
// then 48 MiB of other output, so that the trimmed log is a few percent of
// the original: a size taken as 32 bits would make that percentage negative.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::uint64_t emptyLines = (std::uint64_t{1} << 31) + (std::uint64_t{1} << 24);
constexpr std::uint64_t tailBytes = std::uint64_t{48} << 20;

constexpr std::string_view head =
    " INPUT CARD> $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE $END\r\n"
    " INPUT CARD> $DATA\r\n"
    " INPUT CARD>water, one atom line of a big log\r\n"
    " INPUT CARD>C1\r\n"
    " INPUT CARD>O 8.0 0.0 0.0 0.0\r\n";
constexpr std::string_view firstStep = "1NSERCH=   0\r\n";
constexpr std::string_view lastStepHeader = "1NSERCH=   1\r\n";
constexpr std::string_view allAtomsMarker = " COORDINATES OF ALL ATOMS ARE (ANGS)\r\n";
constexpr std::string_view blockHeading =
    "   ATOM   CHARGE       X              Y              Z\r\n"
    " ------------------------------------------------------------\r\n";
constexpr std::string_view atoms =
    " O           8.0   0.0000000000   0.0000000000   0.1172000000\r\n"
    " H           1.0   0.0000000000   0.7572000000  -0.4688000000\r\n"
    " H           1.0   0.0000000000  -0.7572000000  -0.4688000000\r\n";
// 63 characters and CR LF: a line of the output that follows the geometry.
constexpr std::string_view tailLine = "          TOTAL ENERGY =      -76.0107465155 AFTER  12 ITERATIONS\r\n";
constexpr std::string_view banner = "**************************** FINAL STEP ****************************";

/// Opens `name` for writing with a large buffer; stops the program when it cannot.
std::FILE* create(const char* name) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        std::perror(name);
        std::exit(2);
    }
    static char buffers[3][1 << 20];
    static int next = 0;
    std::setvbuf(file, buffers[next++ % 3], _IOFBF, sizeof buffers[0]);
    return file;
}

void put(std::FILE* file, std::string_view text) { std::fwrite(text.data(), 1, text.size(), file); }

void finish(std::FILE* file, const char* name) {
    if (std::ferror(file) != 0 || std::fclose(file) != 0) {
        std::perror(name);
        std::exit(2);
    }
}

/// The last step from its geometry block on, as the log holds it and as the
/// trimmed log holds it (which has two empty lines for the block's heading).
void putLastStep(std::FILE* file, bool trimmed) {
    put(file, lastStepHeader);
    put(file, allAtomsMarker);
    put(file, trimmed ? "\r\n\r\n" : blockHeading);
    put(file, atoms);
    put(file, "\r\n");
    for (std::uint64_t written = 0; written < tailBytes; written += tailLine.size()) put(file, tailLine);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fputs("usage: make_big_log LOG EXPECTED_LOG EXPECTED_DECK\n", stderr);
        return 2;
    }
    std::FILE* log = create(argv[1]);
    put(log, head);
    put(log, firstStep);
    const std::string lineFeeds(1 << 20, '\n');
    for (std::uint64_t left = emptyLines; left > 0;) {
        const std::uint64_t chunk = left < lineFeeds.size() ? left : lineFeeds.size();
        std::fwrite(lineFeeds.data(), 1, chunk, log);
        left -= chunk;
    }
    putLastStep(log, false);
    finish(log, argv[1]);

    std::FILE* trimmed = create(argv[2]);
    put(trimmed, head);
    put(trimmed, "\r\n");
    put(trimmed, banner);
    put(trimmed, "\r\n\r\n");
    putLastStep(trimmed, true);
    finish(trimmed, argv[2]);

    std::FILE* deck = create(argv[3]);
    put(deck, " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE $END\r\n $DATA\r\nwater, one atom line of a big log\r\nC1\r\n");
    put(deck, atoms);
    put(deck, " $END\r\n");
    finish(deck, argv[3]);
    return 0;
}
