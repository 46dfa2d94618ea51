/*
 * Turns a FaultRun into a child process's options and environment, runs it, and reads the results
 * back from files in the scratch directory. The seam inside the child shares no memory with the
 * caller: settings go in as FAULTS_* variables, and findings come back through the report and
 * trace files. Read those after runProgram returns and before another run with the same scratch
 * directory, which deletes them.
 */
#include "tests/faults/fault_run.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace faults {

namespace {

/// The run's own entries, then the seam's FAULTS_* variables when it is loaded.
std::vector<std::string> environmentOf(const FaultRun& run) {
    std::vector<std::string> entries(run.environment);
    if (!run.shim.empty()) {
        entries.push_back("LD_PRELOAD=" + run.shim);
        entries.push_back("FAULTS_REPORT=" + (run.scratch / "report").string());
        entries.push_back("FAULTS_TRACE=" + (run.scratch / "trace").string());
        // Without FAULTS_AT the seam only counts, whatever the action says. With at = 3 and an
        // empty action, it kills the process at the third counted operation.
        if (run.plan.at > 0) entries.push_back("FAULTS_AT=" + std::to_string(run.plan.at));
        if (!run.plan.action.empty()) entries.push_back("FAULTS_ACTION=" + run.plan.action);
        if (!run.plan.errnoName.empty()) entries.push_back("FAULTS_ERRNO=" + run.plan.errnoName);
        if (!run.plan.kind.empty()) entries.push_back("FAULTS_KIND=" + run.plan.kind);
        if (!run.plan.pathContains.empty()) entries.push_back("FAULTS_PATH=" + run.plan.pathContains);
        if (run.plan.startedThreads) entries.push_back("FAULTS_THREADS=started");
    }
    return entries;
}

}  // namespace

RunOutcome runProgram(const FaultRun& run) {
    std::filesystem::create_directories(run.scratch);
    // The seam opens both files with O_APPEND, so lines left by an earlier run would mix with the
    // new ones.
    std::filesystem::remove(run.scratch / "report");
    std::filesystem::remove(run.scratch / "trace");
    testing_support::ProgramRun options;
    // An empty argv throws std::out_of_range here, before begin() + 1 could step past the end.
    options.program = run.argv.at(0);
    options.arguments.assign(run.argv.begin() + 1, run.argv.end());
    options.directory = run.directory.string();
    options.environment = environmentOf(run);
    options.outputFile = run.standardOutput.empty() ? (run.scratch / "stdout").string() : run.standardOutput;
    options.errorFile = (run.scratch / "stderr").string();
    options.timeoutSeconds = run.timeoutSeconds;

    RunOutcome outcome;
    // Assigns only the base part; errors is a member of RunOutcome itself and is filled below.
    static_cast<testing_support::ProgramResult&>(outcome) = testing_support::run(options);
    outcome.output = contentOf(run.scratch / "stdout");
    outcome.errors = contentOf(run.scratch / "stderr");
    return outcome;
}

std::string reachedOperation(const FaultRun& run) {
    // "3 write /tmp/a\n" comes back without its newline; an empty result means no report was
    // written.
    std::string line = contentOf(run.scratch / "report");
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

std::vector<std::string> tracedOperations(const FaultRun& run) {
    std::istringstream trace(contentOf(run.scratch / "trace"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) lines.push_back(line);
    return lines;
}

std::string contentOf(const std::filesystem::path& path, const std::string& missing) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return missing;
    // An existing but empty file gives an empty string, not `missing`.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace faults
