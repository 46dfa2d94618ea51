#pragma once
// Runs a built program in a directory and captures what it prints.

#include <optional>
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

/// runIn, with the console lines ending in "\n" as on Linux, so that one
/// expectation serves both platforms: a Windows program's lines end in CR
/// LF, which becomes "\n", and a line there that ends in a lone LF gets
/// the mark "[LF without CR]" before it, so that it matches no expectation.
ProgramResult runForLines(const std::string& directory, const std::string& program,
                          const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extraEnvironment = {});

/// The full name of the executable `program` on PATH, when it is there
/// (POSIX: the peers that the tests run, Open Babel and MOPAC).
std::optional<std::string> findOnPath(const std::string& program);

/// The environment in which trovik writes the archive itself: no archiver
/// named and no zip on PATH (on Windows the tests' PATH has no zip.exe).
#ifdef _WIN32
inline const std::vector<std::string> trovikOwnArchiver = {"TROVIK_ARCHIVER="};
#else
inline const std::vector<std::string> trovikOwnArchiver = {"TROVIK_ARCHIVER=", "PATH=/no-such-directory-of-trovik-tests"};
#endif

}  // namespace testing_support
