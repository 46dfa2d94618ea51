// melvar: turns the molecules of a HyperChem .hin file into an AMPAC or
// GAMESS input deck.

#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/system_arguments.h"
#include "converter/converter_run.h"

int main(int argc, char* argv[]) {
    common::platform::takeArgumentsAsGiven(argc, argv);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    int status = 0;
    // A failure that melvar does not handle gives its own exit status.
    const int failure = common::runProgram("melvar", [&] { status = converter::runConverter(arguments); });
    return failure != 0 ? failure : status;
}
