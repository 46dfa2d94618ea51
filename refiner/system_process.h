#pragma once
// Starting the archiver: the one place that knows how the system starts a
// program and waits for it (POSIX in system_process_posix.cpp).

#include <string>
#include <vector>

namespace refiner {

/// Starts `argv[0]` (looked up on PATH unless it holds a '/') with `argv`,
/// never through a shell, in `directory`, and waits for its end. Answers
/// false when it could not be started; what it then did is not looked at.
/// The program gets the default SIGPIPE action back, which the console
/// turned off in this process.
bool startAndWait(std::vector<std::string> argv, const std::string& directory);

}  // namespace refiner
