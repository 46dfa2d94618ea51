#include "tests/faults/fault_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace faults {

namespace {

std::vector<std::string> environmentOf(const FaultRun& run) {
    std::vector<std::string> entries(run.environment);
    if (!run.shim.empty()) {
        entries.push_back("LD_PRELOAD=" + run.shim);
        entries.push_back("FAULTS_REPORT=" + (run.scratch / "report").string());
        entries.push_back("FAULTS_TRACE=" + (run.scratch / "trace").string());
        if (run.plan.at > 0) entries.push_back("FAULTS_AT=" + std::to_string(run.plan.at));
        if (!run.plan.action.empty()) entries.push_back("FAULTS_ACTION=" + run.plan.action);
        if (!run.plan.errnoName.empty()) entries.push_back("FAULTS_ERRNO=" + run.plan.errnoName);
        if (!run.plan.kind.empty()) entries.push_back("FAULTS_KIND=" + run.plan.kind);
        if (!run.plan.pathContains.empty()) entries.push_back("FAULTS_PATH=" + run.plan.pathContains);
    }
    // The first entry of a name wins in getenv, so ours come first.
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void becomeProgram(const FaultRun& run, std::vector<char*>& argv, std::vector<char*>& envp) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const std::string output = run.standardOutput.empty() ? (run.scratch / "stdout").string() : run.standardOutput;
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((run.scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(124);
    if (chdir(run.directory.c_str()) != 0) _exit(124);
    // Nothing the tests have open reaches the program: a file that another
    // thread is writing would look like a log that a job still writes.
    close_range(3, ~0u, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

}  // namespace

RunOutcome runProgram(const FaultRun& run) {
    std::filesystem::create_directories(run.scratch);
    std::filesystem::remove(run.scratch / "report");
    std::filesystem::remove(run.scratch / "trace");
    std::vector<std::string> argStrings(run.argv);
    std::vector<std::string> envStrings = environmentOf(run);
    std::vector<char*> argv = pointersTo(argStrings);
    std::vector<char*> envp = pointersTo(envStrings);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) becomeProgram(run, argv, envp);

    RunOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeoutSeconds);
    int status = 0;
    auto pause = std::chrono::microseconds(200);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.timedOut = true;
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.output = contentOf(run.scratch / "stdout");
    outcome.errors = contentOf(run.scratch / "stderr");
    return outcome;
}

std::string reachedOperation(const FaultRun& run) {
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
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace faults
