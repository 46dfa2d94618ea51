#include "common/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "common/windows_text.h"
#endif

#include "common/dos_text.h"
#include "common/io_error.h"
#include "common/system_file.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

/// The IoError that `action` throws; fails the test when it throws none.
template <class Action>
common::IoError errorOf(Action action) {
    try {
        action();
    } catch (const common::IoError& error) {
        // Answered by value, since the caught object ends with the handler. An exception of
        // another type passes through and fails the test in GoogleTest itself.
        return error;
    }
    // The ASSERT macros return without a value, so they cannot be used in a function that answers
    // one. The failure is recorded here and a placeholder error lets the caller run on.
    ADD_FAILURE() << "no IoError";
    return common::IoError(common::IoCode::DiskReadError, common::IoOperation::Reading, "", "");
}

TEST(FileOps, RenameReplacesTheTargetInOneStep) {
    TempDir dir;
    writeBytes(dir.file("new"), "trimmed\r\n");
    writeBytes(dir.file("log"), "original\r\n");
    common::renameFile(dir.file("new"), dir.file("log"));
    EXPECT_EQ("trimmed\r\n", readBytes(dir.file("log")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
    // Nothing to compare: syncDirectoryOf throws when it fails, and that would fail the test.
    common::syncDirectoryOf(dir.file("log"));

    // The first rename used up "new", so the same call now lacks its source. The target must
    // survive this failure with its content whole.
    const common::IoError missing = errorOf([&] { common::renameFile(dir.file("new"), dir.file("log")); });
    EXPECT_EQ(common::IoCode::FileNotFound, missing.code());
    EXPECT_EQ(common::IoOperation::Renaming, missing.operation());
    EXPECT_EQ("trimmed\r\n", readBytes(dir.file("log")));
}

TEST(FileOps, EraseRemovesTheFileAndReportsAMissingOne) {
    TempDir dir;
    writeBytes(dir.file("mol.inp"), " $END\r\n");
    common::eraseFile(dir.file("mol.inp"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("mol.inp")));
    EXPECT_EQ(common::IoCode::FileNotFound, errorOf([&] { common::eraseFile(dir.file("mol.inp")); }).code());
    // The file is already gone, so this passes by not throwing, where eraseFile just did.
    common::tryEraseFile(dir.file("mol.inp"));
}

TEST(FileOps, OpensForReadingOnlyFilesThatAreThere) {
    TempDir dir;
    using common::platform::FileFault;
    writeBytes(dir.file("mol.hin"), "mol 1\r\n");
    // A directory under a name that looks like a file's: only the system's answer can tell them
    // apart, not the extension.
    std::filesystem::create_directory(dir.file("mol.dat"));
    EXPECT_TRUE(common::canOpenForReading(dir.file("mol.hin")));
    EXPECT_FALSE(common::canOpenForReading(dir.file("mol.dat")));
    EXPECT_EQ(FileFault::IsADirectory, common::platform::classifyError(common::platform::lastError()));
    EXPECT_FALSE(common::canOpenForReading(dir.file("mol.inp")));
    EXPECT_EQ(FileFault::NoSuchFile, common::platform::classifyError(common::platform::lastError()));
    // Here the directory is missing too, and that must be classed like a missing file.
    EXPECT_FALSE(common::canOpenForReading(dir.file("absent/mol.inp")));
    EXPECT_EQ(FileFault::NoSuchFile, common::platform::classifyError(common::platform::lastError()));
}

TEST(FileOps, MeasuresAndSyncsAFileByName) {
    TempDir dir;
    // More than 16 bits can count: a size cut to 16 bits would come out as 70000 - 65536 = 4464.
    writeBytes(dir.file("mol.log"), std::string(70000, 'g'));
    std::uint64_t size = 0;
    ASSERT_TRUE(common::tryMeasureFile(dir.file("mol.log"), size));
    EXPECT_EQ(70000u, size);
    EXPECT_FALSE(common::tryMeasureFile(dir.file("mol.zip"), size));
    common::syncFile(dir.file("mol.log"));
    const common::IoError missing = errorOf([&] { common::syncFile(dir.file("mol.zip")); });
    EXPECT_EQ(common::IoCode::FileNotFound, missing.code());
    // syncFile opens the file before it flushes, and a failed open is reported as Syncing too,
    // with no operation of its own.
    EXPECT_EQ(common::IoOperation::Syncing, missing.operation());
}

// Two names are one file only when they lead to the same file: on Windows
// msvcrt's stat gives every file the inode 0, so this needs the file index.
TEST(FileOps, TellsTwoNamesOfOneFileFromTwoFiles) {
    TempDir dir;
    writeBytes(dir.file("mol.log"), "a");
    // Same size and same content as mol.log, so that nothing but the identity can tell the two
    // files apart.
    writeBytes(dir.file("other.log"), "a");
    std::filesystem::create_hard_link(dir.file("mol.log"), dir.file("tmpfile"));
    using common::platform::identifyFile;
    common::platform::FileIdentity log, again, link, other, missing;
    ASSERT_TRUE(identifyFile(dir.file("mol.log"), log));
    ASSERT_TRUE(identifyFile(dir.file("mol.log"), again));
    ASSERT_TRUE(identifyFile(dir.file("tmpfile"), link));
    ASSERT_TRUE(identifyFile(dir.file("other.log"), other));
    EXPECT_EQ(log, again);
    EXPECT_EQ(log, link);
    EXPECT_NE(log, other);
    // The inequality above holds as soon as any compared part differs; this asks it of the file
    // member by itself.
    EXPECT_NE(log.file, other.file);
    EXPECT_FALSE(identifyFile(dir.file("missing"), missing));
}

TEST(FileOps, DirectoryPartOfAName) {
    struct Case {
        std::string path, want;
    };
    // In "a/b/mol.log" the last separator is at index 3, so the first 3 characters are the answer.
    // In "/mol.log" it is at index 0, inside the root, and cutting there would leave an empty
    // string; the root of length 1 is answered instead. "C:\mol.log" likewise keeps all 3
    // characters of its root.
    const Case cases[] = {
        {"mol.log", "."},
        {"run.1/mol.log", "run.1"},
        {"a/b/mol.log", "a/b"},
        {"/mol.log", "/"},
#ifdef _WIN32
        {"run\\mol.log", "run"},
        {"a/b\\mol.log", "a/b"},
        {"\\mol.log", "\\"},
        {"C:mol.log", "C:"},
        {"C:\\mol.log", "C:\\"},
        {"C:\\calc\\mol.log", "C:\\calc"},
        {"C:/calc/mol.log", "C:/calc"},
#else
        {"run\\mol.log", "."},  // a backslash is a character of the name
        {"C:mol.log", "."},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.want, common::directoryOf(c.path));
    }
}

// The names reach the system as UTF-8 on Linux and as the same characters in
// UTF-16 on Windows: std::filesystem finds the file under them. (Its own
// narrow strings will not do for this: on Windows, GCC 12's library widens
// them byte by byte.)
TEST(FileOps, NamesWithAnyCharactersSurvive) {
    TempDir dir;
    const std::u8string name = u8"Lösung-水分子-ΔE.log";
    const std::u8string fullName = (dir.path() / name).u8string();
    // Copies the UTF-8 bytes one by one from char8_t to char, with no conversion through a code
    // page.
    const std::string path(fullName.begin(), fullName.end());
    common::TextWriter writer;
    ASSERT_TRUE(writer.tryCreate(path));
    writer.writeLine("GAMESS");
    writer.close();
    const std::filesystem::path expected = dir.path() / name;
    ASSERT_TRUE(std::filesystem::exists(expected));
    // Six letters and the two characters of the CR LF line end. The writer is closed before this,
    // so nothing is still waiting in a buffer.
    EXPECT_EQ(8u, std::filesystem::file_size(expected));
    common::TextReader reader;
    reader.open(path);
    EXPECT_EQ("GAMESS", reader.readUpTo(80));
    reader.close();
    common::renameFile(path, path + "~");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / (name + u8"~")));
}

