// The archiving stage's parts: the archiver's argument vector for each case,
// the percentages of the report, and the check that decides what may be
// erased because the archive really holds it.

#include "refiner/archive.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/system_file.h"
#include "refiner/archive_contents.h"
#include "refiner/file_set.h"
#include "refiner/system_library.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::namesIn;
using testing_support::TempDir;
using testing_support::writeBytes;

TEST(ArchiveArguments, NameBaseLogThenTheRowOfTheCaseByBareNamesWithDashesMadeHarmless) {
    struct Case {
        const char* what;
        const char* logName;
        bool hadDat, hadInp, hadHin;
        std::vector<std::string> want;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing beside the log", "mol.log", false, false, false, {"mol", "mol.log", "mol.inp"}},
        {"a companion .hin", "mol.log", false, false, true, {"mol", "mol.log", "mol.hin", "mol.inp"}},
        {"an old .inp: the deck is named twice", "mol.log", false, true, true,
         {"mol", "mol.log", "mol.in~", "mol.inp", "mol.inp"}},
        {"an old .dat: .inp is named though it does not exist", "mol.log", true, false, false,
         {"mol", "mol.log", "mol.da~", "mol.dat", "mol.inp"}},
        {"the .dat row wins over .inp and .hin", "mol.log", true, true, true,
         {"mol", "mol.log", "mol.da~", "mol.dat", "mol.inp"}},
        {"the archiver works in the log's directory: bare names", "../calc/mol.log", false, true, false,
         {"mol", "mol.log", "mol.in~", "mol.inp", "mol.inp"}},
        {"a '.' in the directory part does not count", "run.1/mol.log", false, false, false,
         {"mol", "mol.log", "mol.inp"}},
        {"the base name ends at the own name's first '.'", "/data/mol.opt.log", false, false, false,
         {"mol", "mol.opt.log", "mol.inp"}},
        {"a leading dash on every name", "-mol.log", false, true, false,
         {"./-mol", "./-mol.log", "./-mol.in~", "./-mol.inp", "./-mol.inp"}},
        {"shell characters pass unchanged", "a b;$(rm x)'\"`.log", false, false, false,
         {"a b;$(rm x)'\"`", "a b;$(rm x)'\"`.log", "a b;$(rm x)'\"`.inp"}},
        {"a dash inside a name is no option", "d-1/mol-1.log", false, false, false,
         {"mol-1", "mol-1.log", "mol-1.inp"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refiner::RefinerRun run;
        run.files.logName = c.logName;
        const refiner::LogNameParts parts = refiner::splitLogName(c.logName);
        run.files.directoryPart = parts.directoryPart;
        run.files.logFileName = parts.logFileName;
        run.files.stem = parts.stem;
        run.files.baseName = parts.directoryPart + parts.stem;
        run.files.hadDat = c.hadDat;
        run.files.hadInp = c.hadInp;
        run.files.hadHin = c.hadHin;
        EXPECT_EQ(c.want, refiner::archiveArguments(run));
    }
}

/// Sets the environment variable `name` to `value`, or removes it (nullptr).
/// (Windows' C runtime removes a variable that is set to "".)
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    // nullptr and "" end in the same state here, so on Windows the "empty counts as unset" row
    // below repeats the unset one. Only the other branch can tell the two apart.
    _putenv_s(name, value == nullptr ? "" : value);
#else
    // The last argument of setenv makes it replace a value that is already there; with 0 the
    // second and later rows would keep the first row's PATH.
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
#endif
}

// The test changes the environment of its own process, which later tests share. The checks in the
// loop are therefore EXPECTs: a failing row does not return early and skip the restoring lines at
// the end.
TEST(ArchiveArguments, ArchiverIsTheNamedOneElseZipOnPathElseTrovikItself) {
#ifdef _WIN32
    const char* const zip = "zip.exe";
#else
    const char* const zip = "zip";
#endif
    TempDir withZip, withoutZip;
    // The content does not matter, since chooseArchiver only selects an archiver and the test
    // starts nothing. The permission set next makes the file one that could be started where
    // execute bits exist.
    writeBytes(withZip.file(zip), "#!/bin/sh\n");
    std::filesystem::permissions(withZip.path() / zip, std::filesystem::perms::owner_all);
    // Kept in a variable of its own because a row below stores its c_str(), which would dangle if
    // the string were a temporary.
    const std::string namedZip = withZip.file(zip);
    using Kind = refiner::ArchiverKind;
    struct Case {
        const char* what;
        const char* value;  // nullptr: unset
        // A reference, so that the row uses the directory made above instead of a copy; both
        // directories outlive the table.
        const TempDir& path;
        Kind kind;
        const char* program;  // the last component of what is started, "" for nothing
    };
    const Case cases[] = {
        {"unset: zip on PATH", nullptr, withZip, Kind::Found, zip},
        {"empty counts as unset", "", withZip, Kind::Found, zip},
        {"no zip on PATH: trovik itself", nullptr, withoutZip, Kind::BuiltIn, ""},
        {"a named archiver is taken even with zip on PATH", namedZip.c_str(), withZip, Kind::Named, zip},
        {"a named archiver that is not on PATH starts nothing", "no-such-archiver-of-trovik-tests", withZip,
         Kind::Named, ""},
    };
    const char* const path = std::getenv("PATH");
    // The text is copied before the loop because changing PATH may invalidate what getenv
    // returned. From then on the pointer only tells whether PATH was set at all.
    const std::string savedPath = path == nullptr ? "" : path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setVariable("TROVIK_ARCHIVER", c.value);
        // PATH becomes this one directory, so a zip installed on the machine cannot turn the "no
        // zip" row into Found.
        setVariable("PATH", c.path.path().string().c_str());
        const refiner::ArchiverChoice choice = refiner::chooseArchiver();
        EXPECT_EQ(c.kind, choice.kind);
        // Only the last component is compared, as the temporary directory's name differs from run
        // to run. An empty program stays empty, which is how a named archiver that was not found
        // is told from one that was.
        EXPECT_EQ(c.program, refiner::lastPathComponent(choice.program));
    }
    // PATH gets its earlier text back, or is removed again if it was not set. TROVIK_ARCHIVER is
    // left unset whatever it held before.
    setVariable("TROVIK_ARCHIVER", nullptr);
    setVariable("PATH", path == nullptr ? nullptr : savedPath.c_str());
}

