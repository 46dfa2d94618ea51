// The check when libzip cannot be loaded: this test program is built with
// the archive check looking for a library that does not exist, so no archive
// can vouch for a file and trovik keeps every one, and trovik's own archive
// writer writes nothing.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>

#include "refiner/archive_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::writeBytes;

TEST(ArchiveWithoutLibzip, AValidArchiveHoldsNothing) {
    TempDir dir;
    const std::string content = "trimmed log\r\nlast step\r\n";
    writeBytes(dir.file("mol.log"), content);
    // Written with libzip linked into this test, read by the check without it.
    int error = 0;
    zip_t* archive = zip_open(dir.file("mol.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(nullptr, archive);
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_NE(nullptr, source);
    ASSERT_GE(zip_file_add(archive, "mol.log", source, ZIP_FL_ENC_RAW), 0);
    ASSERT_EQ(0, zip_close(archive));

    EXPECT_TRUE(refiner::listArchive(dir.file("mol.zip"), {"mol.log"}).empty());
    EXPECT_FALSE(refiner::archiveHolds(refiner::listArchive(dir.file("mol.zip"), {"mol.log"}), dir.file("mol.log")));
}

TEST(ArchiveWithoutLibzip, TheOwnArchiveIsNotWrittenAndSaysSo) {
    TempDir dir;
    writeBytes(dir.file("mol.log"), "trimmed log\r\n");
    EXPECT_FALSE(refiner::writeArchive(dir.file("mol.zip"), dir.path().string() + "/", {"mol.log"}, ".mol.zip.trovik-"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(1u, files) << "nothing but the log";
}

}  // namespace
