#pragma once
// Runs a built program in a directory and captures what it prints.

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
    int exitStatus = -1;  ///< the exit status, or -1 when it died by a signal
    std::string output;   ///< everything written to standard output
};

/// Runs `program` with `arguments` in `directory`, with `extraEnvironment`
/// ("NAME=value") added to this process's environment; standard input is
/// /dev/null and standard error is discarded.
ProgramResult runIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extraEnvironment = {});

}  // namespace testing_support