// The expected values follow from whole-number rounding, (200 * size + original) / (2 * original).
// For 5 of 200 that is 1200 / 400 = 3, for 2 of 500 it is 900 / 1000 = 0. Four characters are a
// minimum width, not a limit.
TEST(RemainingPercent, RoundsHalvesUpInFourCharactersAndCountsPast32Bits) {
    struct Case {
        std::uint64_t size, original;
        const char* want;
    };
    const Case cases[] = {
        {15, 200, "   8"},  // 7.5
        {2, 500, "   0"},   // 0.4
        {5, 200, "   3"},   // 2.5: halves go up
        {4321, 4321, " 100"},
        {250, 100, " 250"},                      // an archive bigger than a tiny log
        {1000, 10, "10000"},                     // five digits take five characters
        {3'000'000'000, 6'000'000'000, "  50"},  // both over 2 GiB
        {6'000'000'000, 8'000'000'000, "  75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.want, refiner::remainingPercent(c.size, c.original));
    }
}

/// Writes a ZIP archive of `entries` (name, content) to `path`, compressed.
void makeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The assertions here return from this helper only; the calling test goes on and then fails on
    // its own checks. ZIP_TRUNCATE makes the archive start empty even when `path` already exists.
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, archive);
    for (const auto& [name, content] : entries) {
        // With 0 as the last argument libzip neither copies nor frees the buffer. It reads the
        // bytes only in zip_close, so `entries` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_NE(nullptr, source);
        // On success the archive takes over the source, so it is not freed here. A full name given
        // twice would fail, as replacing was not asked for; the same last component under two
        // directories is fine.
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW), 0);
    }
    // The data is compressed and written only at this point. For an empty `entries` libzip leaves
    // no file at all.
    ASSERT_EQ(0, zip_close(archive));
}

