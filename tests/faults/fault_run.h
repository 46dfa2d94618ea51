#pragma once
// Runs a built program under the fault-injection seam (fault_shim.c), in a
// directory of its own, with a time limit, keeping both of its outputs.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace faults {

/// How a run ended, with both of its outputs.
struct RunOutcome : testing_support::ProgramResult {
    std::string errors;  ///< standard error
};

/// What the seam is to do in one run: FAULTS_* variables ("AT=3", "ACTION=kill").
struct FaultPlan {
    long at = 0;               ///< the operation to act on; 0: only count
    std::string action;        ///< kill, fail or fail-always
    std::string errnoName;     ///< EIO, ENOSPC, EXDEV...
    std::string kind;          ///< count only this kind of operation, when not empty
    std::string pathContains;  ///< count only operations on such names, when not empty
    bool startedThreads = false;  ///< count only the operations of the threads the program starts
};

/// One run of `argv` in `directory`, the seam loaded unless `shim` is empty.
/// `scratch` (outside `directory`) receives the outputs, the seam's report
/// and trace. `environment` entries ("NAME=value") are added to this
/// process's environment.
struct FaultRun {
    std::filesystem::path directory;
    std::filesystem::path scratch;
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::string shim;
    FaultPlan plan;
    int timeoutSeconds = 20;
    std::string standardOutput;  ///< where standard output goes; empty: a file in `scratch`
};

RunOutcome runProgram(const FaultRun& run);

/// The report file of a run: "N kind name" of the operation acted on, or empty.
std::string reachedOperation(const FaultRun& run);
/// The trace of a run: one "N kind name" line per operation counted.
std::vector<std::string> tracedOperations(const FaultRun& run);

/// The whole content of `path`, or `missing` when it cannot be read.
std::string contentOf(const std::filesystem::path& path, const std::string& missing = "");
/// Writes `bytes` to `path`, replacing it.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace faults
