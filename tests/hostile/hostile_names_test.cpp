// The built programs on files whose names a shell would take apart: blanks,
// a leading '-', ';', command substitutions, quotes, glob characters and a
// newline; on Windows, where names cannot hold some of them, those it
// allows and that cmd.exe would take apart: '&', '%', '^', '(', ')', ','
// and the like, and characters beyond ASCII. Each name must be processed
// exactly as a plain name is, and nothing may appear that the job does not
// name (a file made by a command substitution, say). And a link in trovik's
// way is never written through.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::nameOf;
using testing_support::pathOf;
using testing_support::readBytes;
using testing_support::runForLines;
using testing_support::TempDir;
using testing_support::writeBytes;

const std::string waterLog = EXAMPLES_DIR "/water.log";
const std::string waterHin = EXAMPLES_DIR "/water.hin";
/// An archiver that makes no archive: every file the run makes stays, and
/// the run ends with exit status 1.
const std::vector<std::string> noArchiver = {"TROVIK_ARCHIVER=true"};
constexpr int noArchiveStatus = 1;

/// The archiver that a run on the user's machine starts: zip, found on PATH
/// (on Windows the tests' stand-in of it, started as any zip.exe would be).
#ifdef _WIN32
const std::vector<std::string> realZip = {"TROVIK_ARCHIVER=",
                                          "PATH=" + nameOf(fs::absolute(pathOf(ZIP_STAND_IN_DIR)))};
#else
const std::vector<std::string> realZip = {"TROVIK_ARCHIVER="};
#endif

/// Every name under `dir`, relative to it and with '/' between its parts;
/// directories end in '/'. Links are listed, never followed.
std::set<std::string> treeOf(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::u8string relative = entry.path().lexically_relative(dir.path()).generic_u8string();
        std::string name(reinterpret_cast<const char*>(relative.data()), relative.size());
        if (entry.is_directory() && !entry.is_symlink()) name += '/';
        names.insert(name);
    }
    return names;
}

bool zipIsInstalled() {
#ifdef _WIN32
    return fs::exists(ZIP_STAND_IN_DIR "/zip.exe");
#else
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/zip").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
#endif
}

/// The name cut before its first '.': what trovik builds its companions on.
std::string baseOf(const std::string& name) { return name.substr(0, name.find('.')); }

/// Log names, each of them a file (in a directory, for the last ones) that a
/// command line built by pasting names together would take for something else.
const std::vector<std::string> hostileLogNames = {
    "my run.log",
    "-rf.log",
    "a;b.log",
#ifdef _WIN32
    "a & b.log",
    "%PATH% 100%.log",
    "^x ^& y.log",
    "(x) y.log",
    "it's.log",
    "a,b = c.log",
    "d\xC3\xA9j\xC3\xA0 \xE6\xB0\xB4.log",
    "& (x) %PATH%/-rf; d\xC3\xA9j\xC3\xA0.log",
#else
    "$(touch pwned).log",
    "`touch pwned`.log",
    "it's \"quoted\".log",
    "? *.log",
    "mol\nx.log",
    "> out; $(touch pwned) x/mol.log",
#endif
};

struct TrovikRun {
    testing_support::ProgramResult result;
    std::string trimmedLog, deck;
};

/// Runs trovik on a copy of the example log named `logName` in `dir`; the
/// archiver does nothing, so every file the run makes is still there.
TrovikRun runTrovikUnarchived(const TempDir& dir, const std::string& logName) {
    const fs::path log = dir.path() / pathOf(logName);
    fs::create_directories(log.parent_path());
    writeBytes(nameOf(log), readBytes(waterLog));
    TrovikRun run;
    // "--": some of the names begin with '-', which would be options.
    run.result = runForLines(dir.path().string(), TROVIK_PATH, {"--", logName}, noArchiver);
    run.trimmedLog = readBytes(nameOf(log));
    run.deck = readBytes(dir.file(baseOf(logName) + ".inp"));
    return run;
}

TEST(HostileNames, TrovikTrimsEveryLogAsUnderAPlainName) {
    TempDir plainDir;
    const TrovikRun plain = runTrovikUnarchived(plainDir, "mol.log");
    ASSERT_EQ(noArchiveStatus, plain.result.exitStatus);
    ASSERT_TRUE(plain.result.output.ends_with("\noK!\n")) << plain.result.output;

    for (const std::string& name : hostileLogNames) {
        SCOPED_TRACE(name);
        TempDir dir;
        const TrovikRun run = runTrovikUnarchived(dir, name);
        EXPECT_EQ(noArchiveStatus, run.result.exitStatus);
        // The report names the log as typed; the rest reads as for mol.log.
        EXPECT_EQ(name + plain.result.output.substr(std::string("mol.log").size()), run.result.output);
        EXPECT_EQ(plain.trimmedLog, run.trimmedLog);
        EXPECT_EQ(plain.deck, run.deck);

        std::set<std::string> want = {name, baseOf(name) + ".inp"};
        for (std::size_t slash = name.rfind('/'); slash != std::string::npos; slash = name.rfind('/', slash - 1)) {
            want.insert(name.substr(0, slash + 1));
            if (slash == 0) break;
        }
        EXPECT_EQ(want, treeOf(dir)) << "the run made or erased a file it does not name";
    }
}