TEST(FileOps, ANameCanBeReplacedWhenItIsFreeOrItsFileWritable) {
    TempDir dir;
    writeBytes(dir.file("deck"), "an earlier deck\r\n");
    std::filesystem::create_directory(dir.path() / "directory");
    struct Case {
        const char* name;
        bool replaceable, taken;
    };
    for (const Case& c : {Case{"free", true, false}, Case{"deck", true, true}, Case{"directory", false, true}}) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so a call that forgets to set it fails
        // the case.
        bool taken = !c.taken;
        EXPECT_EQ(c.replaceable, common::canBeReplaced(dir.file(c.name), taken));
        EXPECT_EQ(c.taken, taken);
    }
    EXPECT_EQ("an earlier deck\r\n", readBytes(dir.file("deck")));  // looked at, never changed
    // The probe opens the name for writing, and that must not create a file where there was none.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "free"));
}

TEST(FileOps, AFileBesideATargetIsNewEachTime) {
    TempDir dir;
    std::string first, second;
    for (std::string* name : {&first, &second}) {
        const common::platform::FileHandle file = common::tryCreateFileBeside(dir.file("mol.inp"), ".new-", *name);
        ASSERT_NE(common::platform::noFile, file);
        common::platform::closeFile(file);
        EXPECT_TRUE(std::filesystem::path(*name).filename().string().starts_with(".new-")) << *name;
        EXPECT_EQ(std::filesystem::path(dir.file("mol.inp")).parent_path(), std::filesystem::path(*name).parent_path());
        EXPECT_EQ(0u, std::filesystem::file_size(*name));
    }
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mol.inp"));
}

