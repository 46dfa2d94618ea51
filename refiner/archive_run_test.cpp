// Whole runs of trovik with each archiver it may take: zip found on PATH
// (Info-ZIP's on Linux, the tests' stand-in of it on Windows) and the
// archive writer of its own. The archive must hold exactly the files the run
// made, byte for byte, and only what it holds may be gone afterwards.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "refiner/system_run_files.h"
#include "tests/support/archive_entries.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::namesIn;
using testing_support::readBytes;
using testing_support::runForLines;
using testing_support::TempDir;
using testing_support::writeBytes;

const std::string waterLog = EXAMPLES_DIR "/water.log";
/// An archiver that makes no archive: the run leaves the trimmed log and the
/// deck in place, as references, and ends with exit status 1.
const std::vector<std::string> noArchiver = {"TROVIK_ARCHIVER=true"};
constexpr int noArchiveStatus = 1;

#ifdef _WIN32
/// The full name of a folder or file of the build, drive included: trovik
/// runs in a directory on another drive than the test (the system's
/// temporary folder), where a name that starts with '/' would mean another
/// folder.
std::string fullName(const std::string& path) { return std::filesystem::absolute(path).string(); }
#endif

/// An archiver that trovik takes when none is named, and the environment
/// that makes it take it.
struct Archiver {
    const char* what;
    std::vector<std::string> environment;
};

/// Each way a run without $TROVIK_ARCHIVER archives: zip, when PATH has
/// it, else trovik itself.
const Archiver archivers[] = {
#ifdef _WIN32
    {"zip.exe found on PATH", {"TROVIK_ARCHIVER=", "PATH=" + fullName(ZIP_STAND_IN_DIR)}},
    {"no zip.exe: the writer of trovik's own", {"TROVIK_ARCHIVER="}},
#else
    {"zip found on PATH", {"TROVIK_ARCHIVER="}},
    {"no zip: the writer of trovik's own", {"TROVIK_ARCHIVER=", "PATH=/no-such-directory-of-trovik-tests"}},
#endif
};

std::map<std::string, std::string> readArchive(const std::string& zipName) {
    return testing_support::archiveEntries(zipName);
}

std::uint64_t sizeOf(const std::string& path) { return std::filesystem::file_size(path); }

/// The report's percentage, worked out in whole numbers: halves round up.
std::string percent(std::uint64_t size, std::uint64_t original) {
    char text[32];
    std::snprintf(text, sizeof text, "%4" PRIu64, (200 * size + original) / (2 * original));
    return text;
}

struct Companions {
    const char* what;
    std::vector<std::string> given;     ///< files beside water.log, each with its own content
    std::vector<std::string> archived;  ///< what water.zip holds, in byte order
    std::vector<std::string> left;      ///< every file left afterwards
    std::vector<std::string> kept;      ///< the files named as kept, in order
};

