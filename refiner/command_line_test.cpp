// trovik's command line as a whole: the first help or version option
// anywhere decides, an unknown option is an error before anything is
// touched, "--" ends the options, and a log named like its own deck is
// refused before it could be replaced by it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::namesIn;
using testing_support::readBytes;
using testing_support::TempDir;

const std::string waterLog = EXAMPLES_DIR "/water.log";
const std::string version = "trovik 1.0.0\n";

struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> logs;  ///< copies of the example log the directory starts with
    std::string output;             ///< "" for the usage banner
    int exitStatus;
};

TEST(RefinerCommandLine, OptionsDecideBeforeAnyLogIsTouched) {
    const Case cases[] = {
        {"version after a log", {"x.log", "-V"}, {"x.log"}, version, 0},
        {"version before a log", {"--version", "x.log"}, {"x.log"}, version, 0},
        {"help after a log", {"x.log", "--help", "-V"}, {"x.log"}, "", 0},
        {"short help first", {"-h", "--version"}, {}, "", 0},
        {"unknown short option", {"-n", "z.log"}, {"z.log"}, "trovik: unknown option -n (trovik --help lists them)\n", 2},
        {"unknown long option after the log", {"z.log", "--quiet"}, {"z.log"},
         "trovik: unknown option --quiet (trovik --help lists them)\n", 2},
        {"a lone dash", {"-"}, {}, "trovik: unknown option - (trovik --help lists them)\n", 2},
        {"the first unknown option is named", {"-x", "-y", "z.log"}, {"z.log"},
         "trovik: unknown option -x (trovik --help lists them)\n", 2},
        {"a log named like its .inp deck", {"x.inp"}, {"x.inp"},
         "x.inp would be replaced by its own deck - rename it to x.log\n", 1},
        {"a log named like its .dat deck", {"x.dat"}, {"x.dat"},
         "x.dat would be replaced by its own deck - rename it to x.log\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& log : c.logs) testing_support::copyWritable(waterLog, dir.path() / log);
        const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, c.arguments, {"TROVIK_ARCHIVER=true"});
        EXPECT_EQ(c.exitStatus, result.exitStatus) << result.output;
        if (c.output.empty()) {
            EXPECT_NE(std::string::npos, result.output.find("Usage : Trovik GmsFile")) << result.output;
        } else {
            EXPECT_EQ(c.output, result.output);
        }
        EXPECT_EQ(c.logs, namesIn(dir)) << "nothing is made, renamed or erased";
        for (const std::string& log : c.logs) EXPECT_EQ(readBytes(waterLog), readBytes(dir.file(log)));
    }
}

TEST(RefinerCommandLine, DoubleDashLetsALogBeginWithADash) {
    TempDir dir;
    testing_support::copyWritable(waterLog, dir.path() / "-odd.log");
    const std::vector<std::string>& ownWriter = testing_support::trovikOwnArchiver;
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"--", "-odd.log"}, ownWriter);
    EXPECT_EQ(0, result.exitStatus) << result.output;
    EXPECT_TRUE(result.output.starts_with("-odd.log was refined -")) << result.output;
    EXPECT_EQ(std::vector<std::string>{"-odd.zip"}, namesIn(dir));
}

TEST(RefinerCommandLine, AnArchiverThatMakesNoArchiveGivesExitStatusOne) {
    // Every file stays, and the run says so by its status: a batch must not
    // take it for done.
    TempDir dir;
    testing_support::copyWritable(waterLog, dir.path() / "mol.log");
    const auto result = testing_support::runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, {"TROVIK_ARCHIVER=true"});
    EXPECT_EQ(1, result.exitStatus) << result.output;
    EXPECT_EQ((std::vector<std::string>{"mol.inp", "mol.log"}), namesIn(dir));
}

}  // namespace