TEST(HostileNames, TrovikArchivesAndErasesUnderEveryName) {
    if (!zipIsInstalled()) GTEST_SKIP() << "zip is not on PATH";
    for (const std::string& name : hostileLogNames) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path log = dir.path() / pathOf(name);
        fs::create_directories(log.parent_path());
        writeBytes(nameOf(log), readBytes(waterLog));
        const testing_support::ProgramResult result = runForLines(dir.path().string(), TROVIK_PATH, {"--", name}, realZip);
        EXPECT_EQ(0, result.exitStatus);
        const std::string archiveReport = baseOf(name) + ".zip was created -";
        EXPECT_NE(std::string::npos, result.output.find(archiveReport)) << result.output;
        EXPECT_EQ(std::string::npos, result.output.find(" - kept")) << result.output;

        // Only the archive is left: the log and the deck are in it, verified.
        std::set<std::string> want = {baseOf(name) + ".zip"};
        for (std::size_t slash = name.rfind('/'); slash != std::string::npos; slash = name.rfind('/', slash - 1)) {
            want.insert(name.substr(0, slash + 1));
            if (slash == 0) break;
        }
        EXPECT_EQ(want, treeOf(dir));
    }
}

TEST(HostileNames, MelvarConvertsEveryHinFileAsUnderAPlainName) {
    const auto convert = [](const TempDir& dir, const std::string& hinName) {
        writeBytes(dir.file(hinName), readBytes(waterHin));
        return runForLines(dir.path().string(), MELVAR_PATH, {hinName});
    };
    TempDir plainDir;
    const testing_support::ProgramResult plain = convert(plainDir, "mol.hin");
    ASSERT_TRUE(plain.output.ends_with("oK!\n")) << plain.output;
    const std::string plainDeck = readBytes(plainDir.file("mol.inp"));

    // A leading '-' makes an option for melvar, so that case is not here.
    struct Case {
        std::string hinName;
        std::string deckName;  ///< the name part, up to its first '.'
    };
    const Case cases[] = {
        {"my mol.hin", "my mol.inp"},
        {"a;b.hin", "a;b.inp"},
#ifdef _WIN32
        {"a & b.hin", "a & b.inp"},
        {"%PATH% 100%.hin", "%PATH% 100%.inp"},
        {"^x (y), 'z'.hin", "^x (y), 'z'.inp"},
        {"d\xC3\xA9j\xC3\xA0 \xE6\xB0\xB4.hin", "d\xC3\xA9j\xC3\xA0 \xE6\xB0\xB4.inp"},
#else
        {"$(touch pwned).hin", "$(touch pwned).inp"},
        {"`touch pwned`.hin", "`touch pwned`.inp"},
        {"it's \"q\".hin", "it's \"q\".inp"},
        {"? *.hin", "? *.inp"},
        {"mo\nl.hin", "mo\nl.inp"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hinName);
        TempDir dir;
        const testing_support::ProgramResult result = convert(dir, c.hinName);
        EXPECT_EQ(plain.exitStatus, result.exitStatus);
        EXPECT_EQ(plain.output, result.output);
        EXPECT_EQ(plainDeck, readBytes(dir.file(c.deckName)));
        EXPECT_EQ(readBytes(waterHin), readBytes(dir.file(c.hinName)));
        EXPECT_EQ((std::set<std::string>{c.hinName, "hin.cfg", c.deckName}), treeOf(dir));
    }
}

// Wine shows a symbolic link as the file it points to, not as a reparse
// point, so links are tried on Linux only.
#ifndef _WIN32
TEST(HostileNames, TrovikNeverWritesThroughALinkInItsWay) {
    // trovik makes one file of its own beside the log that it does not
    // create exclusively: the lock file. A link in its place is refused
    // (symbolic) or only locked and unlinked (hard): the file behind it is
    // never written, and none is created through it. "tmpfile", which trovik
    // once used, is nothing to it any more.
    const std::string oldDeck = " $CONTRL RUNTYP=OPTIMIZE $END\r\n";
    struct Case {
        const char* name;
        const char* linkName;
        bool symbolic;
        bool targetExists;
        bool refused;
    };
    const Case cases[] = {
        {"the lock file a symbolic link to a file", ".mol.trovik-lock", true, true, true},
        {"the lock file a symbolic link to no file: following it would create one", ".mol.trovik-lock", true, false, true},
        {"the lock file a hard link", ".mol.trovik-lock", false, true, false},
        {"tmpfile a symbolic link", "tmpfile", true, true, false},
        {"tmpfile a hard link", "tmpfile", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file("mol.log"), readBytes(waterLog));
        writeBytes(dir.file("mol.inp"), oldDeck);
        if (c.targetExists) writeBytes(dir.file("precious"), "somebody else's data");
        ASSERT_EQ(0, c.symbolic ? symlink("precious", dir.file(c.linkName).c_str())
                                : link(dir.file("precious").c_str(), dir.file(c.linkName).c_str()));

        const testing_support::ProgramResult result = runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, noArchiver);
        std::set<std::string> want;
        if (c.refused) {
            EXPECT_EQ(1, result.exitStatus);
            EXPECT_EQ("Can't create <.mol.trovik-lock>\n", result.output);
            EXPECT_EQ(readBytes(waterLog), readBytes(dir.file("mol.log")));
            EXPECT_EQ(oldDeck, readBytes(dir.file("mol.inp"))) << "the old deck is untouched";
            want = {"mol.log", "mol.inp", c.linkName};
        } else {
            EXPECT_EQ(noArchiveStatus, result.exitStatus);
            EXPECT_TRUE(result.output.ends_with("oK!\n")) << result.output;
            EXPECT_EQ(oldDeck, readBytes(dir.file("mol.in~"))) << "the old deck is kept under its backup name";
            want = {"mol.log", "mol.inp", "mol.in~"};
            // A hard link at the lock's name goes with the lock; the file stays.
            if (std::string(c.linkName) == "tmpfile") want.insert("tmpfile");
        }
        if (c.targetExists) {
            want.insert("precious");
            EXPECT_EQ("somebody else's data", readBytes(dir.file("precious")));
        }
        EXPECT_EQ(want, treeOf(dir));
    }
}

#endif

}  // namespace