TEST(ArchiveRun, ZipHoldsWhatTheRunMadeAndOnlyThatIsErased) {
    const Companions cases[] = {
        {"nothing beside the log", {}, {"water.inp", "water.log"}, {"water.zip"}, {}},
        {"an old deck", {"water.inp"}, {"water.inp", "water.in~", "water.log"}, {"water.zip"}, {}},
        {"an old AMPAC deck", {"water.dat"}, {"water.dat", "water.da~", "water.log"}, {"water.zip"}, {}},
        {"a HyperChem file", {"water.hin"}, {"water.hin", "water.inp", "water.log"}, {"water.hin", "water.zip"}, {}},
        {"both decks: the .inp backup is not named, so it stays",
         {"water.dat", "water.inp", "water.hin"},
         {"water.da~", "water.inp", "water.log"},
         {"water.hin", "water.in~", "water.zip"},
         {"water.in~"}},
    };
    for (const Archiver& archiver : archivers) {
    SCOPED_TRACE(archiver.what);
    for (const Companions& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir made, zipped;  // the same run without and with the archiver
        for (const TempDir* dir : {&made, &zipped}) {
            std::filesystem::copy_file(waterLog, dir->file("water.log"));
            for (const std::string& name : c.given) writeBytes(dir->file(name), "old " + name + "\r\n");
        }
        ASSERT_EQ(noArchiveStatus, runForLines(made.path().string(), TROVIK_PATH, {"water.log"}, noArchiver).exitStatus);
        const auto result = runForLines(zipped.path().string(), TROVIK_PATH, {"water.log"}, archiver.environment);
        // A file left because the archive does not hold it (the .in~ backup
        // when both decks were there) makes the run's status 1.
        ASSERT_EQ(c.kept.empty() ? 0 : 1, result.exitStatus) << result.output;

        const std::map<std::string, std::string> archive = readArchive(zipped.file("water.zip"));
        std::vector<std::string> archivedNames;
        for (const auto& [name, content] : archive) {
            archivedNames.push_back(name);
            EXPECT_EQ(readBytes(made.file(name)), content) << name;
        }
        EXPECT_EQ(c.archived, archivedNames);
        EXPECT_EQ(c.left, namesIn(zipped));
        for (const std::string& name : c.left) {
            if (name != "water.zip") {
                EXPECT_EQ(readBytes(made.file(name)), readBytes(zipped.file(name))) << name;
            }
        }

        const std::uint64_t original = sizeOf(waterLog);
        std::string want = "water.log was refined -" + percent(sizeOf(made.file("water.log")), original) +
                           " percent remaind\nwater.zip was created -" +
                           percent(sizeOf(zipped.file("water.zip")), original) + " percent remaind\n";
        for (const std::string& name : c.kept) want += name + " is not in water.zip - kept\n";
        EXPECT_EQ(want + "\noK!\n", result.output);
    }
    }
}

TEST(ArchiveRun, ALogAlreadyTrimmedIsArchivedAndErasedToo) {
    for (const Archiver& archiver : archivers) {
    SCOPED_TRACE(archiver.what);
    TempDir first, again;
    std::filesystem::copy_file(waterLog, first.file("water.log"));
    ASSERT_EQ(noArchiveStatus, runForLines(first.path().string(), TROVIK_PATH, {"water.log"}, noArchiver).exitStatus);
    const std::string trimmed = readBytes(first.file("water.log"));
    writeBytes(again.file("water.log"), trimmed);

    const auto result = runForLines(again.path().string(), TROVIK_PATH, {"water.log"}, archiver.environment);
    EXPECT_EQ("water.log already was prepared\nwater.zip was created -" +
                  percent(sizeOf(again.file("water.zip")), trimmed.size()) + " percent remaind\n\noK!\n",
              result.output);
    EXPECT_EQ(std::vector<std::string>{"water.zip"}, namesIn(again));
    const auto archive = readArchive(again.file("water.zip"));
    ASSERT_EQ(1u, archive.count("water.log"));
    EXPECT_EQ(trimmed, archive.at("water.log"));
    EXPECT_EQ(readBytes(first.file("water.inp")), archive.at("water.inp"));
    }
}