// Windows's own comparison of names decides which archive entry is which
// file: case is ignored letter by letter (beyond ASCII too), but no letter
// becomes two, and a blank or a dot still counts.
TEST(FileOps, FileNamesAreComparedAsTheSystemComparesThem) {
    struct Case {
        std::string_view a, b;
        bool sameOnWindows;
    };
    const Case cases[] = {
        {"mol.log", "mol.log", true},
        {"mol.log", "MOL.LOG", true},
        {"m\xC3\xA9thanol.inp", "M\xC3\x89THANOL.INP", true},      // é and É
        {"\xD0\xBC\xD0\xB5\xD1\x82.log", "\xD0\x9C\xD0\x95\xD0\xA2.LOG", true},  // мет and МЕТ
        {"stra\xC3\x9F" "e.log", "STRASSE.LOG", false},           // ß is no "SS" in a name
        {"mol.log", "mol.log ", false},
        {"mol.log", "mol.lo", false},
        {"mol.inp", "mol.in~", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(common::platform::namesIgnoreCase ? c.sameOnWindows : c.a == c.b,
                  common::platform::sameFileName(c.a, c.b));
    }
}

TEST(FileOps, AFileIsListedUnderTheNameItsDirectoryHasForIt) {
    TempDir dir;
    writeBytes(dir.file("Long Name Of A Log.log"), "log\r\n");
    struct Case {
        std::string typed;
        std::string listedOnWindows;
    };
    std::vector<Case> cases = {
        {"Long Name Of A Log.log", "Long Name Of A Log.log"},
        {"LONG NAME OF A LOG.LOG", "Long Name Of A Log.log"},
        {"Long Name Of A Log.log.", "Long Name Of A Log.log"},  // Windows drops a trailing dot
        {"Long Name Of A Log.log ", "Long Name Of A Log.log"},  // and a trailing blank
        {"missing.log", "missing.log"},
    };
#ifdef _WIN32
    wchar_t shortName[MAX_PATH] = {};
    const std::wstring longPath = common::platform::wideFromUtf8(dir.file("Long Name Of A Log.log"));
    if (::GetShortPathNameW(longPath.c_str(), shortName, MAX_PATH) > 0) {
        const std::string shortPath = common::platform::utf8FromWide(shortName);
        cases.push_back({shortPath.substr(shortPath.find_last_of('\\') + 1), "Long Name Of A Log.log"});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(common::platform::namesIgnoreCase ? c.listedOnWindows : c.typed,
                  common::platform::listedName(dir.file(c.typed)));
    }
}

#ifdef _WIN32
// "C:mol.inp" is mol.inp in the current directory of drive C: the new file
// must go there, not to the root "C:/".
TEST(FileOps, AFileBesideATargetOnADriveGoesToThatDrivesDirectory) {
    TempDir dir;
    const testing_support::InDirectory inDir(dir.path());
    const std::string drive = std::filesystem::current_path().root_name().string();
    ASSERT_EQ(2u, drive.size());
    std::string name;
    const common::platform::FileHandle file = common::tryCreateFileBeside(drive + "mol.inp", ".new-", name);
    ASSERT_NE(common::platform::noFile, file);
    common::platform::closeFile(file);
    EXPECT_EQ(drive + ".new-", name.substr(0, 7));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name.substr(2)));
}

// After "\\?\" Windows reads every '/' as a character of the name: the new
// file is joined to the directory with '\'.
TEST(FileOps, AFileBesideALongFormNameIsMadeInItsDirectory) {
    TempDir dir;
    const std::string target = "\\\\?\\" + std::filesystem::absolute(dir.path()).make_preferred().string() + "\\mol.log";
    std::string name;
    const common::platform::FileHandle file = common::tryCreateFileBeside(target, ".new-", name);
    ASSERT_NE(common::platform::noFile, file) << target;
    common::platform::closeFile(file);
    // Dropping the 7 characters of "mol.log" keeps the directory with its final backslash; ".new-"
    // adds 5, hence a comparison over size - 2 characters.
    EXPECT_EQ(target.substr(0, target.size() - 7) + ".new-", name.substr(0, target.size() - 2));
    EXPECT_EQ(1u, testing_support::namesIn(dir).size());
}

