#include "common/file_cause.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/dos_text.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::writeBytes;

/// The cause given for a file that cannot be opened for reading.
std::string openCauseOf(const std::string& path) {
    common::TextReader reader;
    if (reader.tryOpen(path)) return "opened";
    return common::describeOpenFailure(common::platform::lastError());
}

TEST(FileCause, NamesWhyAFileCannotBeOpened) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "mol.log");
    writeBytes(dir.file("plain"), "x");
    EXPECT_EQ("no such file", openCauseOf(dir.file("absent.log")));
    EXPECT_EQ("no such file", openCauseOf(dir.file("plain/below.log")));  // a file on the way
    EXPECT_EQ("is a directory", openCauseOf(dir.file("mol.log")));
    EXPECT_EQ("opened", openCauseOf(dir.file("plain")));
}

TEST(FileCause, TellsAnEmptyFileAndAGzipFileFromText) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* cause;
    };
    const Case cases[] = {
        {"empty", "", "empty"},
        {"gzip", std::string("\x1f\x8b\x08\x00", 4) + "rest", "gzip-compressed (gunzip it first)"},
        {"text", "forcefield mm+\r\n", ""},
        {"one byte of the mark", "\x1f", ""},
        {"the mark's bytes the other way", "\x8b\x1f", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir.file("file"), c.bytes);
        EXPECT_EQ(c.cause, common::describeUnreadableContent(dir.file("file")));
    }
    EXPECT_EQ("", common::describeUnreadableContent(dir.file("absent")));
}

}  // namespace