TEST(ArchiveContents, HoldsAFileOnlyWithItsNameSizeAndCrc) {
    const std::string content = "trimmed log\r\nlast step\r\n";
    const std::string sameSizeOtherBytes = "trimmed log\r\nLAST STEP\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* fileName;
        bool held;
    };
    const Case cases[] = {
        {"the file itself", {{"mol.log", content}}, "mol.log", true},
        {"stored under a directory", {{"run.1/mol.log", content}}, "mol.log", true},
        {"the file lies in a directory", {{"mol.log", content}}, "sub/mol.log", true},
        {"an older content of the same size", {{"mol.log", sameSizeOtherBytes}}, "mol.log", false},
        {"an older content of another size", {{"mol.log", content + "x"}}, "mol.log", false},
        {"the same content under another name", {{"mol.inp", content}}, "mol.log", false},
        {"the name as a directory", {{"mol.log/", ""}, {"mol.log/x", content}}, "mol.log", false},
        {"a later entry of the same name matches",
         {{"a/mol.log", sameSizeOtherBytes}, {"b/mol.log", content}},
         "mol.log",
         true},
        // Unpacked on Windows, MOL.LOG would be mol.log: the same file there.
        {"a name in other capitals", {{"MOL.LOG", content}}, "mol.log", common::platform::namesIgnoreCase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.path() / "sub");
        writeBytes(dir.file(c.fileName), content);
        makeArchive(dir.file("mol.zip"), c.entries);
        EXPECT_EQ(c.held,
                  refiner::archiveHolds(refiner::listArchive(dir.file("mol.zip"), {"mol.log"}), dir.file(c.fileName)));
    }
}

TEST(ArchiveContents, NothingIsHeldByWhatIsNoReadableArchive) {
    TempDir dir;
    writeBytes(dir.file("mol.log"), "log");
    // It starts with the signature of a ZIP entry but has no central directory, so a check of the
    // first bytes alone would take it for an archive.
    writeBytes(dir.file("garbage.zip"), "PK\x03\x04 this is not an archive\r\n");
    makeArchive(dir.file("empty.zip"), {});
    for (const char* zipName : {"garbage.zip", "missing.zip", "empty.zip"}) {
        SCOPED_TRACE(zipName);
        // Failure to read shows as an empty list, not as an exception, and an empty list makes
        // archiveHolds answer false: the file on disk is then kept.
        EXPECT_TRUE(refiner::listArchive(dir.file(zipName), {"mol.log"}).empty());
        EXPECT_FALSE(refiner::archiveHolds(refiner::listArchive(dir.file(zipName), {"mol.log"}), dir.file("mol.log")));
    }
    // A file that is gone cannot be checked, whatever the archive says.
    makeArchive(dir.file("mol.zip"), {{"gone.log", ""}});
    // The entry is empty on purpose: if an unreadable file were treated as one of size 0 and
    // CRC-32 0, it would match here.
    EXPECT_FALSE(refiner::archiveHolds(refiner::listArchive(dir.file("mol.zip"), {"gone.log"}), dir.file("gone.log")));
}

TEST(ArchiveContents, AnEntryWhoseDataIsDamagedHoldsNothing) {
    // The central directory still gives the right size and CRC-32; only
    // reading the data back shows that the archive cannot give the file back.
    const std::string content(4000, 'L');
    TempDir dir;
    writeBytes(dir.file("mol.log"), content);
    makeArchive(dir.file("mol.zip"), {{"mol.log", content}, {"mol.inp", "deck\r\n"}});
    writeBytes(dir.file("mol.inp"), "deck\r\n");
    std::string archive = testing_support::readBytes(dir.file("mol.zip"));
    // The first occurrence of the name is in the entry's local header, ahead of its data; the
    // central directory repeats the name near the end of the archive and stays untouched.
    const std::size_t data = archive.find("mol.log") + std::string("mol.log").size();
    // Inverting all bits changes each of the eight bytes for certain, and the length stays the
    // same, so the offsets of the second entry and of the central directory still hold.
    for (std::size_t i = data; i < data + 8; ++i) archive[i] = static_cast<char>(~archive[i]);
    writeBytes(dir.file("mol.zip"), archive);
    // One damaged entry must not spoil the whole listing, so both names are asked for in a single
    // call.
    const std::vector<refiner::ArchivedFile> entries =
        refiner::listArchive(dir.file("mol.zip"), {"mol.log", "mol.inp"});
    EXPECT_FALSE(refiner::archiveHolds(entries, dir.file("mol.log")));
    EXPECT_TRUE(refiner::archiveHolds(entries, dir.file("mol.inp"))) << "the undamaged entry still counts";
}

