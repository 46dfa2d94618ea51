// Each stop of either program says why on standard error, as
// "<program>: <file>: <cause>", and standard output holds the stop's
// message exactly as it always did. Files that refuse reading or writing
// are tried as an unprivileged user: root reads and writes every file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

const std::string melvarBanner =
    "melvar 1.0.0 - HyperChem .hin to AMPAC/GAMESS input deck converter\n"
    "Written by the trovik and melvar developers\n\n";
const std::string defaultConfig =
    "[General]\r\nTransform Default To Gamess\r\n\r\n[Append to Ampac]\r\nPM3 BONDS XYZ\r\n\r\n"
    "[Append to Gamess]\r\n $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE EXETYP=EXE COORD=CART $END\r\n";
// What gzip makes of "mol 1\n": its mark, 1f 8b, opens it.
const std::string gzipBytes(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\xcd\xcf\x51\x30\xe4\x02\x00\x1e\x5e\x8a\x7c\x06\x00\x00\x00",
    26);

/// A file the run starts with: its bytes and mode, or a directory.
struct Given {
    std::string name;
    std::string bytes;
    mode_t mode = 0644;
    bool directory = false;
};

struct Case {
    const char* what;
    bool trovik;
    std::vector<std::string> arguments;
    std::vector<Given> files;
    bool unprivileged;            ///< run as the user nobody
    std::string output;           ///< standard output (melvar's after its banner)
    std::string errors;           ///< standard error
    mode_t directoryMode = 0777;  ///< of the directory the run works in
};

/// The user the permission cases run as, through setpriv when this test
/// runs as root; nothing when there is no such way here.
std::vector<std::string> unprivilegedPrefix() {
    if (::geteuid() != 0) return {};
    const std::optional<std::string> setpriv = testing_support::findOnPath("setpriv");
    if (!setpriv) return {"-"};
    return {*setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
}

TEST(StopCauses, EachStopSaysWhyOnStandardErrorAndKeepsItsMessage) {
    const std::string waterLog = readBytes(EXAMPLES_DIR "/water.log");
    const std::string waterHin = readBytes(EXAMPLES_DIR "/water.hin");
    const Case cases[] = {
        // trovik
        {"a log that is not there", true, {"mol.log"}, {}, false, "Gamess file not found\n",
         "trovik: mol.log: no such file\n"},
        {"a log that is a directory", true, {"mol.log"}, {{"mol.log", "", 0755, true}}, false,
         "Gamess file not found\n", "trovik: mol.log: is a directory\n"},
        {"an empty log", true, {"mol.log"}, {{"mol.log", ""}}, false, "Unexpected error\n", "trovik: mol.log: empty\n"},
        {"a gzip'd log", true, {"mol.log"}, {{"mol.log", gzipBytes}}, false, "Unexpected error\n",
         "trovik: mol.log: gzip-compressed (gunzip it first)\n"},
        {"a text that is no log", true, {"mol.log"}, {{"mol.log", "a note\r\n"}}, false, "Unexpected error\n",
         "trovik: mol.log: not a GAMESS log (no geometry search found)\n"},
        {"a deck's name taken by a directory", true, {"mol.log"}, {{"mol.log", waterLog}, {"mol.inp", "", 0755, true}},
         false, "Can't create <inpfile>\n", "trovik: mol.inp: is a directory\n"},
        {"a read-only log", true, {"mol.log"}, {{"mol.log", waterLog, 0444}}, true, "Gamess file not found\n",
         "trovik: mol.log: read-only\n"},
        {"an unreadable log", true, {"mol.log"}, {{"mol.log", waterLog, 0200}}, true, "Gamess file not found\n",
         "trovik: mol.log: permission denied\n"},
        // melvar
        {"another extension", false, {"notes.txt"}, {{"notes.txt", waterHin}}, false, "This file not HIN\n",
         "melvar: notes.txt: not a HIN file (its extension is .txt, not .hin or .HIN)\n"},
        {"no extension", false, {"mol"}, {{"mol", waterHin}}, false, "This file not HIN\n",
         "melvar: mol: not a HIN file (no extension; .hin or .HIN names one)\n"},
        {"an empty name among others", false, {"", "absent.hin"}, {}, false, "This file not HIN\nReading Error\n",
         "melvar: \"\": not a HIN file (an empty name)\nmelvar: absent.hin: no such file\n"},
        {"a HIN file that is not there", false, {"absent.hin"}, {}, false, "Reading Error\n",
         "melvar: absent.hin: no such file\n"},
        {"a HIN file that is a directory", false, {"mol.hin"}, {{"mol.hin", "", 0755, true}}, false, "Reading Error\n",
         "melvar: mol.hin: is a directory\n"},
        {"no file named", false, {"-a"}, {}, false, "Reading Error\n", "melvar: no HIN file named\n"},
        {"an empty HIN file", false, {"mol.hin"}, {{"mol.hin", ""}}, false, "No molecule in mol.hin\n",
         "melvar: mol.hin: empty\n"},
        {"a gzip'd HIN file", false, {"mol.hin"}, {{"mol.hin", gzipBytes}}, false, "No molecule in mol.hin\n",
         "melvar: mol.hin: gzip-compressed (gunzip it first)\n"},
        {"no molecule", false, {"mol.hin"}, {{"mol.hin", "forcefield mm+\r\n"}}, false, "No molecule in mol.hin\n",
         "melvar: mol.hin: no line begins with \"mol 1\"\n"},
        {"a file cut off in its atoms", false, {"mol.hin"}, {{"mol.hin", "mol 1\r\natom 1 - C ** - 0 1 2 3\r\n"}}, false,
         "Destroyed file\n", "melvar: mol.hin: the file ends inside an atom list\n"},
        {"an unreadable HIN file", false, {"mol.hin"}, {{"mol.hin", waterHin, 0200}}, true, "Reading Error\n",
         "melvar: mol.hin: permission denied\n"},
        {"a read-only deck", false, {"mol.hin"}, {{"mol.hin", waterHin}, {"mol.inp", "an earlier deck\r\n", 0444}}, true,
         "Writing Error\n", "melvar: mol.inp: read-only\n"},
        {"a directory that takes no new file", false, {"mol.hin"}, {{"mol.hin", waterHin}}, true, "Writing Error\n",
         "melvar: mol.inp: permission denied\n", 0555},
    };
    const std::vector<std::string> asNobody = unprivilegedPrefix();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unprivileged && asNobody == std::vector<std::string>{"-"}) {
            ADD_FAILURE() << "running as root without setpriv: the permission cases cannot run";
            continue;
        }
        TempDir work, outputs;
        for (const Given& file : c.files) {
            const fs::path path = work.path() / file.name;
            if (file.directory) {
                fs::create_directory(path);
            } else {
                writeBytes(path.string(), file.bytes);
            }
            ASSERT_EQ(0, ::chmod(path.c_str(), file.mode));
        }
        if (!c.trovik) writeBytes(work.file("hin.cfg"), defaultConfig);
        ASSERT_EQ(0, ::chmod(work.path().c_str(), c.directoryMode));
        testing_support::ProgramRun run;
        const std::string program = c.trovik ? TROVIK_PATH : MELVAR_PATH;
        if (c.unprivileged) run.arguments = asNobody;
        if (run.arguments.empty()) {
            run.program = program;
        } else {
            run.program = run.arguments.front();
            run.arguments.erase(run.arguments.begin());
            run.arguments.push_back(program);
        }
        run.arguments.insert(run.arguments.end(), c.arguments.begin(), c.arguments.end());
        run.directory = work.path().string();
        run.environment = {"TROVIK_ARCHIVER=true"};
        run.errorFile = outputs.file("errors");
        const testing_support::ProgramResult result = testing_support::run(run);
        ::chmod(work.path().c_str(), 0755);  // for the clean-up
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ((c.trovik ? "" : melvarBanner) + c.output, result.output);
        EXPECT_EQ(c.errors, readBytes(run.errorFile));
    }
}

