// Silencing the archiver must not cost the report: after the restore both
// outputs are the very files they were before, also when the user had sent
// standard output to a file of their own.

#include "refiner/stdout_redirect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::readBytes;
using testing_support::TempDir;

/// Points `fd` at `path` for the life of the object, then puts it back, so
/// that the test's own output is untouched whatever the code under test does.
class PointedAt {
public:
    PointedAt(int fd, const std::string& path) : fd_(fd), saved_(dup(fd)) {
        std::fflush(nullptr);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(file, 0);
        dup2(file, fd_);
        close(file);
    }
    ~PointedAt() {
        dup2(saved_, fd_);
        close(saved_);
    }

private:
    int fd_;
    int saved_;
};

void writeTo(int fd, const std::string& text) {
    ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
}

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(StdoutRedirect, SilencesBothOutputsThenGivesBackTheUsersOwn) {
    TempDir dir;
    const std::string report = dir.file("report.txt"), errors = dir.file("errors.txt"), device = dir.file("device");
    refiner::OutputRedirection redirection;
    {
        PointedAt out(STDOUT_FILENO, report);
        PointedAt err(STDERR_FILENO, errors);
        writeTo(STDOUT_FILENO, "before\n");
        ASSERT_TRUE(refiner::redirectStandardOutput(device, redirection));
        EXPECT_TRUE(redirection.outputRedirected);
        writeTo(STDOUT_FILENO, "child out\n");
        writeTo(STDERR_FILENO, "child err\n");
        refiner::restoreStandardOutput(redirection);
        EXPECT_FALSE(redirection.outputRedirected);
        writeTo(STDOUT_FILENO, "after\n");
        writeTo(STDERR_FILENO, "diagnostic\n");
    }
    EXPECT_EQ("before\nafter\n", readBytes(report));
    EXPECT_EQ("diagnostic\n", readBytes(errors));
    EXPECT_EQ("child out\nchild err\n", readBytes(device));
    EXPECT_FALSE(isOpen(redirection.savedOutput));
    EXPECT_FALSE(isOpen(redirection.savedError));
}

TEST(StdoutRedirect, ADeviceThatCannotBeOpenedLeavesTheOutputsAlone) {
    TempDir dir;
    const std::string report = dir.file("report.txt");
    refiner::OutputRedirection redirection;
    {
        PointedAt out(STDOUT_FILENO, report);
        EXPECT_FALSE(refiner::redirectStandardOutput(dir.file("no-such-directory/device"), redirection));
        EXPECT_FALSE(redirection.outputRedirected);
        refiner::restoreStandardOutput(redirection);  // nothing to give back
        writeTo(STDOUT_FILENO, "still here\n");
    }
    EXPECT_EQ("still here\n", readBytes(report));
}

}  // namespace