// A read-only file refuses its erase on Windows, where POSIX asks only its
// directory: the program's own files and what an archive holds are erased
// and renamed over all the same, and a change that fails keeps the mark.
TEST(FileOps, ReadOnlyFilesAreErasedAndRenamedOverOnlyWhenAsked) {
    TempDir dir;
    // One file for each outcome: mol.in~ is erased, held.in~ resists its erase, and mol.inp is
    // renamed over.
    for (const char* name : {"mol.in~", "held.in~", "mol.inp"}) {
        writeBytes(dir.file(name), name);
        ASSERT_TRUE(common::platform::setReadOnlyMark(dir.file(name), true));
        ASSERT_TRUE(common::platform::hasReadOnlyMark(dir.file(name)));
    }
    // The plain erase must refuse and leave the file there, for the erase further down to remove.
    EXPECT_EQ(common::IoCode::AccessDenied, errorOf([&] { common::eraseFile(dir.file("mol.in~")); }).code());

    writeBytes(dir.file("new.inp"), "new deck");
    common::renameOverReadOnly(dir.file("new.inp"), dir.file("mol.inp"));
    EXPECT_EQ("new deck", readBytes(dir.file("mol.inp")));
    common::eraseFileEvenIfReadOnly(dir.file("mol.in~"));
    {
        // Open without shared deletion, as the C runtime opens a file.
        std::ifstream held(testing_support::pathOf(dir.file("held.in~")));
        ASSERT_TRUE(held.is_open());
        // The mark is already off when the erase fails on the open file, so this reaches the step
        // that puts it back. Only the fact that an IoError comes is checked, not its code.
        errorOf([&] { common::eraseFileEvenIfReadOnly(dir.file("held.in~")); });
    }
    EXPECT_TRUE(common::platform::hasReadOnlyMark(dir.file("held.in~")));
    EXPECT_EQ((std::vector<std::string>{"held.in~", "mol.inp"}), testing_support::namesIn(dir));
    // With the stream closed the same call goes through; it would throw otherwise.
    common::eraseFileEvenIfReadOnly(dir.file("held.in~"));
}
#endif

TEST(FileOps, ARenameThatMayNotReplaceLeavesATakenNameAlone) {
    TempDir dir;
    writeBytes(dir.file("mine"), "defaults\r\n");
    writeBytes(dir.file("theirs"), "made meanwhile\r\n");
    EXPECT_FALSE(common::renameUnlessTaken(dir.file("mine"), dir.file("theirs")));
    EXPECT_EQ("made meanwhile\r\n", readBytes(dir.file("theirs")));
    EXPECT_EQ("defaults\r\n", readBytes(dir.file("mine")));
    EXPECT_TRUE(common::renameUnlessTaken(dir.file("mine"), dir.file("free")));
    EXPECT_EQ("defaults\r\n", readBytes(dir.file("free")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mine"));
    // "mine" moved away in the rename before, so this failure is no taken name and has to throw
    // instead of answering false.
    const common::IoError missing = errorOf([&] { common::renameUnlessTaken(dir.file("mine"), dir.file("other")); });
    EXPECT_EQ(common::IoOperation::Renaming, missing.operation());
}

}  // namespace

#if defined(__linux__)
namespace {

/// The files this process has open that have lost their last name.
std::size_t openFilesWithoutName() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor may be closed between the listing and this look. The overload with an error
        // code then gives an empty path, which is not counted, where the other would throw.
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path(), ignored).string().ends_with(" (deleted)")) ++count;
    }
    return count;
}

TEST(FileOps, AReplacedFileIsKeptUntilLetGoAndThenClosed) {
    TempDir dir;
    writeBytes(dir.file("mol.log"), "the whole log");
    writeBytes(dir.file("trimmed"), "trimmed");
    // The process may have such files open already, so the counts below are compared with this one
    // and not with zero.
    const std::size_t before = openFilesWithoutName();
    {
        common::ReplacedFileKeeper keeper;
        // Has to come before the rename: afterwards the name leads to the new file, and the old
        // one could no longer be opened by it.
        keeper.hold(dir.file("mol.log"));
        common::renameFile(dir.file("trimmed"), dir.file("mol.log"));
        EXPECT_EQ(before + 1, openFilesWithoutName());  // the replaced log, still open
        keeper.releaseInBackground();
    }
    // Counted only after the block, because the keeper's destructor waits for the thread that
    // closes the file. Right after releaseInBackground() the count could still be either number.
    EXPECT_EQ(before, openFilesWithoutName());
    EXPECT_EQ("trimmed", readBytes(dir.file("mol.log")));
}

}  // namespace
#endif
