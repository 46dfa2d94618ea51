// Both programs as Windows users run them, under Wine: names past 260
// characters and behind "\\?\", a folder one may not write to, names beyond
// ASCII where Windows ignores the manifest's UTF-8 code page, read-only
// files, a log that another program has open, a missing libzip.dll, and
// cmd's habits ("/?", "*.log"). Each run is held against a run of the same
// program on plain names, so that these cases add nothing but their own
// difference. Built for Windows only.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/file_ops.h"
#include "common/system_file.h"
#include "common/windows_command_line.h"
#include "common/windows_text.h"
#include "tests/support/archive_entries.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::archiveEntries;
using testing_support::nameOf;
using testing_support::pathOf;
using testing_support::ProgramResult;
using testing_support::readBytes;
using testing_support::runForLines;
using testing_support::TempDir;
using testing_support::writeBytes;

const std::string waterLog = EXAMPLES_DIR "/water.log";
const std::string waterHin = EXAMPLES_DIR "/water.hin";

/// trovik writes the archive itself: no archiver named, and no zip.exe on
/// the tests' PATH.
const std::vector<std::string> ownArchive = {"TROVIK_ARCHIVER="};
/// An archiver that does nothing: the trimmed log and the deck stay.
const std::vector<std::string> noArchiver = {"TROVIK_ARCHIVER=true"};

/// `path` as Windows writes it: absolute, with '\'.
std::string windowsName(const fs::path& path) { return nameOf(fs::absolute(path).make_preferred()); }

/// The names in the folder `folder` (Windows form, any length), sorted.
std::set<std::string> namesInFolder(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW(common::platform::wideFromUtf8("\\\\?\\" + folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") names.insert(common::platform::utf8FromWide(name));
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return names;
}

/// A folder inside `base` whose name is longer than Windows' old limit of
/// 260 characters, made through "\\?\"; answered in the Windows form.
std::string makeDeepFolder(const TempDir& base) {
    std::string folder = windowsName(base.path());
    for (char part = 'a'; folder.size() <= 300; ++part) {
        folder += "\\" + std::string(60, part);
        if (!::CreateDirectoryW(common::platform::wideFromUtf8("\\\\?\\" + folder).c_str(), nullptr)) {
            ADD_FAILURE() << "cannot make " << folder;
        }
    }
    return folder;
}

/// `output` with each line that starts with `from` starting with `to`.
std::string replaceLineStarts(std::string output, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; at < output.size(); at = output.find('\n', at) + 1) {
        if (output.compare(at, from.size(), from) == 0) output.replace(at, from.size(), to);
        if (output.find('\n', at) == std::string::npos) break;
    }
    return output;
}

/// What trovik leaves after a run on mol.log (and the files `extra`) under
/// plain names, in a folder of its own.
struct PlainTrovikRun {
    ProgramResult result;
    std::map<std::string, std::string> archive;
};
PlainTrovikRun runTrovikPlainly(const std::vector<std::string>& environment,
                                const std::map<std::string, std::string>& extra = {}) {
    TempDir dir;
    writeBytes(dir.file("mol.log"), readBytes(waterLog));
    for (const auto& [name, content] : extra) writeBytes(dir.file(name), content);
    PlainTrovikRun run{runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, environment),
                       archiveEntries(dir.file("mol.zip"))};
    EXPECT_TRUE(run.result.output.ends_with("\noK!\n")) << run.result.output;
    return run;
}

