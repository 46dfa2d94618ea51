#include "refiner/run_files.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/file_ops.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::namesIn;
using testing_support::TempDir;

// What a run on mol.log erases before it writes: its own new files of a run
// that died, and nothing the user could have named so.
TEST(RunFiles, LeftoversAreTheNewFilesOfTheLogsOwnFilesOnly) {
    struct Case {
        std::string_view name;
        bool leftover;
    };
    const Case cases[] = {
        {".mol.log.trovik-Ab3dE9", true},
        {".mol.inp.trovik-000000", true},
        {".mol.dat.trovik-zzzzzz", true},
        {".mol.zip.trovik-Ab3dE9", true},
        {".mol.zip.trovik-Ab3dE9.x", true},                  // libzip's file beside the archive's new file
        {".mol.zip.trovik-Ab3dE9.0123456789abcdef", true},   // its longest
        {".mol.zip.trovik-Ab3dE9.0123456789abcdefg", false},
        {".mol.zip.trovik-Ab3dE9.", false},
        {".mol.zip.trovik-Ab3dE9.a-b", false},
        {".mol.log.trovik-Ab3dE9.x", false},  // only the archive has such a file
        {".mol.log.trovik-Ab3dE", false},
        {".mol.log.trovik-Ab3dE90", false},
        {".mol.log.trovik-Ab3d-9", false},
        {"mol.log.trovik-Ab3dE9", false},
        {".mol.log.melvar-Ab3dE9", false},
        {".mol.trovik-lock", false},  // taken over, never erased before the run ends
        {".mol.hin.trovik-Ab3dE9", false},
        {".mol.da~.trovik-Ab3dE9", false},
        {".other.log.trovik-Ab3dE9", false},
        {".mol.opt.log.trovik-Ab3dE9", false},  // another log of the same base name
        {"mol.log", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.leftover, refiner::isLeftoverOf(c.name, "mol.log", "mol")) << c.name;
    }
    EXPECT_TRUE(refiner::isLeftoverOf(".mol.opt.log.trovik-Ab3dE9", "mol.opt.log", "mol"));
    EXPECT_TRUE(refiner::isLeftoverOf(".mol.inp.trovik-Ab3dE9", "mol.opt.log", "mol"));
}

// The new files a run makes are exactly what the next run clears: made
// under the names a run makes them by, they are leftovers, erased from the
// log's directory with nothing else.
TEST(RunFiles, TheNewFilesARunMakesAreTheLeftoversTheNextRunErases) {
    TempDir dir;
    const std::vector<std::string> userFiles = {".mol.trovik-lock", "mol.inp", "mol.log", "mol.zip", "other.log"};
    for (const std::string& name : userFiles) testing_support::writeBytes(dir.file(name), name);
    for (const char* name : {"mol.log", "mol.inp", "mol.dat"}) {
        refiner::PendingFile file;
        common::TextWriter writer;
        ASSERT_TRUE(refiner::tryCreateBeside(dir.file(name), name, file, writer)) << name;
        writer.close();
        EXPECT_TRUE(refiner::isLeftoverOf(testing_support::nameOf(testing_support::pathOf(file.name).filename()), "mol.log", "mol")) << file.name;
        file.pending = false;  // left behind, as by a run that died
    }
    std::string archiveCopy;
    const common::platform::FileHandle copy =
        common::tryCreateFileBeside(dir.file("mol.zip"), refiner::newFilePrefix("mol.zip"), archiveCopy);
    ASSERT_NE(common::platform::noFile, copy);
    common::platform::closeFile(copy);
    testing_support::writeBytes(archiveCopy + ".k3J9aB", "libzip's");
    ASSERT_EQ(userFiles.size() + 5, namesIn(dir).size());

    refiner::eraseLeftovers(dir.file(""), "mol.log", "mol");
    EXPECT_EQ(userFiles, namesIn(dir));
    for (const std::string& name : userFiles) EXPECT_EQ(name, testing_support::readBytes(dir.file(name)));
}

}  // namespace