TEST(ArchiveRun, EveryFormOfTheLogsNameArchivesBareNamesBesideTheLog) {
    // The run starts in "work"; the log lies where its name says. The archive
    // holds the same entries as a run in the log's own directory would make,
    // every file lies beside the log, and the report names them as typed.
    // In a name, '@' stands for the test's directory, '^' for its drive.
    struct Case {
        const char* what;
        const char* logName;    ///< as typed, seen from "work"
        const char* logAt;      ///< where the log lies, relative to the test's directory
        const char* baseName;   ///< as the report names the archive
        const char* entryName;  ///< the log's entry in the archive
    };
    const Case cases[] = {
        {"in the current directory, with ./", "./mol.log", "work/mol.log", "./mol", "mol.log"},
        {"in a sibling directory", "../calc/mol.log", "calc/mol.log", "../calc/mol", "mol.log"},
        {"a '.' in the directory part", "run.1/mol.log", "work/run.1/mol.log", "run.1/mol", "mol.log"},
        {"a second '.' in the log's own name", "mol.opt.log", "work/mol.opt.log", "mol", "mol.opt.log"},
        {"an absolute name", "@/calc/mol.log", "calc/mol.log", "@/calc/mol", "mol.log"},
#ifdef _WIN32
        {"backslashes", "..\\calc\\mol.log", "calc/mol.log", "..\\calc\\mol", "mol.log"},
        {"an absolute name with backslashes", "@\\calc\\mol.log", "calc/mol.log", "@\\calc\\mol", "mol.log"},
        {"a drive and the name: the current directory of the drive", "^mol.log", "work/mol.log", "^mol", "mol.log"},
        {"a drive and a relative name", "^..\\calc\\mol.log", "calc/mol.log", "^..\\calc\\mol", "mol.log"},
#endif
    };
    for (const Archiver& archiver : archivers) {
    SCOPED_TRACE(archiver.what);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root, plain;
        auto typed = [&](const std::string& name) {
            if (name.starts_with('@')) return root.path().string() + name.substr(1);
            if (name.starts_with('^')) return root.path().string().substr(0, 2) + name.substr(1);
            return name;
        };
        const std::filesystem::path log = root.path() / c.logAt;
        std::filesystem::create_directories(root.path() / "work");
        std::filesystem::create_directories(log.parent_path());
        std::filesystem::copy_file(waterLog, log);
        writeBytes((log.parent_path() / "mol.inp").string(), "old deck\r\n");
        // The same run on the bare name, in the log's directory, without archiving.
        std::filesystem::copy_file(waterLog, plain.file(c.entryName));
        writeBytes(plain.file("mol.inp"), "old deck\r\n");
        ASSERT_EQ(noArchiveStatus, runForLines(plain.path().string(), TROVIK_PATH, {c.entryName}, noArchiver).exitStatus);

        const auto result =
            runForLines((root.path() / "work").string(), TROVIK_PATH, {typed(c.logName)}, archiver.environment);
        ASSERT_EQ(0, result.exitStatus) << result.output;
        const std::string base = typed(c.baseName);
        EXPECT_TRUE(result.output.starts_with(typed(c.logName) + " was refined -")) << result.output;
        EXPECT_NE(std::string::npos, result.output.find("\n" + base + ".zip was created -")) << result.output;
        EXPECT_TRUE(result.output.ends_with(" percent remaind\n\noK!\n")) << result.output;

        const std::map<std::string, std::string> archive = readArchive((log.parent_path() / "mol.zip").string());
        std::vector<std::string> entries;
        for (const auto& [name, content] : archive) {
            entries.push_back(name);
            EXPECT_EQ(readBytes(plain.file(name)), content) << name;
        }
        std::vector<std::string> wantEntries = {"mol.inp", "mol.in~", c.entryName};  // in byte order
        std::sort(wantEntries.begin(), wantEntries.end());
        EXPECT_EQ(wantEntries, entries);
        EXPECT_EQ(std::vector<std::string>{"mol.zip"}, namesIn(log.parent_path()))
            << "all beside the log, all archived";
        if (log.parent_path() != root.path() / "work") {
            // Nothing in the current directory but the log's own directory, if it lies there.
            std::vector<std::string> wantHere;
            if (log.parent_path().parent_path() == root.path() / "work") wantHere.push_back(log.parent_path().filename().string());
            EXPECT_EQ(wantHere, namesIn(root.path() / "work"));
        }
    }
    }
}

