#pragma once
// The tests' one way to start a built program: in a directory of its own,
// with an argument vector (never a command line), capturing what it prints
// and how it ended.

#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace testing_support {

#ifndef _WIN32
struct ProgramRun;
class StartedProgram;
StartedProgram start(const ProgramRun& options);

/// A start signal for programs started with it: each is forked at once but
/// executed only when the gun fires (or is destroyed), so that they begin
/// together as far as the system allows.
class StartGun {
public:
    StartGun();
    ~StartGun();
    StartGun(const StartGun&) = delete;
    StartGun& operator=(const StartGun&) = delete;

    void fire();

private:
    friend StartedProgram start(const ProgramRun& options);
    int ends_[2] = {-1, -1};  ///< a pipe: a started child waits for the end of the file
};
#endif

/// What to run, where, and with what around it.
struct ProgramRun {
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
    /// "NAME=value" entries added to this process's environment; an entry
    /// given here wins over one of the same name there.
    std::vector<std::string> environment;
#ifndef _WIN32
    /// Its standard input; none: the null device.
    std::optional<std::string> input;
    /// Where standard output goes (created or emptied); empty: it is
    /// captured in ProgramResult::output.
    std::string outputFile;
    /// Where standard error goes (created or emptied); empty: it is discarded.
    std::string errorFile;
    /// 0: no limit. Otherwise the program runs in a process group of its own,
    /// which is killed (SIGKILL) once it has run this long.
    int timeoutSeconds = 0;
    /// When given, the program is executed only once the gun fires.
    const StartGun* startGun = nullptr;
#endif
};

/// How a run ended, and what it printed.
struct ProgramResult {
    int exitStatus = -1;    ///< the exit status; -1 when it did not exit by itself
    int signal = 0;         ///< the signal that ended it; 0 when it exited
    bool timedOut = false;  ///< it was killed at its time limit
    std::string output;     ///< its standard output, when captured
};

/// Runs `options` to its end. A program that cannot be started ends with 127,
/// as a POSIX child whose exec fails; a directory or file that cannot be
/// entered or opened, with 124 (POSIX).
ProgramResult run(const ProgramRun& options);

#ifndef _WIN32
/// A program started and not yet waited for: finish() reads its output to
/// the end and waits for it. Destroyed unfinished, it is killed and reaped.
class StartedProgram {
public:
    StartedProgram(pid_t pid, int output, int timeoutSeconds);
    StartedProgram(StartedProgram&& other) noexcept;
    StartedProgram& operator=(StartedProgram&&) = delete;
    StartedProgram(const StartedProgram&) = delete;
    ~StartedProgram();

    /// Sends `signalNumber` to the program.
    void signal(int signalNumber) const;
    /// Whether it has ended by now (a stopped program has not), without waiting.
    bool hasEnded();
    ProgramResult finish();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int timeoutSeconds_ = 0;
    bool reaped_ = false;  ///< hasEnded() has seen its end, kept in `status_`
    int status_ = 0;
};

StartedProgram start(const ProgramRun& options);
#endif

/// Runs `program` with `arguments` in `directory`, with `extraEnvironment`
/// ("NAME=value") added to this process's environment; standard input is
/// the null device and standard error is discarded.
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