TEST(ArchiveContents, ListsOnlyTheEntriesOfTheNamesAskedFor) {
    // The earlier legs and the companion file are never read back: only
    // entries that may vouch for a file to be erased are.
    TempDir dir;
    makeArchive(dir.file("mol.zip"), {{"mol.log.~1~", "leg 1"},
                                      {"mol.log", "leg 2"},
                                      {"mol.hin", "molecule"},
                                      {"run/mol.inp", "deck"},
                                      {"mol.inp.~1~", "deck 1"}});
    std::vector<std::string> listed;
    // "run/mol.inp" is listed as "mol.inp", its last component. "mol.log.~1~" is not, because a
    // component has to equal the name asked for, not merely begin with it.
    for (const refiner::ArchivedFile& entry : refiner::listArchive(dir.file("mol.zip"), {"mol.log", "mol.inp"})) {
        listed.push_back(entry.name);
    }
    EXPECT_EQ((std::vector<std::string>{"mol.log", "mol.inp"}), listed);
}

/// Every entry of `path`: name and content.
std::vector<std::pair<std::string, std::string>> entriesOf(const std::string& path) {
    // A list and not a map, so that the archive's own order can be compared too.
    std::vector<std::pair<std::string, std::string>> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // An archive that cannot be opened gives an empty list, which fails the comparison in tests
    // that expect entries.
    if (archive == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t info;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &info);
        // info.size is the uncompressed size. If the entry cannot be opened, the content stays a
        // run of zero bytes and does not equal the expected text.
        std::string content(info.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file != nullptr) {
            zip_fread(file, content.data(), info.size);
            zip_fclose(file);
        }
        // info.name points into memory of the open archive, so the name is copied into the list
        // before zip_discard releases it. zip_discard closes without writing anything.
        entries.emplace_back(info.name, content);
    }
    zip_discard(archive);
    return entries;
}