TEST(ArchiveRun, ARestartCycleTwiceKeepsEveryLegInTheArchive) {
    // Refine, take the restart deck out of the archive, let GAMESS run it
    // (here: another log takes mol.log's place), refine again; and once more.
    const std::string legs[] = {waterLog, FIXTURES_DIR "/water_converged.log", FIXTURES_DIR "/water_c1_converged.log"};
    for (const Archiver& archiver : archivers) {
    SCOPED_TRACE(archiver.what);
    TempDir dir;
    std::string trimmed[3], deck[3];
    for (int leg = 0; leg < 3; ++leg) {
        SCOPED_TRACE("leg " + std::to_string(leg + 1));
        {
            TempDir made;  // what this leg makes, kept on disk
            std::filesystem::copy_file(legs[leg], made.file("mol.log"));
            if (leg > 0) writeBytes(made.file("mol.inp"), deck[leg - 1]);
            ASSERT_EQ(noArchiveStatus, runForLines(made.path().string(), TROVIK_PATH, {"mol.log"}, noArchiver).exitStatus);
            trimmed[leg] = readBytes(made.file("mol.log"));
            deck[leg] = readBytes(made.file("mol.inp"));
        }
        std::filesystem::copy_file(legs[leg], dir.file("mol.log"));
        if (leg > 0) writeBytes(dir.file("mol.inp"), readArchive(dir.file("mol.zip")).at("mol.inp"));  // unzip mol.inp
        const auto result = runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, archiver.environment);
        ASSERT_EQ(0, result.exitStatus);
        EXPECT_EQ(std::string::npos, result.output.find(" - kept")) << result.output;
        EXPECT_EQ(std::vector<std::string>{"mol.zip"}, namesIn(dir));
    }
    // Each entry an earlier leg put in is there under its numbered backup name.
    const std::map<std::string, std::string> want = {
        {"mol.log.~1~", trimmed[0]}, {"mol.log.~2~", trimmed[1]}, {"mol.log", trimmed[2]},
        {"mol.inp.~1~", deck[0]},    {"mol.inp.~2~", deck[1]},    {"mol.inp", deck[2]},
        {"mol.in~.~1~", deck[0]},    {"mol.in~", deck[1]},
    };
    EXPECT_EQ(want, readArchive(dir.file("mol.zip")));
    EXPECT_NE(trimmed[0], trimmed[1]);
    EXPECT_NE(trimmed[1], trimmed[2]);
    }
}

TEST(ArchiveRun, HostileNamesAreArchivedWholeAndRunNothing) {
#ifdef _WIN32
    // As far as Windows allows: no '"', '<', '>', '|', '*' or '?' in a name.
    const std::string base = "-w a; & %PATH% ^x (y) 'q' ,z \xC3\xA9\xE6\xB0\xB4";
#else
    const std::string base = "-w a; $(touch pwned) 'q' \"d\" `touch pwned2` >out";
#endif
    for (const Archiver& archiver : archivers) {
        SCOPED_TRACE(archiver.what);
        TempDir dir;
        writeBytes(dir.file(base + ".log"), readBytes(waterLog));
        writeBytes(dir.file(base + ".inp"), "old deck\r\n");
        // The name begins with '-': after "--" it is a log, never an option.
        const auto result = runForLines(dir.path().string(), TROVIK_PATH, {"--", base + ".log"}, archiver.environment);
        ASSERT_EQ(0, result.exitStatus) << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("kept")) << result.output;
        EXPECT_EQ(std::vector<std::string>{base + ".zip"}, namesIn(dir)) << "nothing run, nothing else made";
        std::vector<std::string> archived;
        for (const auto& [name, content] : readArchive(dir.file(base + ".zip"))) archived.push_back(name);
        EXPECT_EQ((std::vector<std::string>{base + ".inp", base + ".in~", base + ".log"}), archived);
    }
}

