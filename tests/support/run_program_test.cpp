/*
 * Starts real child programs through runIn, run and start, and checks what comes back: exit
 * status, ending signal, timeout flag and captured output. A test gives its child a fresh
 * temporary directory to work in, so files the child leaves there are evidence of where and when
 * it ran. The first two tests are built on every platform; the rest rely on /bin/sh, signals or a
 * start gun and are left out on Windows.
 */
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <signal.h>

#include <chrono>
#include <thread>
#endif

#include "tests/support/temp_dir.h"

namespace {

TEST(RunProgram, EveryArgumentArrivesWholeInTheDirectoryAndEnvironmentGiven) {
    // The arguments that a command line could split, join or drop: blanks,
    // quotes, backslashes before a quote or at the end, an empty one, and
    // characters beyond ASCII (a Windows program gets them through its
    // UTF-8 code page).
    const std::vector<std::string> arguments = {
        "3", "mol.log", "my mol.log", "", R"(a"b)", R"(a\"b)", R"(C:\my dir\)", R"(C:\dir\mol.log)", "\ttab",
        "d\xC3\xA9j\xC3\xA0 \xE6\xB0\xB4.log", "-a", "/G",
    };
    testing_support::TempDir work;
    // The helper program takes its exit status from its first argument, "3" here, and prints it in
    // brackets like the others, so the expected output begins with "[3]".
    const testing_support::ProgramResult result =
        testing_support::runIn(work.path().string(), PRINT_ARGUMENTS, arguments, {"RUN_PROGRAM_TEST=set here"});
    std::string want;
    for (const std::string& argument : arguments) want.append("[").append(argument).append("]\n");
    want += "RUN_PROGRAM_TEST=set here\n";
    EXPECT_EQ(want, result.output);
    EXPECT_EQ(3, result.exitStatus);
    // The helper creates this file by a relative name, so finding it here shows which directory it
    // ran in.
    EXPECT_TRUE(std::filesystem::exists(work.path() / "started-here"));
}

TEST(RunProgram, AProgramThatCannotStartGives127) {
    testing_support::TempDir work;
    EXPECT_EQ(127, testing_support::runIn(work.path().string(), work.file("no-such-program"), {}).exitStatus);
}

#ifndef _WIN32
/// /bin/sh running `script` in `directory`.
testing_support::ProgramRun shell(const testing_support::TempDir& directory, const std::string& script) {
    testing_support::ProgramRun run;
    run.program = "/bin/sh";
    run.arguments = {"-c", script};
    run.directory = directory.path().string();
    return run;
}

TEST(RunProgram, InputOutputAndErrorGoWhereTheRunSays) {
    testing_support::TempDir work;
    // The explicit length 17 keeps the NUL and what follows it; without it the string would end
    // after "names". The 200000 further bytes exceed a default Linux pipe buffer of 65536, so
    // input sent through a pipe has to keep flowing while cat reads.
    const std::string input = std::string("names\0with a NUL\n", 17) + std::string(200000, 'x');
    testing_support::ProgramRun run = shell(work, "cat; echo to-error >&2; exit 5");
    run.input = input;
    run.outputFile = work.file("out");
    run.errorFile = work.file("err");
    const testing_support::ProgramResult result = testing_support::run(run);
    EXPECT_EQ(5, result.exitStatus);
    EXPECT_EQ(0, result.signal);
    EXPECT_EQ("", result.output) << "what goes to a file is not captured too";
    EXPECT_EQ(input, testing_support::readBytes(work.file("out")));
    EXPECT_EQ("to-error\n", testing_support::readBytes(work.file("err")));

    run.directory = work.file("no-such-directory");
    // A directory that cannot be entered gives 124, which keeps it apart from the 127 of a program
    // that cannot start.
    EXPECT_EQ(124, testing_support::run(run).exitStatus);
}

TEST(RunProgram, AnEndBySignalIsReportedAsThatSignalAndNoExitStatus) {
    testing_support::TempDir work;
    // $$ is the shell's own process id, so the shell itself dies by the signal after its output is
    // written.
    const testing_support::ProgramResult result = testing_support::run(shell(work, "echo before; kill -TERM $$"));
    EXPECT_EQ(-1, result.exitStatus);
    EXPECT_EQ(SIGTERM, result.signal);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ("before\n", result.output);
}

/// Whether process `pid` runs (and is not merely waiting to be reaped).
bool runs(const std::string& pid) {
    std::string stat;
    try {
        stat = testing_support::readBytes("/proc/" + pid + "/stat");
    } catch (const std::exception&) {
        return false;
    }
    // The state letter stands two places after the last ')'. The search runs from the back because
    // the program name in parentheses may itself hold blanks or ')'. In "42 (sleep) S 1" the ')'
    // is at 9 and the state at 11.
    const std::size_t state = stat.rfind(')') + 2;
    return state < stat.size() && stat[state] != 'Z' && stat[state] != 'X';
}

TEST(RunProgram, ARunPastItsLimitIsKilledWithWhatItStarted) {
    // The program leaves a child that holds its standard output; the limit
    // ends both, and the captured output with them.
    testing_support::TempDir work;
    // $! is the id of the background sleep, and wait keeps the shell alive until the limit. Were
    // only the shell killed, the sleep would hold the output pipe open for 60 seconds, well past
    // the 20 allowed below.
    testing_support::ProgramRun run = shell(work, "echo started; sleep 60 & echo $! > child; wait");
    run.timeoutSeconds = 1;
    const auto began = std::chrono::steady_clock::now();
    const testing_support::ProgramResult result = testing_support::run(run);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(SIGKILL, result.signal);
    EXPECT_EQ(-1, result.exitStatus);
    EXPECT_EQ("started\n", result.output);
    std::string child = testing_support::readBytes(work.file("child"));
    while (!child.empty() && child.back() == '\n') child.pop_back();
    // A killed process may take a moment to vanish, so this polls for up to 500 times 10 ms, about
    // 5 seconds, before judging.
    for (int i = 0; i < 500 && runs(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(runs(child)) << "the program's own child outlived its limit";
}

TEST(RunProgram, ProgramsOnAStartGunBeginWhenItFires) {
    testing_support::TempDir work;
    testing_support::StartGun gun;
    testing_support::ProgramRun run;
    run.program = PRINT_ARGUMENTS;
    run.arguments = {"4"};
    run.directory = work.path().string();
    run.startGun = &gun;
    testing_support::StartedProgram started = testing_support::start(run);
    // Leaves a program that ignored the gun enough time to create its file and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(work.path() / "started-here")) << "it began before the gun";
    EXPECT_FALSE(started.hasEnded());
    gun.fire();
    const testing_support::ProgramResult result = started.finish();
    EXPECT_EQ(4, result.exitStatus);
    EXPECT_EQ("[4]\nRUN_PROGRAM_TEST=(unset)\n", result.output);
    EXPECT_TRUE(std::filesystem::exists(work.path() / "started-here"));
}
#endif

}  // namespace