TEST(ArchiveHistory, EntriesAboutToBeReplacedGetTheFirstFreeNumberedBackupName) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<std::string> adding;
        bool changed;
        std::vector<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {"a first restart: .~1~",
         {{"mol.log", "leg 1"}, {"mol.inp", "deck 1"}, {"mol.hin", "molecule"}},
         {"mol.log", "mol.inp"},
         true,
         {{"mol.log.~1~", "leg 1"}, {"mol.inp.~1~", "deck 1"}, {"mol.hin", "molecule"}}},
        {"the smallest number not in use",
         {{"mol.log", "leg 3"}, {"mol.log.~1~", "leg 1"}, {"mol.log.~3~", "leg 2"}},
         {"mol.log"},
         true,
         {{"mol.log.~2~", "leg 3"}, {"mol.log.~1~", "leg 1"}, {"mol.log.~3~", "leg 2"}}},
        {"names match whole; a path is another name",
         {{"mol.log.old", "a"}, {"run/mol.log", "c"}},
         {"mol.log"},
         false,
         {{"mol.log.old", "a"}, {"run/mol.log", "c"}}},
        // Where names ignore case (Windows), MOL.LOG is the file mol.log,
        // and MOL.LOG.~1~ takes that backup name.
        {"names in other capitals",
         {{"MOL.LOG", "leg 2"}, {"MOL.LOG.~1~", "leg 1"}},
         {"mol.log"},
         common::platform::namesIgnoreCase,
         common::platform::namesIgnoreCase
             ? std::vector<std::pair<std::string, std::string>>{{"mol.log.~2~", "leg 2"}, {"MOL.LOG.~1~", "leg 1"}}
             : std::vector<std::pair<std::string, std::string>>{{"MOL.LOG", "leg 2"}, {"MOL.LOG.~1~", "leg 1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeArchive(dir.file("mol.zip"), c.entries);
        EXPECT_EQ(c.changed, refiner::keepEarlierEntries(dir.file("mol.zip"), c.adding, ".mol.zip.trovik-"));
        EXPECT_EQ(c.want, entriesOf(dir.file("mol.zip")));
        EXPECT_EQ(std::vector<std::string>{"mol.zip"}, namesIn(dir)) << "the copy it was changed on is left";
    }
}

TEST(ArchiveHistory, WhatIsNoArchiveIsLeftToTheArchiver) {
    TempDir dir;
    writeBytes(dir.file("garbage.zip"), "PK\x03\x04 this is not an archive\r\n");
    std::filesystem::create_directory(dir.path() / "directory.zip");
    for (const char* zipName : {"garbage.zip", "missing.zip", "directory.zip"}) {
        SCOPED_TRACE(zipName);
        // The answer is false and not an IoError: something that is no ZIP archive counts as
        // nothing to keep.
        EXPECT_FALSE(refiner::keepEarlierEntries(dir.file(zipName), {"mol.log"}, ".mol.zip.trovik-"));
    }
    EXPECT_EQ("PK\x03\x04 this is not an archive\r\n", testing_support::readBytes(dir.file("garbage.zip")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.zip")));
}

TEST(OwnArchive, AddsTheFilesThatAreThereDeflatedUnderBareNamesKeepingEarlierEntries) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> earlier;  ///< the archive before; none when empty
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::string>> want;  ///< in the archive's order
    };
    const Case cases[] = {
        {"a new archive: each name once, a name without a file passed over",
         {},
         {"mol.log", "mol.in~", "mol.inp", "mol.inp", "mol.dat"},
         {{"mol.log", "trimmed"}, {"mol.in~", "old deck"}, {"mol.inp", "new deck"}}},
        {"an earlier leg's entries get numbered backup names, others stay",
         {{"mol.log", "leg 1"}, {"mol.log.~1~", "leg 0"}, {"mol.hin", "molecule"}},
         {"mol.log", "mol.inp"},
         {{"mol.log.~2~", "leg 1"},
          {"mol.log.~1~", "leg 0"},
          {"mol.hin", "molecule"},
          {"mol.log", "trimmed"},
          {"mol.inp", "new deck"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir.file("mol.log"), "trimmed");
        writeBytes(dir.file("mol.in~"), "old deck");
        writeBytes(dir.file("mol.inp"), "new deck");
        std::filesystem::create_directory(dir.path() / "mol.dat");  // no file: passed over
        if (!c.earlier.empty()) makeArchive(dir.file("mol.zip"), c.earlier);
        // writeArchive takes the directory part as typed, so the trailing separator belongs to it.
        const std::string directory = dir.path().string() + "/";
        // False would mean that libzip could not be loaded and nothing was done, which leaves
        // nothing to check below.
        ASSERT_TRUE(refiner::writeArchive(dir.file("mol.zip"), directory, c.names, ".mol.zip.trovik-"));
        // Earlier entries keep their places, the renamed one included, and new ones follow in the
        // order of `names`. In the second row .~1~ is taken, so "leg 1" moves to .~2~ and frees
        // "mol.log" for the new file.
        EXPECT_EQ(c.want, entriesOf(dir.file("mol.zip")));
        // Deflated, as zip stores a log.
        int error = 0;
        zip_t* archive = zip_open(dir.file("mol.zip").c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(nullptr, archive);
        zip_stat_t info;
        ASSERT_EQ(0, zip_stat(archive, "mol.log", 0, &info));
        // Deflate gains nothing on the seven bytes of "trimmed", so this also shows that a small
        // file is not stored uncompressed instead.
        EXPECT_EQ(ZIP_CM_DEFLATE, info.comp_method);
        zip_discard(archive);
        EXPECT_EQ((std::vector<std::string>{"mol.dat", "mol.inp", "mol.in~", "mol.log", "mol.zip"}), namesIn(dir))
            << "the new archive took the archive's name; nothing else is left";
    }
}

TEST(OwnArchive, WhatIsNoArchiveIsLeftAsItIs) {
    TempDir dir;
    writeBytes(dir.file("mol.log"), "trimmed");
    writeBytes(dir.file("garbage.zip"), "PK\x03\x04 this is not an archive\r\n");
    std::filesystem::create_directory(dir.path() / "directory.zip");
    const std::string directory = dir.path().string() + "/";
    for (const char* zipName : {"garbage.zip", "directory.zip"}) {
        SCOPED_TRACE(zipName);
        // True only says that libzip was there, not that anything was archived. Whether a file may
        // be erased has to come from listArchive and archiveHolds.
        EXPECT_TRUE(refiner::writeArchive(dir.file(zipName), directory, {"mol.log"}, ".garbage.zip.trovik-"));
    }
    EXPECT_EQ("PK\x03\x04 this is not an archive\r\n", testing_support::readBytes(dir.file("garbage.zip")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "directory.zip"));
    // No new file with the given prefix may remain beside the two after the refusal.
    EXPECT_EQ((std::vector<std::string>{"directory.zip", "garbage.zip", "mol.log"}), namesIn(dir));
}

TEST(ArchiveContents, EmptyFileMatchesEmptyEntry) {
    TempDir dir;
    writeBytes(dir.file("mol.inp"), "");
    makeArchive(dir.file("mol.zip"), {{"mol.inp", ""}});
    // Size 0 and CRC-32 0 on both sides are a real match and must not be mistaken for missing
    // values; otherwise an empty deck would never count as archived.
    EXPECT_TRUE(refiner::archiveHolds(refiner::listArchive(dir.file("mol.zip"), {"mol.inp"}), dir.file("mol.inp")));
}

TEST(ArchiveContents, CrcRunsOverEveryBlockOfALargeFile) {
    TempDir dir;
    writeBytes(dir.file("check"), "123456789");
    std::uint32_t crc = 0;
    ASSERT_TRUE(refiner::crcOfFile(dir.file("check"), crc));
    EXPECT_EQ(0xCBF43926u, crc);  // the published check value of CRC-32

    // Larger than one read block, with a different byte in each block.
    std::string big(3 * 1024 * 1024 + 17, 'a');
    // The positions 0, 1 MiB, 2 MiB and 3 MiB get 'A' to 'D'. The 'D' lies in the last 17 bytes,
    // so leaving out the short final block, or reading one block twice, changes the result.
    for (std::size_t i = 0; i < big.size(); i += 1024 * 1024) big[i] = static_cast<char>('A' + i / (1024 * 1024));
    writeBytes(dir.file("big"), big);
    ASSERT_TRUE(refiner::crcOfFile(dir.file("big"), crc));
    // zlib takes the whole buffer in one call here, so a difference can only come from how
    // crcOfFile carries the value from block to block. The inner call gives the starting value.
    const auto whole =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size()));
    EXPECT_EQ(static_cast<std::uint32_t>(whole), crc);
    // Only the answer counts for a missing file; `crc` is not looked at after a false.
    EXPECT_FALSE(refiner::crcOfFile(dir.file("missing"), crc));
}

// libzip reports a system failure as an errno value, and on Windows one
// that has no errno as 10000 plus its Windows number: read as a Windows
// error, a file held by another program is access denied, not a read error.
TEST(ArchiveFailure, LibzipsSystemErrorsAreReadAsTheSystemsOwn) {
    const common::IoError missing =
        refiner::libzipSystemError(ENOENT, common::IoOperation::Reading, "mol.zip", "No such file");
    EXPECT_EQ(common::IoCode::FileNotFound, missing.code());
    EXPECT_EQ("trovik: I/O error 2 (file not found) reading mol.zip: No such file", missing.diagnostic("trovik"));
#ifdef _WIN32
    constexpr int sharingViolation = 32;  // ERROR_SHARING_VIOLATION
    const common::IoError held =
        refiner::libzipSystemError(10000 + sharingViolation, common::IoOperation::Reading, "mol.zip", "Unknown error");
    EXPECT_EQ(common::IoCode::AccessDenied, held.code());
    EXPECT_EQ(std::string::npos, held.diagnostic("trovik").find("Unknown error")) << held.diagnostic("trovik");
#endif
}

}  // namespace
