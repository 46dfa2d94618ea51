// A stand-in program for the tests of run_program: prints each argument it
// was given as "[argument]" on a line, then the variable RUN_PROGRAM_TEST
// as "RUN_PROGRAM_TEST=value", leaves the file "started-here" in its current
// directory and exits with the status given as its first argument.

#include <cstdlib>
#include <string>

#include "common/system_console.h"
#include "common/system_file.h"

int main(int argc, char* argv[]) {
    std::string output;
    for (int i = 1; i < argc; ++i) output.append("[").append(argv[i]).append("]\n");
    const char* variable = std::getenv("RUN_PROGRAM_TEST");
    output.append("RUN_PROGRAM_TEST=").append(variable != nullptr ? variable : "(unset)").append("\n");
    common::platform::writeStandardOutput(output);
    common::platform::closeFile(common::platform::createOrEmpty("started-here"));
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
