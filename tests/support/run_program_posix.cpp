/*
 * Starts a program by fork and execve and collects its output and its end. start() prepares the
 * strings and descriptors, the child turns itself into the program, and the parent gets a
 * StartedProgram that owns the process and the pipe's reading end. finish() first drains the pipe
 * and then reaps the process, because a program blocked on a full pipe would never end. A StartGun
 * holds children back between fork and execve through a pipe whose closing is the signal.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into `strings`, which must stay alive and unchanged until execve; the null at
// the end is what execve stops at.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The -1 makes a second call do nothing, so a gun may be fired and then destroyed.
void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

/// A file that holds `bytes`, read from its start: a program's standard
/// input, whatever its size and however little of it the program reads.
int inputHolding(const std::string& bytes) {
    std::FILE* const file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("tmpfile failed");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // The duplicate keeps the nameless file open after fclose. It shares the file position, which
    // stands behind the written bytes, hence the lseek to the start.
    const int fd = written ? ::dup(::fileno(file)) : -1;
    std::fclose(file);
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) throw std::runtime_error("cannot write a program's standard input");
    return fd;
}

/// In the child: waits for the gun, sets up the standard handles and the
/// directory, and becomes the program. Only async-signal-safe calls.
[[noreturn]] void becomeProgram(const ProgramRun& options, const int gun[2], int input, int outputPipe,
                                std::vector<char*>& argv, std::vector<char*>& envp) {
    if (options.timeoutSeconds > 0) ::setpgid(0, 0);  // so that the limit kills whatever it started too
    // The child gives up its own copy of the writing end; while it held that, its read below could
    // never see the end of the file.
    if (gun[1] >= 0) {
        ::close(gun[1]);
        char ignored;
        while (::read(gun[0], &ignored, 1) < 0 && errno == EINTR) {
        }
    }
    const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
    const int out =
        outputPipe >= 0 ? outputPipe : ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = options.errorFile.empty() ? ::open("/dev/null", O_WRONLY)
                                              : ::open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The copies at 0, 1 and 2 do not inherit close-on-exec, so the output pipe survives execve
    // there.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(124);
    // Entered after the output files are opened: their relative names count from the tests'
    // directory, a relative program name from this one.
    if (::chdir(options.directory.c_str()) != 0) ::_exit(124);
    // Nothing the tests have open reaches the program: a file that another
    // thread is writing would look like a log that a job still writes.
    ::close_range(3, ~0u, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

}  // namespace

StartGun::StartGun() {
    // Close-on-exec keeps a program started elsewhere meanwhile from holding the writing end and
    // so delaying the signal.
    if (::pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

StartGun::~StartGun() { fire(); }

void StartGun::fire() {
    closeIfOpen(ends_[1]);
    closeIfOpen(ends_[0]);
}

StartedProgram start(const ProgramRun& options) {
    std::vector<std::string> argStrings{options.program};
    argStrings.insert(argStrings.end(), options.arguments.begin(), options.arguments.end());
    // The first entry of a name wins in getenv, so the run's own come first.
    std::vector<std::string> envStrings(options.environment);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> argv = pointersTo(argStrings);
    std::vector<char*> envp = pointersTo(envStrings);

    int input = options.input ? inputHolding(*options.input) : -1;
    int pipeEnds[2] = {-1, -1};
    // With an output file there is no pipe: the reading end stays -1 and finish() has nothing to
    // read.
    if (options.outputFile.empty() && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        closeIfOpen(input);
        throw std::runtime_error("pipe failed");
    }
    const int noGun[2] = {-1, -1};
    const int* const gun = options.startGun != nullptr ? options.startGun->ends_ : noGun;
    // A fired gun has -1 at both ends, which the child would take for no gun at all.
    if (options.startGun != nullptr && gun[0] < 0) throw std::logic_error("a program started on a gun already fired");

    const pid_t child = ::fork();
    if (child == 0) becomeProgram(options, gun, input, pipeEnds[1], argv, envp);
    closeIfOpen(input);
    // The parent's copy must go too, or reading the output would never come to an end.
    closeIfOpen(pipeEnds[1]);
    if (child < 0) {
        closeIfOpen(pipeEnds[0]);
        throw std::runtime_error("fork failed");
    }
    return StartedProgram(child, pipeEnds[0], options.timeoutSeconds);
}

StartedProgram::StartedProgram(pid_t pid, int output, int timeoutSeconds)
    : pid_(pid), output_(output), timeoutSeconds_(timeoutSeconds) {}

// The source is left with -1 for process and pipe, so its destructor neither kills nor closes what
// now belongs here.
StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::exchange(other.output_, -1)),
      timeoutSeconds_(other.timeoutSeconds_), reaped_(other.reaped_), status_(other.status_) {}

StartedProgram::~StartedProgram() {
    closeIfOpen(output_);
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void StartedProgram::signal(int signalNumber) const {
    // A reaped process's number may be given to another process, so it gets no more signals.
    if (pid_ > 0 && !reaped_) ::kill(pid_, signalNumber);
}

bool StartedProgram::hasEnded() {
    // WNOHANG gives 0 while the program runs. Once it has been reaped, waitpid must not be asked
    // again, so the status is kept for finish().
    if (pid_ > 0 && !reaped_) reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return reaped_;
}

ProgramResult StartedProgram::finish() {
    if (pid_ <= 0) throw std::logic_error("a started program finished twice");
    ProgramResult result;
    const bool limited = timeoutSeconds_ > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds_);
    const auto pastLimit = [&] {
        if (!limited || Clock::now() < deadline) return false;
        // The group and the process are both killed, as the group exists only once the child has
        // got to its setpgid.
        result.timedOut = true;
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        return true;
    };
    // The output to its end: the pipe ends when the program and whatever it
    // started have closed their ends.
    char block[4096];
    while (output_ >= 0) {
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready{output_, POLLIN, 0};
            // Waits at most a second at a time: with 2500 ms left and no output, about 1000, 1000
            // and 500 ms, after which pastLimit() kills the program.
            const int polled = ::poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 0, 1000)));
            if (polled == 0 && pastLimit()) break;
            if (polled <= 0) continue;
        }
        const ssize_t got = ::read(output_, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.output.append(block, static_cast<std::size_t>(got));
    }
    closeIfOpen(output_);
    // Its end: waited for, or looked for with growing pauses until the limit.
    auto pause = std::chrono::microseconds(200);
    while (!reaped_) {
        // Without a limit, or after the kill, a blocking wait will do; otherwise the wait must
        // return at once so that the limit can be checked.
        const bool waiting = !limited || result.timedOut;
        const pid_t ended = ::waitpid(pid_, &status_, waiting ? 0 : WNOHANG);
        if (ended < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        reaped_ = ended == pid_;
        // When pastLimit() kills here, the pause is skipped and the next round blocks until the
        // process is reaped. Until then the pauses double from 200 to 12800 microseconds and then
        // stay at 20000.
        if (!reaped_ && !waiting && !pastLimit()) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
    }
    // Nothing is left for the destructor to kill, and a second finish() throws.
    pid_ = -1;
    if (WIFEXITED(status_)) result.exitStatus = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    return result;
}

ProgramResult run(const ProgramRun& options) { return start(options).finish(); }

std::optional<std::string> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH stands for the current directory.
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / program;
        // A directory can pass the X_OK check as well, so the candidate must also be a regular
        // file.
        if (access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) {
            return std::filesystem::absolute(candidate).string();
        }
    }
    return std::nullopt;
}

}  // namespace testing_support
