// bench_measure: runs one program and reports its wall-clock time and peak
// resident memory, as the benchmark needs them and nothing more.
//
//   bench_measure [-o FILE] [-e FILE] [-C DIR] -- PROGRAM ARG...
//
// The program is started directly (no shell), in DIR when given; its
// standard output goes to FILE when given (for "cat log log > /dev/null"),
// to /dev/null otherwise; its standard error to FILE when -e gives one (a
// peer's chatter), else it is the benchmark's own. Prints one line
// "SECONDS PEAK_RSS_KIB EXIT_STATUS CPU_SECONDS" on its own standard output;
// the peak is the child's ru_maxrss (wait4), the CPU time its user and
// system time, with those of the processes it waited for (a batch's runs).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct Options {
    const char* outputFile = "/dev/null";
    const char* errorFile = nullptr;
    const char* directory = nullptr;
    char** command = nullptr;
};

bool parseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) return false;
        if (arg == "-o") options.outputFile = argv[++i];
        else if (arg == "-e") options.errorFile = argv[++i];
        else if (arg == "-C") options.directory = argv[++i];
        else return false;
    }
    if (i >= argc) return false;
    options.command = argv + i;
    return true;
}

/// In the child: directory, standard output, then the program itself.
[[noreturn]] void startProgram(const Options& options) {
    if (options.directory != nullptr && ::chdir(options.directory) != 0) {
        std::perror(options.directory);
        ::_exit(126);
    }
    const int out = ::open(options.outputFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) {
        std::perror(options.outputFile);
        ::_exit(126);
    }
    if (options.errorFile != nullptr) {
        const int error = ::open(options.errorFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (error < 0 || ::dup2(error, STDERR_FILENO) < 0) {
            std::perror(options.errorFile);
            ::_exit(126);
        }
    }
    ::execvp(options.command[0], options.command);
    std::perror(options.command[0]);
    ::_exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_measure [-o FILE] [-e FILE] [-C DIR] -- PROGRAM ARG...\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) startProgram(options);
    int status = 0;
    struct rusage usage {};
    pid_t done;
    do {
        done = ::wait4(child, &status, 0, &usage);
    } while (done < 0 && errno == EINTR);
    const auto end = std::chrono::steady_clock::now();
    if (done < 0) {
        std::perror("wait4");
        return 2;
    }
    const double seconds = std::chrono::duration<double>(end - start).count();
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto toSeconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    const double cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    std::printf("%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss, exitStatus, cpuSeconds);
    return 0;
}