TEST(WindowsHabits, LongNamesWorkWithAndWithoutTheirPrefix) {
    const PlainTrovikRun plain = runTrovikPlainly(ownArchive);
    TempDir melvarPlainDir;
    writeBytes(melvarPlainDir.file("water.hin"), readBytes(waterHin));
    const ProgramResult melvarPlain = runForLines(melvarPlainDir.path().string(), MELVAR_PATH, {"water.hin"});

    struct Case {
        const char* what;
        bool deep;         ///< in a folder whose name is past 260 characters
        const char* form;  ///< put before the folder's name
    };
    const Case cases[] = {
        {"\\\\?\\ before a short name", false, "\\\\?\\"},
        {"\\\\?\\ before a name past 260", true, "\\\\?\\"},
        {"a name past 260 as it is", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = c.deep ? makeDeepFolder(dir) : windowsName(dir.path());
        const std::string typed = c.form + folder + "\\";
        writeBytes("\\\\?\\" + folder + "\\mol.log", readBytes(waterLog));
        writeBytes("\\\\?\\" + folder + "\\water.hin", readBytes(waterHin));

        const ProgramResult trovik = runForLines(dir.path().string(), TROVIK_PATH, {typed + "mol.log"}, ownArchive);
        EXPECT_EQ(plain.result.exitStatus, trovik.exitStatus);
        EXPECT_EQ(replaceLineStarts(plain.result.output, "mol.", typed + "mol."), trovik.output);
        EXPECT_EQ((std::set<std::string>{"mol.zip", "water.hin"}), namesInFolder(folder));
        EXPECT_EQ(plain.archive, archiveEntries("\\\\?\\" + folder + "\\mol.zip"));

        // melvar writes its deck (and hin.cfg) in the current folder.
        TempDir here;
        const ProgramResult melvar = runForLines(here.path().string(), MELVAR_PATH, {typed + "water.hin"});
        EXPECT_EQ(melvarPlain.output, melvar.output);
        EXPECT_EQ(readBytes(melvarPlainDir.file("water.inp")), readBytes(here.file("water.inp")));
    }
}

// Under Wine, run as root, the folder at hand that refuses every new file
// is the kernel's /sys, on Wine's drive of the root.
TEST(WindowsHabits, AFolderThatRefusesNewFilesGivesAccessDenied) {
    const std::string refusing = "Z:\\sys";
    if (!fs::is_directory(pathOf(refusing + "\\kernel"))) GTEST_SKIP() << "no /sys on drive Z:";
    TempDir dir;
    writeBytes(dir.file("water.hin"), readBytes(waterHin));
    const ProgramResult run = runForLines(refusing, MELVAR_PATH, {windowsName(dir.path()) + "\\water.hin"});
    EXPECT_EQ(5, run.exitStatus) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nmelvar: I/O error 5 (access denied) creating hin.cfg"))
        << run.output;
}

TEST(WindowsHabits, NamesBeyondAsciiArriveWithoutTheUtf8CodePage) {
    const std::string name = "m\xC3\xA9thanol-\xD0\xBC\xD0\xB5\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xBB-\xE7\x94\xB2\xE9\x86\x87";
    // The builds without the code page really get no UTF-8 from the C
    // runtime: its own arguments lose the Cyrillic and Chinese letters.
    TempDir probe;
    const ProgramResult narrow = runForLines(probe.path().string(), PRINT_ARGUMENTS_WITHOUT_CODE_PAGE, {"0", name});
    ASSERT_EQ(std::string::npos, narrow.output.find("[" + name + "]")) << narrow.output;

    const PlainTrovikRun plainTrovik = runTrovikPlainly(noArchiver);
    TempDir melvarPlainDir;
    writeBytes(melvarPlainDir.file("mol.hin"), readBytes(waterHin));
    const ProgramResult melvarPlain = runForLines(melvarPlainDir.path().string(), MELVAR_PATH, {"mol.hin"});

    struct Case {
        const char* program;
        bool trovik;
    };
    const Case cases[] = {
        {TROVIK_WITHOUT_CODE_PAGE, true},
        {TROVIK_PATH, true},
        {MELVAR_WITHOUT_CODE_PAGE, false},
        {MELVAR_PATH, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        if (c.trovik) {
            writeBytes(dir.file(name + ".log"), readBytes(waterLog));
            const ProgramResult run = runForLines(dir.path().string(), c.program, {name + ".log"}, noArchiver);
            EXPECT_EQ(replaceLineStarts(plainTrovik.result.output, "mol.", name + "."), run.output);
            EXPECT_EQ(plainTrovik.result.exitStatus, run.exitStatus);
            EXPECT_EQ((std::vector<std::string>{name + ".inp", name + ".log"}), testing_support::namesIn(dir));
        } else {
            writeBytes(dir.file(name + ".hin"), readBytes(waterHin));
            const ProgramResult run = runForLines(dir.path().string(), c.program, {name + ".hin"});
            EXPECT_EQ(melvarPlain.output, run.output);
            EXPECT_EQ(readBytes(melvarPlainDir.file("mol.inp")), readBytes(dir.file(name + ".inp")));
        }
    }
}

TEST(WindowsHabits, ReadOnlyFilesAreLeftOrErasedAsOnLinux) {
    const std::string oldDeck = " $CONTRL RUNTYP=OPTIMIZE $END\r\n";
    const std::string olderDeck = " $CONTRL RUNTYP=ENERGY $END\r\n";
    struct Case {
        const char* what;
        std::string log;                              ///< the log's name as typed
        std::map<std::string, std::string> extra;     ///< files beside the log
        std::vector<std::string> readOnly;            ///< the files given the read-only mark
        std::string output;  ///< "" for the output and exit status of the same run without the marks
        int exitStatus;
        std::set<std::string> files;                  ///< left in the folder
    };
    const Case cases[] = {
        {"a read-only deck", "mol.log", {{"mol.inp", oldDeck}}, {"mol.inp"}, "", 0, {"mol.zip"}},
        {"a read-only backup",
         "mol.log",
         {{"mol.inp", oldDeck}, {"mol.in~", olderDeck}},
         {"mol.in~"},
         "",
         0,
         {"mol.zip"}},
        {"a read-only log", "mol.log", {}, {"mol.log"}, "mol.log is read-only - left as it is\n", 1, {"mol.log"}},
        {"a read-only log named with \\",
         "calc\\mol.log",
         {{"calc\\mol.inp", oldDeck}},
         {"calc\\mol.log"},
         "calc\\mol.log is read-only - left as it is\n",
         1,
         {"calc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.log.starts_with("calc\\")) fs::create_directory(dir.path() / "calc");
        writeBytes(dir.file(c.log), readBytes(waterLog));
        for (const auto& [name, content] : c.extra) writeBytes(dir.file(name), content);
        for (const std::string& name : c.readOnly) ASSERT_TRUE(common::platform::setReadOnlyMark(dir.file(name), true));

        const ProgramResult run = runForLines(dir.path().string(), TROVIK_PATH, {c.log}, ownArchive);
        const std::vector<std::string> left = testing_support::namesIn(dir);
        EXPECT_EQ(c.files, std::set<std::string>(left.begin(), left.end()));
        if (c.output.empty()) {
            const PlainTrovikRun plain = runTrovikPlainly(ownArchive, c.extra);
            EXPECT_EQ(plain.result.output, run.output);
            EXPECT_EQ(plain.result.exitStatus, run.exitStatus);
            EXPECT_EQ(plain.archive, archiveEntries(dir.file("mol.zip")));
        } else {
            EXPECT_EQ(c.output, run.output);
            EXPECT_EQ(c.exitStatus, run.exitStatus);
            EXPECT_EQ(readBytes(waterLog), readBytes(dir.file(c.log)));
            EXPECT_TRUE(common::platform::hasReadOnlyMark(dir.file(c.log)));
            for (const auto& [name, content] : c.extra) EXPECT_EQ(content, readBytes(dir.file(name)));
        }
    }
}

// A log that another program has open, as this test has it open while
// trovik runs: a job that writes it keeps it out whatever it shares, and so
// does any reader (Windows cannot tell the two apart, and a reader's handle
// would refuse the trimmed log its rename); the log and the old deck stay
// as they were.
TEST(WindowsHabits, ALogHeldOpenByAnotherProgramIsLeftAsItIs) {
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    struct Case {
        const char* what;
        DWORD access, sharing;
    };
    const Case cases[] = {
        {"a job writing, sharing reading", GENERIC_WRITE, FILE_SHARE_READ},
        {"a writer sharing reading and writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"a writer sharing everything", GENERIC_WRITE, shareAll},
        {"a reader sharing nothing", GENERIC_READ, 0},
        {"a reader sharing reading and writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"a reader sharing everything", GENERIC_READ, shareAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir.file("mol.log"), readBytes(waterLog));
        writeBytes(dir.file("mol.inp"), "old deck\r\n");
        const HANDLE holder = ::CreateFileW(common::platform::wideFromUtf8(dir.file("mol.log")).c_str(), c.access,
                                            c.sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        const ProgramResult run = runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, noArchiver);
        ::CloseHandle(holder);
        EXPECT_EQ("mol.log is still being written by another program - left as it is\n", run.output);
        EXPECT_EQ(1, run.exitStatus);
        EXPECT_EQ((std::vector<std::string>{"mol.inp", "mol.log"}), testing_support::namesIn(dir));
        EXPECT_EQ(readBytes(waterLog), readBytes(dir.file("mol.log")));
        EXPECT_EQ("old deck\r\n", readBytes(dir.file("mol.inp")));
    }
}

/// Holds the file `path` open for `heldFor` from now on, as a virus scanner
/// or the search indexer holds a file it looks at, and lets it go on a
/// thread of its own.
class MomentaryHolder {
public:
    MomentaryHolder(const std::string& path, DWORD sharing, std::chrono::milliseconds heldFor)
        : handle_(::CreateFileW(common::platform::wideFromUtf8(path).c_str(), GENERIC_READ, sharing, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
          release_([this, heldFor] {
              std::this_thread::sleep_for(heldFor);
              if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
          }) {}
    ~MomentaryHolder() { release_.join(); }
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    const HANDLE handle_;
    std::thread release_;
};

TEST(WindowsHabits, AFileHeldForAMomentIsWaitedFor) {
    using std::chrono::milliseconds;
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const std::string oldDeck = " $CONTRL RUNTYP=OPTIMIZE $END\r\n";
    TempDir melvarPlainDir;
    writeBytes(melvarPlainDir.file("water.hin"), readBytes(waterHin));
    const ProgramResult melvarPlain = runForLines(melvarPlainDir.path().string(), MELVAR_PATH, {"water.hin"});
    const std::map<std::string, std::string> backup = {{"mol.inp", oldDeck}, {"mol.in~", "older deck\r\n"}};
    const PlainTrovikRun trovikPlain = runTrovikPlainly(noArchiver, backup);
    struct Case {
        const char* what;
        bool trovik;
        std::string held;
        DWORD sharing;
    };
    // Held for a second, well past the start of either program under Wine:
    // the replacement meets the hold, and waits it out.
    const Case cases[] = {
        {"melvar's deck, by a reader sharing everything", false, "water.inp", shareAll},
        {"melvar's deck, by a reader sharing nothing", false, "water.inp", 0},
        {"trovik's backup of the deck", true, "mol.in~", shareAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.trovik) {
            writeBytes(dir.file("mol.log"), readBytes(waterLog));
            for (const auto& [name, content] : backup) writeBytes(dir.file(name), content);
        } else {
            writeBytes(dir.file("water.hin"), readBytes(waterHin));
            writeBytes(dir.file("water.inp"), oldDeck);
        }
        ProgramResult run;
        {
            const MomentaryHolder holder(dir.file(c.held), c.sharing, milliseconds(1000));
            ASSERT_TRUE(holder.holds());
            run = c.trovik ? runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, noArchiver)
                           : runForLines(dir.path().string(), MELVAR_PATH, {"water.hin"});
        }
        if (c.trovik) {
            EXPECT_EQ(trovikPlain.result.output, run.output);
            EXPECT_EQ(trovikPlain.result.exitStatus, run.exitStatus);
            EXPECT_EQ(oldDeck, readBytes(dir.file("mol.in~")));
        } else {
            EXPECT_EQ(melvarPlain.output, run.output);
            EXPECT_EQ(readBytes(melvarPlainDir.file("water.inp")), readBytes(dir.file("water.inp")));
        }
    }

    // Held past the wait: the run fails saying so, and the old deck stays.
    TempDir dir;
    writeBytes(dir.file("water.hin"), readBytes(waterHin));
    writeBytes(dir.file("water.inp"), oldDeck);
    const auto started = std::chrono::steady_clock::now();
    ProgramResult run;
    {
        const MomentaryHolder holder(dir.file("water.inp"), shareAll, milliseconds(6000));
        run = runForLines(dir.path().string(), MELVAR_PATH, {"water.hin"});
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(2000));
    EXPECT_EQ(5, run.exitStatus) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nmelvar: I/O error 5 (access denied) renaming .\\.melvar-"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find(" to water.inp: water.inp is in use by another program\n"))
        << run.output;
    EXPECT_EQ(oldDeck, readBytes(dir.file("water.inp")));
    EXPECT_EQ((std::vector<std::string>{"hin.cfg", "water.hin", "water.inp"}), testing_support::namesIn(dir));
}

/// `name` in capitals (ASCII), as Windows compares the names of these tests.
std::string capitals(std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

// The next leg of a calculation typed in other capitals: Windows unpacks
// two entries that differ only in case into one file, so the first leg's
// entries must become its numbered backups, whichever archiver writes.
TEST(WindowsHabits, ARestartLegTypedInOtherCapitalsKeepsTheHistory) {
    const std::vector<std::string> withZip = {"TROVIK_ARCHIVER=", "PATH=" + windowsName(pathOf(ZIP_STAND_IN_DIR))};
    for (const std::vector<std::string>& environment : {ownArchive, withZip}) {
        SCOPED_TRACE(environment.back());
        TempDir dir;
        writeBytes(dir.file("mol.log"), readBytes(waterLog));
        const ProgramResult first = runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, environment);
        ASSERT_EQ(0, first.exitStatus) << first.output;
        const std::map<std::string, std::string> firstLeg = archiveEntries(dir.file("mol.zip"));
        ASSERT_EQ(1u, firstLeg.count("mol.inp"));

        // The deck unpacked from the archive, and the log of the leg it ran.
        writeBytes(dir.file("mol.inp"), firstLeg.at("mol.inp"));
        writeBytes(dir.file("mol.log"), readBytes(waterLog));
        const ProgramResult next = runForLines(dir.path().string(), TROVIK_PATH, {"MOL.LOG"}, environment);
        EXPECT_EQ(0, next.exitStatus) << next.output;
        EXPECT_EQ((std::vector<std::string>{"mol.zip"}), testing_support::namesIn(dir));

        std::map<std::string, std::string> byCapitals;
        for (const auto& [name, content] : archiveEntries(dir.file("mol.zip"))) {
            EXPECT_TRUE(byCapitals.emplace(capitals(name), content).second) << "a second entry " << name;
        }
        const std::set<std::string> expected = {"MOL.LOG", "MOL.INP", "MOL.IN~", "MOL.LOG.~1~", "MOL.INP.~1~"};
        std::set<std::string> names;
        for (const auto& entry : byCapitals) names.insert(entry.first);
        EXPECT_EQ(expected, names);
        EXPECT_EQ(firstLeg.at("mol.log"), byCapitals["MOL.LOG.~1~"]);
        EXPECT_EQ(firstLeg.at("mol.inp"), byCapitals["MOL.INP.~1~"]);
        EXPECT_EQ(firstLeg.at("mol.inp"), byCapitals["MOL.IN~"]);
    }
}

// A name that Windows takes for a device, with or without an extension,
// would have the program read the device until it ends, if ever.
// A name that the expansion lists is a file's, even one that starts as an
// option does: "-w.hin" is converted, and asks for no about text.
TEST(WindowsHabits, ListedNamesAreNeverOptions) {
    TempDir plainDir;
    writeBytes(plainDir.file("w.hin"), readBytes(waterHin));
    const ProgramResult plain = runForLines(plainDir.path().string(), MELVAR_PATH, {"-a", "w.hin"});
    TempDir dir;
    for (const char* name : {"-w.hin", "w.hin"}) writeBytes(dir.file(name), readBytes(waterHin));
    const ProgramResult run = runForLines(dir.path().string(), MELVAR_PATH, {"-a", "*.hin"});
    EXPECT_EQ(0, run.exitStatus) << run.output;
    EXPECT_EQ(plain.output + "oK!\n", run.output);
    EXPECT_EQ((std::vector<std::string>{"-w.dat", "-w.hin", "hin.cfg", "w.dat", "w.hin"}),
              testing_support::namesIn(dir));
    EXPECT_EQ(readBytes(plainDir.file("w.dat")), readBytes(dir.file("-w.dat")));
}

/// Runs `program` with `arguments` in `directory` as a launcher may start
/// it: detached, without a console and without any standard handle.
/// Answers its exit status.
int runDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = common::platform::wideFromUtf8(common::windowsCommandLine(words));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // each of them null
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(common::platform::wideFromUtf8(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          DETACHED_PROCESS, nullptr, common::platform::wideFromUtf8(directory).c_str(), &startup,
                          &started)) {
        ADD_FAILURE() << "cannot start " << program << ": error " << ::GetLastError();
        return -1;
    }
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(started.hProcess, &status);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return static_cast<int>(status);
}

TEST(WindowsHabits, ADetachedStartDoesItsJob) {
    // trovik writes the archive itself, as it does with ownArchive.
    ::SetEnvironmentVariableW(L"TROVIK_ARCHIVER", nullptr);
    const PlainTrovikRun plain = runTrovikPlainly(ownArchive);
    TempDir trovikDir;
    writeBytes(trovikDir.file("mol.log"), readBytes(waterLog));
    EXPECT_EQ(plain.result.exitStatus, runDetached(windowsName(pathOf(TROVIK_PATH)), {"mol.log"}, trovikDir.path().string()));
    EXPECT_EQ((std::vector<std::string>{"mol.zip"}), testing_support::namesIn(trovikDir));
    EXPECT_EQ(plain.archive, archiveEntries(trovikDir.file("mol.zip")));

    TempDir melvarPlainDir, melvarDir;
    for (const TempDir* dir : {&melvarPlainDir, &melvarDir}) writeBytes(dir->file("water.hin"), readBytes(waterHin));
    const ProgramResult melvarPlain = runForLines(melvarPlainDir.path().string(), MELVAR_PATH, {"water.hin"});
    EXPECT_EQ(melvarPlain.exitStatus,
              runDetached(windowsName(pathOf(MELVAR_PATH)), {"water.hin"}, melvarDir.path().string()));
    EXPECT_EQ(readBytes(melvarPlainDir.file("water.inp")), readBytes(melvarDir.file("water.inp")));
}

TEST(WindowsHabits, ADeviceIsRefusedBeforeAnythingIsMade) {
    const std::string melvarBanner =
        "melvar 1.0.0 - HyperChem .hin to AMPAC/GAMESS input deck converter\n"
        "Written by the trovik and melvar developers\n\n";
    struct Case {
        const char* program;
        std::string name;
    };
    const Case cases[] = {
        {TROVIK_PATH, "aux.log"}, {TROVIK_PATH, "NUL"},     {TROVIK_PATH, "nul.log"},
        {TROVIK_PATH, "Aux"},     {MELVAR_PATH, "aux.hin"}, {MELVAR_PATH, "NUL.HIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ProgramResult run = runForLines(dir.path().string(), c.program, {c.name}, noArchiver);
        const std::string refusal = c.name + " is a device, not a file\n";
        EXPECT_EQ(c.program == std::string(MELVAR_PATH) ? melvarBanner + refusal : refusal, run.output);
        EXPECT_EQ(1, run.exitStatus);
        EXPECT_EQ(std::vector<std::string>{}, testing_support::namesIn(dir));
    }
}

// Windows drops a trailing dot or blank from a name it is given: the
// archive's entries take the names the folder lists, as the files unpack.
TEST(WindowsHabits, ANameTypedWithATrailingDotOrBlankIsArchivedAsWindowsStoredIt) {
    const PlainTrovikRun plain = runTrovikPlainly(ownArchive);
    for (const std::string typed : {"mol.log.", "mol.log "}) {
        SCOPED_TRACE("[" + typed + "]");
        TempDir dir;
        writeBytes(dir.file("mol.log"), readBytes(waterLog));
        const ProgramResult run = runForLines(dir.path().string(), TROVIK_PATH, {typed}, ownArchive);
        EXPECT_EQ(0, run.exitStatus) << run.output;
        EXPECT_EQ((std::vector<std::string>{"mol.zip"}), testing_support::namesIn(dir));
        EXPECT_EQ(plain.archive, archiveEntries(dir.file("mol.zip")));
    }
}

TEST(WindowsHabits, WithoutALibzipThatLoadsNothingChanges) {
    struct Case {
        const char* what;
        std::string library;  ///< what stands as libzip.dll beside trovik.exe; "" for nothing
        std::string output;
    };
    const Case cases[] = {
        // As an unpacked download that lost its DLL, or whose DLL was damaged.
        {"no libzip.dll", "", "libzip.dll is missing beside trovik.exe - nothing was archived\n"},
        {"a damaged libzip.dll", "MZ and then nothing a DLL holds\r\n",
         "libzip.dll beside trovik.exe cannot be loaded\n"},
    };
    const std::vector<std::string> withZip = {"TROVIK_ARCHIVER=", "PATH=" + windowsName(pathOf(ZIP_STAND_IN_DIR))};
    for (const Case& c : cases) {
        TempDir program;
        fs::copy_file(pathOf(TROVIK_PATH), program.path() / "trovik.exe");
        if (!c.library.empty()) writeBytes(program.file("libzip.dll"), c.library);
        for (const std::vector<std::string>& environment : {ownArchive, noArchiver, withZip}) {
            SCOPED_TRACE(std::string(c.what) + ", " + environment.back());
            TempDir dir;
            writeBytes(dir.file("mol.log"), readBytes(waterLog));
            writeBytes(dir.file("mol.inp"), "old deck\r\n");
            const ProgramResult run =
                runForLines(dir.path().string(), program.file("trovik.exe"), {"mol.log"}, environment);
            EXPECT_EQ(c.output, run.output);
            EXPECT_EQ(1, run.exitStatus);
            EXPECT_EQ((std::vector<std::string>{"mol.inp", "mol.log"}), testing_support::namesIn(dir));
            EXPECT_EQ(readBytes(waterLog), readBytes(dir.file("mol.log")));
            EXPECT_EQ("old deck\r\n", readBytes(dir.file("mol.inp")));
        }
    }
}

// An archive that could not be replaced at the end of the run stops it
// before the log is trimmed: read-only, or held by another program past a
// moment's wait. A moment's hold is waited out.
TEST(WindowsHabits, AnArchiveThatCannotBeReplacedStopsTheRunFirst) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        bool readOnly;
        milliseconds heldFor;  ///< by a program that shares nothing; 0: not held
        std::string output;    ///< "" for a run that gets through
    };
    const Case cases[] = {
        {"a read-only archive", true, milliseconds(0), "mol.zip is read-only - left as it is\n"},
        {"an archive held past the wait", false, milliseconds(6000),
         "mol.zip is in use by another program - left as it is\n"},
        {"an archive held for a moment", false, milliseconds(1000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir.file("mol.log"), readBytes(waterLog));
        ASSERT_EQ(0, runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ownArchive).exitStatus);
        const std::string firstLeg = readBytes(dir.file("mol.zip"));
        writeBytes(dir.file("mol.log"), readBytes(waterLog));
        writeBytes(dir.file("mol.inp"), "old deck\r\n");
        if (c.readOnly) {
            ASSERT_TRUE(common::platform::setReadOnlyMark(dir.file("mol.zip"), true));
        }
        ProgramResult run;
        {
            std::optional<MomentaryHolder> holder;
            if (c.heldFor.count() > 0) holder.emplace(dir.file("mol.zip"), 0, c.heldFor);
            run = runForLines(dir.path().string(), TROVIK_PATH, {"mol.log"}, ownArchive);
        }
        if (c.output.empty()) {
            EXPECT_EQ(0, run.exitStatus) << run.output;
            EXPECT_EQ((std::vector<std::string>{"mol.zip"}), testing_support::namesIn(dir));
            EXPECT_EQ(1u, archiveEntries(dir.file("mol.zip")).count("mol.log.~1~"));
            continue;
        }
        EXPECT_EQ(c.output, run.output);
        EXPECT_EQ(1, run.exitStatus);
        EXPECT_EQ((std::vector<std::string>{"mol.inp", "mol.log", "mol.zip"}), testing_support::namesIn(dir));
        EXPECT_EQ(readBytes(waterLog), readBytes(dir.file("mol.log")));
        EXPECT_EQ("old deck\r\n", readBytes(dir.file("mol.inp")));
        EXPECT_EQ(firstLeg, readBytes(dir.file("mol.zip")));
    }
}

TEST(WindowsHabits, CmdHabitsAreUnderstood) {
    // What the options that every program takes give, to hold "/?" against.
    TempDir helpDir;
    const ProgramResult trovikHelp = runForLines(helpDir.path().string(), TROVIK_PATH, {"--help"});
    const ProgramResult melvarHelp = runForLines(helpDir.path().string(), MELVAR_PATH, {"--help"});
    const ProgramResult trovikVersion = runForLines(helpDir.path().string(), TROVIK_PATH, {"--version"});
    const ProgramResult melvarVersion = runForLines(helpDir.path().string(), MELVAR_PATH, {"--version"});
    const PlainTrovikRun plain = runTrovikPlainly(noArchiver);
    const auto refinedAs = [&](const std::string& log) { return replaceLineStarts(plain.result.output, "mol.", log); };

    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> given;  ///< logs and .hin files, each a copy of the example
        std::vector<std::string> arguments;
        std::string output;
        int exitStatus;
        std::vector<std::string> files;  ///< left in the folder
    };
    const int refinedStatus = plain.result.exitStatus;
    const Case cases[] = {
        {"trovik /?", TROVIK_PATH, {}, {"/?"}, trovikHelp.output, trovikHelp.exitStatus, {}},
        {"melvar /?", MELVAR_PATH, {}, {"/?"}, melvarHelp.output, melvarHelp.exitStatus, {}},  // no hin.cfg made
        {"trovik -?", TROVIK_PATH, {}, {"-?"}, trovikHelp.output, trovikHelp.exitStatus, {}},
        {"trovik /h after a log", TROVIK_PATH, {"a.log"}, {"a.log", "/h"}, trovikHelp.output, trovikHelp.exitStatus,
         {"a.log"}},
        {"trovik /help", TROVIK_PATH, {}, {"/help"}, trovikHelp.output, trovikHelp.exitStatus, {}},
        {"melvar /H", MELVAR_PATH, {}, {"/H"}, melvarHelp.output, melvarHelp.exitStatus, {}},
        {"melvar -?", MELVAR_PATH, {}, {"-?"}, melvarHelp.output, melvarHelp.exitStatus, {}},
        {"trovik /V", TROVIK_PATH, {}, {"/V"}, trovikVersion.output, trovikVersion.exitStatus, {}},
        {"melvar /version after a file", MELVAR_PATH, {"w.hin"}, {"w.hin", "/version"}, melvarVersion.output,
         melvarVersion.exitStatus, {"w.hin"}},
        {"trovik *.log with -old.log among them",
         TROVIK_PATH,
         {"-old.log", "a.log"},
         {"*.log"},
         refinedAs(".\\-old.") + refinedAs("a."),
         refinedStatus,
         {"-old.inp", "-old.log", "a.inp", "a.log"}},
        {"trovik *.log over three logs",
         TROVIK_PATH,
         {"c.log", "a.log", "B.log", "mol.hin"},
         {"*.log"},
         refinedAs("a.") + refinedAs("B.") + refinedAs("c."),
         refinedStatus,
         {"B.inp", "B.log", "a.inp", "a.log", "c.inp", "c.log", "mol.hin"}},
        {"trovik calc\\?.LOG", TROVIK_PATH, {"calc\\x.log"}, {"calc\\?.LOG"}, refinedAs("calc\\x."), refinedStatus, {"calc"}},
        {"trovik *.xyz", TROVIK_PATH, {"a.log"}, {"*.xyz"}, "Gamess file not found\n", 1, {"a.log"}},
        // cmd's *.* takes a name without a dot too: a log named "water".
        {"trovik *.* over a name without a dot",
         TROVIK_PATH,
         {"a.log", "water"},
         {"*.*"},
         refinedAs("a.") + replaceLineStarts(plain.result.output, "mol.log", "water"),
         refinedStatus,
         {"a.inp", "a.log", "water", "water.inp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& name : c.given) {
            if (name.starts_with("calc\\")) fs::create_directory(dir.path() / "calc");
            writeBytes(dir.file(name), readBytes(name.ends_with(".hin") ? waterHin : waterLog));
        }
        const ProgramResult run = runForLines(dir.path().string(), c.program, c.arguments, noArchiver);
        EXPECT_EQ(c.output, run.output);
        EXPECT_EQ(c.exitStatus, run.exitStatus);
        EXPECT_EQ(c.files, testing_support::namesIn(dir));
    }
}

}  // namespace
