/*
 * Checks which names count as new files and which of those the clearing away may erase. The name
 * check runs through a table of names; the other two tests fill a temporary directory, call
 * eraseLeftoverNewFiles and compare the names left behind. That call takes no path, so both tests
 * enter the directory first.
 */
#include "converter/new_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace converter {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeBytes;

TEST(NewFiles, TheirNamesAreTheDotMelvarPrefixAndSixLettersOrDigits) {
    struct Case {
        std::string_view name;
        bool isNewFile;
    };
    // The near misses include three or seven characters where six are due, an underscore within
    // the right length, capitals in the prefix and a path in front of an otherwise good name.
    const Case cases[] = {
        {".melvar-a1B2c3", true},   {".melvar-ZZZZZZ", true},   {".melvar-abc", false},
        {".melvar-abcdefg", false}, {".melvar-ab_cde", false},  {".melvar-notes.txt", false},
        {"melvar-abcdef", false},   {"./.melvar-abcdef", false}, {".MELVAR-abcdef", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.isNewFile, isNewFileName(c.name));
    }
}

TEST(NewFiles, OnlyThoseThatNoRunHoldsAreClearedAway) {
    TempDir dir;
    testing_support::InDirectory inside(dir.path());
    // What runs that died left, and what is no new file of melvar's.
    for (const char* name : {".melvar-a1B2c3", ".melvar-ZZZZZZ", ".melvar-notes.txt", ".melvar-abc", "melvar-abcdef"}) {
        writeBytes(dir.file(name), "half a deck\r\n");
    }
    // "dir123" is six letters and digits, so the name alone would let it go: being a directory is
    // what must keep it.
    fs::create_directory(dir.path() / ".melvar-dir123");
    // A new file this run holds, through a handle of its own: another
    // handle's lock is another holder's, in one process as in two.
    std::string held;
    const common::platform::FileHandle file = createHeldFileBeside("mol.inp", held);
    ASSERT_NE(common::platform::noFile, file);
    const std::string heldName = fs::path(held).filename().string();
    EXPECT_TRUE(isNewFileName(heldName)) << held;

    eraseLeftoverNewFiles();
    std::vector<std::string> want{".melvar-abc", ".melvar-dir123", ".melvar-notes.txt", heldName, "melvar-abcdef"};
    // The held file's last six characters are not known beforehand, so sorting finds its place in
    // the list.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, testing_support::namesIn(dir));

    // Let go, it is a dead run's as well.
    common::platform::closeFile(file);
    forgetNewFile(held);
    eraseLeftoverNewFiles();
    want.erase(std::find(want.begin(), want.end(), heldName));
    EXPECT_EQ(want, testing_support::namesIn(dir));
}

#ifndef _WIN32
TEST(NewFiles, ALinkOfSuchANameIsLeftAloneAndSoIsWhatItLeadsTo) {
    TempDir dir;
    testing_support::InDirectory inside(dir.path());
    writeBytes(dir.file("target.inp"), "a deck\r\n");
    // "link12" and "dangle" both fit the name pattern, so only their being links can spare them;
    // the second leads to a file that does not exist.
    fs::create_symlink("target.inp", dir.path() / ".melvar-link12");
    fs::create_symlink("nowhere", dir.path() / ".melvar-dangle");
    eraseLeftoverNewFiles();
    EXPECT_EQ((std::vector<std::string>{".melvar-dangle", ".melvar-link12", "target.inp"}), testing_support::namesIn(dir));
    EXPECT_EQ("a deck\r\n", testing_support::readBytes(dir.file("target.inp")));
}
#endif

}  // namespace
}  // namespace converter
