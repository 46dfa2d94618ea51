#include "refiner/system_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "refiner/stdout_redirect.h"
#include "refiner/system_run_files.h"

extern char** environ;

namespace refiner {

const char* const defaultArchiverName = "zip";

namespace {

constexpr const char* silencingDevice = "/dev/null";

/// The search path of execvp: PATH, or the system's default when it is unset.
std::string searchPath() {
    if (const char* path = std::getenv("PATH")) return path;
    std::string path(::confstr(_CS_PATH, nullptr, 0), '\0');
    if (path.empty()) return "/bin:/usr/bin";
    ::confstr(_CS_PATH, path.data(), path.size());
    path.pop_back();  // the terminating zero byte
    return path;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

/// Waits for `child`; its exit status means nothing to the run.
void waitFor(pid_t child) {
    int status = 0;
    common::platform::retryInterrupted([&] { return ::waitpid(child, &status, 0); });
}

bool spawnAndWait(std::vector<std::string> argv, const std::string& directory) {
    std::vector<char*> words;
    for (std::string& word : argv) words.push_back(word.data());
    words.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return false;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int failed = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (failed == 0) failed = posix_spawnp(&child, words[0], &actions, &attributes, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return false;
    waitFor(child);
    return true;
}

}  // namespace

// A name found on PATH is started by that name, so that the system finds
// it as it always has (and a trace of the run shows "zip", not its folder).
std::string findProgram(const std::string& name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return absolutePath(name);
    const std::string path = searchPath();
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        // An empty entry is the current directory, as for execvp.
        const std::string directory = end == start ? "." : path.substr(start, end - start);
        if (isExecutableFile(directory + "/" + name)) return name;
        start = end + 1;
    }
    return "";
}

bool startSilencedAndWait(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& directory) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    OutputRedirection redirection;
    redirectStandardOutput(silencingDevice, redirection);  // unsilenced, the archiver still works
    const bool started = spawnAndWait(std::move(argv), directory);
    restoreStandardOutput(redirection);
    return started;
}

}  // namespace refiner