TEST(StopCauses, ADeckWithoutTheCardsPastTheEchoSaysWhyTheInputGaveNone) {
    // GAMESS-US echoes the first 50 cards of this job's input: the rest
    // comes from mol.inp beside the log, when it is the log's input.
    const fs::path log = fs::path(CORPUS_DIR) / "gamess" / "jobs" / "pes_opt-acthcp.log";
    if (!fs::exists(log)) GTEST_SKIP() << "corpus file not available: " << log.string();
    const std::string lacking =
        "mol.log shows only the first 50 input cards and mol.inp is not its input - the deck lacks the rest\n";
    struct Case {
        const char* what;
        const char* input;  ///< mol.inp beside the log; nullptr for none
        std::string errors;
    };
    const Case cases[] = {
        {"no input beside the log", nullptr, "trovik: mol.inp: no such file\n"},
        {"another job's input", " $CONTRL RUNTYP=ENERGY $END\r\n",
         "trovik: mol.inp: its cards do not begin with the ones the log shows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work, outputs;
        testing_support::copyWritable(log, work.path() / "mol.log");
        if (c.input != nullptr) writeBytes(work.file("mol.inp"), c.input);
        testing_support::ProgramRun run;
        run.program = TROVIK_PATH;
        run.arguments = {"mol.log"};
        run.directory = work.path().string();
        run.environment = testing_support::trovikOwnArchiver;
        run.errorFile = outputs.file("errors");
        const testing_support::ProgramResult result = testing_support::run(run);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_TRUE(result.output.starts_with(lacking)) << result.output;
        EXPECT_EQ(c.errors, readBytes(run.errorFile));
    }
}

}  // namespace
