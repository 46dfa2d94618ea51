// melvar: turns the first molecule of a HyperChem .hin file into an AMPAC
// or GAMESS input deck.

#include <string_view>
#include <vector>

#include "common/console.h"
#include "converter/command_line.h"
#include "converter/hin_reader.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return common::runProgram("melvar", [&] {
        converter::ConverterRun run;
        converter::prepareRun(run, arguments);  // banner, hin.cfg, options, the HIN file and the empty deck
        converter::convertMolecule(run);        // molecule, deck head, atom lines, closing line, "oK!"
    });
}