TEST(ArchiveRun, TheArchiverIsTheNamedOneElseZipOnPathElseTrovikItself) {
    // A "zip" that only records its arguments (and makes no archive) shows
    // when the one on PATH is started.
    TempDir tools;
#ifdef _WIN32
    std::filesystem::copy_file(STAND_INS_DIR "/record-arguments.exe", tools.file("zip.exe"));
    const std::string pathWithoutZip = fullName(STAND_INS_DIR);  // true.exe is there
    const std::string pathWithZip = tools.path().string() + ";" + pathWithoutZip;
#else
    writeBytes(tools.file("zip"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > archiver-arguments\n");
    std::filesystem::permissions(tools.file("zip"), std::filesystem::perms::owner_all);
    const std::string pathWithoutZip = "/no-such-directory-of-trovik-tests";
    const std::string pathWithZip = tools.path().string() + ":" + std::getenv("PATH");
#endif
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        bool zipStarted;  ///< the archiver-arguments file is there
        bool archived;    ///< water.zip holds the log
    };
    const Case cases[] = {
        {"named: zip on PATH is not started", {"TROVIK_ARCHIVER=true", "PATH=" + pathWithZip}, false, false},
        {"none named: zip on PATH", {"TROVIK_ARCHIVER=", "PATH=" + pathWithZip}, true, false},
        {"none named, no zip: trovik's own", {"TROVIK_ARCHIVER=", "PATH=" + pathWithoutZip}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::copy_file(waterLog, dir.file("water.log"));
        const auto result = runForLines(dir.path().string(), TROVIK_PATH, {"water.log"}, c.environment);
        EXPECT_EQ(c.archived ? 0 : noArchiveStatus, result.exitStatus) << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("COMMAND.COM")) << result.output;
        EXPECT_EQ(c.zipStarted, std::filesystem::exists(dir.file("archiver-arguments")));
        if (c.zipStarted) {
            EXPECT_EQ("water\nwater.log\nwater.inp\n", readBytes(dir.file("archiver-arguments")));
        }
        EXPECT_EQ(c.archived ? 1u : 0u, readArchive(dir.file("water.zip")).count("water.log"));
        EXPECT_EQ(!c.archived, std::filesystem::exists(dir.file("water.log"))) << "erased only once archived";
    }
}

#ifdef _WIN32
TEST(ArchiveRun, WithoutLibzipBesideItTrovikCannotArchiveAndKeepsEveryFile) {
    // libzip.dll is loaded from beside trovik.exe only: one in the current
    // directory, which may be anybody's, is never loaded.
    TempDir alone, dir;
    std::filesystem::copy_file(TROVIK_PATH, alone.file("trovik.exe"));
    std::filesystem::copy_file(std::filesystem::path(TROVIK_PATH).parent_path() / "libzip.dll", dir.file("libzip.dll"));
    std::filesystem::copy_file(waterLog, dir.file("water.log"));
    const auto result = runForLines(dir.path().string(), alone.file("trovik.exe"), {"water.log"}, {"TROVIK_ARCHIVER="});
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("libzip.dll is missing beside trovik.exe - nothing was archived\n", result.output);
    EXPECT_EQ((std::vector<std::string>{"libzip.dll", "water.log"}), namesIn(dir));
    EXPECT_EQ(readBytes(waterLog), readBytes(dir.file("water.log")));
}
#endif

TEST(ArchiveRun, ARunOnABaseNameThatAnotherHoldsChangesNothing) {
    TempDir dir;
    std::filesystem::copy_file(waterLog, dir.file("water.log"));
    writeBytes(dir.file("water.inp"), "old deck\r\n");
    common::platform::FileHandle held = common::platform::noFile;
    ASSERT_EQ(refiner::LockOutcome::Locked, refiner::lockExclusively(dir.file(".water.trovik-lock"), held));
    const auto refused = runForLines(dir.path().string(), TROVIK_PATH, {"water.log"}, noArchiver);
    EXPECT_EQ(1, refused.exitStatus);
    EXPECT_EQ("water.log is being refined by another trovik\n", refused.output);
    EXPECT_EQ(readBytes(waterLog), readBytes(dir.file("water.log")));
    EXPECT_EQ((std::vector<std::string>{".water.trovik-lock", "water.inp", "water.log"}), namesIn(dir));
    refiner::releaseLock(held, dir.file(".water.trovik-lock"));
    const auto afterwards = runForLines(dir.path().string(), TROVIK_PATH, {"water.log"}, noArchiver);
    EXPECT_EQ(noArchiveStatus, afterwards.exitStatus) << afterwards.output;
}

TEST(ArchiveRun, TheArchiversOwnOutputReachesNeitherOutput) {
    TempDir dir;
    std::filesystem::copy_file(waterLog, dir.file("water.log"));
#ifdef _WIN32
    // The stand-in talks on both of its outputs and makes no archive.
    const auto result = runForLines(dir.path().string(), TROVIK_PATH, {"water.log"},
                                    {"TROVIK_ARCHIVER=" + fullName(STAND_INS_DIR "/record-arguments")});
    EXPECT_TRUE(std::filesystem::exists(dir.file("archiver-arguments"))) << "the archiver did not run";
    EXPECT_TRUE(result.output.ends_with(" percent remaind\n\n\noK!\n")) << result.output;
    EXPECT_EQ(noArchiveStatus, result.exitStatus);
#else
    const std::string chatty = dir.file("chatty-zip");
    writeBytes(chatty, "#!/bin/sh\necho archiver says hello\necho archiver complains >&2\nexec zip \"$@\"\n");
    ASSERT_EQ(0, chmod(chatty.c_str(), 0755));
    // Both of trovik's outputs into the one captured stream.
    const auto result = runForLines(dir.path().string(), "/bin/sh", {"-c", "exec \"$0\" water.log 2>&1", TROVIK_PATH},
                                    {"TROVIK_ARCHIVER=" + chatty});
    EXPECT_TRUE(result.output.ends_with(" percent remaind\n\noK!\n")) << result.output;
    EXPECT_TRUE(result.output.find("water.zip was created -") != std::string::npos) << result.output;
    EXPECT_EQ(0, result.exitStatus);
#endif
    EXPECT_EQ(std::string::npos, result.output.find("archiver")) << result.output;
}

TEST(ArchiveRun, AnArchiverThatCannotBeStartedIsReportedAndNothingErased) {
    TempDir tools;
    const std::string notExecutable = tools.file("not-executable");
    writeBytes(notExecutable, "#!/bin/sh\nexit 0\n");
    std::filesystem::create_directory(tools.file("a-directory"));
    std::vector<std::string> archivers = {"trovik-no-such-archiver", notExecutable, tools.file("a-directory")};
#ifdef _WIN32
    // Only cmd.exe could run a batch file, and cmd.exe would take '&' and
    // the like in the names it is given for commands of its own: refused,
    // however the name is written.
    for (const char* batch : {"zip.bat", "zip.cmd", "ZIP.BAT", "zip.bat.", "zip.cmd "}) {
        writeBytes(tools.file(batch), "echo run > pwned\r\n");
        archivers.push_back(tools.file(batch));
    }
#endif
    for (const std::string& archiver : archivers) {
        SCOPED_TRACE(archiver);
        TempDir dir;
        std::filesystem::copy_file(waterLog, dir.file("water.log"));
        const auto result =
            runForLines(dir.path().string(), TROVIK_PATH, {"water.log"}, {"TROVIK_ARCHIVER=" + archiver});
        EXPECT_EQ(noArchiveStatus, result.exitStatus);
        EXPECT_TRUE(result.output.starts_with("Could not execute COMMAND.COM\nwater.log was refined -"))
            << result.output;
        EXPECT_TRUE(result.output.ends_with(" percent remaind\n\n\noK!\n")) << result.output;
        EXPECT_EQ((std::vector<std::string>{"water.inp", "water.log"}), namesIn(dir));
    }
}

}  // namespace
