#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    const testing_support::ProgramResult result =
        testing_support::runIn(work.path().string(), PRINT_ARGUMENTS, arguments, {"RUN_PROGRAM_TEST=set here"});
    std::string want;
    for (const std::string& argument : arguments) want.append("[").append(argument).append("]\n");
    want += "RUN_PROGRAM_TEST=set here\n";
    EXPECT_EQ(want, result.output);
    EXPECT_EQ(3, result.exitStatus);
    EXPECT_TRUE(std::filesystem::exists(work.path() / "started-here"));
}

TEST(RunProgram, AProgramThatCannotStartGives127) {
    testing_support::TempDir work;
    EXPECT_EQ(127, testing_support::runIn(work.path().string(), work.file("no-such-program"), {}).exitStatus);
}

}  // namespace
