#include "common/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/system_console.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using testing_support::TempDir;

/// Standard output sent to `path` (created or emptied) while it lives. On
/// Windows the C runtime's _dup2 makes the system's standard output handle
/// follow, as a shell's redirection would set both.
class StandardOutputTo {
public:
    explicit StandardOutputTo(const std::string& path) {
        std::fflush(stdout);
#ifdef _WIN32
        saved_ = ::_dup(1);
        const int file = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        ::_dup2(file, 1);
        ::_close(file);
#else
        saved_ = ::dup(STDOUT_FILENO);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
#endif
    }
    ~StandardOutputTo() {
#ifdef _WIN32
        ::_dup2(saved_, 1);
        ::_close(saved_);
#else
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
#endif
    }
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

private:
    int saved_;
};

#ifdef _WIN32
constexpr std::string_view nullDevice = "NUL";
constexpr std::string_view terminalLineEnd = "\r\n";
#else
constexpr std::string_view nullDevice = "/dev/null";
constexpr std::string_view terminalLineEnd = "\n";
#endif

// Console lines end as the platform's terminals end them; the bytes reach a
// redirected standard output unchanged, with nothing added.
TEST(Console, LinesReachStandardOutputWithThePlatformsLineEnd) {
    TempDir dir;
    {
        const StandardOutputTo output(dir.file("report.txt"));
        common::console().writeLine("mol.log was refined -  48 percent remaind");
        common::console().writeLine("");
        common::console().write("oK! \xc3\xa9");
        common::console().flush();
    }
    EXPECT_EQ("mol.log was refined -  48 percent remaind" + std::string(terminalLineEnd) +
                  std::string(terminalLineEnd) + "oK! \xc3\xa9",
              testing_support::readBytes(dir.file("report.txt")));
}

// A message's marks take the words in order, across its lines; a word is
// never read for marks itself, and a mark without a word stays as it is.
TEST(Console, MessagesTakeTheirWordsInOrder) {
    struct Case {
        const char* name;
        std::string_view lines;
        std::vector<std::string_view> words;
        std::string written;  ///< the lines, each ended by "|"
    };
    const Case cases[] = {
        {"no marks", "Reading Error", {"mol.hin"}, "Reading Error|"},
        {"one mark", "No molecule in {}", {"mol.hin"}, "No molecule in mol.hin|"},
        {"two marks", "{} would be replaced - rename it to {}.log", {"a.inp", "a"},
         "a.inp would be replaced - rename it to a.log|"},
        {"marks across lines", "line {}:\n\nsetting {}", {"3", "x"}, "line 3:||setting x|"},
        {"a word holding a mark", "Can't create <{}> {}", {"{}.log", "now"}, "Can't create <{}.log> now|"},
        {"an empty word", "Can't create <{}>", {""}, "Can't create <>|"},
        {"more marks than words", "{} and {}", {"one"}, "one and {}|"},
        {"no lines", "", {"word"}, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const StandardOutputTo output(dir.file("report.txt"));
            common::writeMessage(c.lines, c.words);
            common::console().flush();
        }
        std::string expected;
        for (const char byte : c.written) {
            if (byte == '|') {
                expected += terminalLineEnd;
            } else {
                expected += byte;
            }
        }
        EXPECT_EQ(expected, testing_support::readBytes(dir.file("report.txt")));
    }
}

// The diagnostic of a failure is one console line like the others.
TEST(Console, FailureDiagnosticIsOneLine) {
    TempDir dir;
    {
        const StandardOutputTo output(dir.file("report.txt"));
        const common::IoError failure(common::IoCode::DiskWriteError, common::IoOperation::Writing, "mol.inp",
                                      "No space left on device");
        common::reportFailure("trovik", failure);
    }
    EXPECT_EQ("trovik: I/O error 101 (disk write error) writing mol.inp: No space left on device" +
                  std::string(terminalLineEnd),
              testing_support::readBytes(dir.file("report.txt")));
}

// A failed allocation, wherever it happened, ends the program as a failure
// does: after what the console held, one diagnostic line and its status.
TEST(Console, AFailedAllocationEndsTheProgramWithItsDiagnostic) {
    TempDir dir;
    int status = 0;
    {
        const StandardOutputTo output(dir.file("report.txt"));
        status = common::runProgram("melvar", [] {
            common::console().writeLine("Converting mol.hin");
            throw std::bad_alloc();
        });
    }
    EXPECT_EQ(status, 8);
    EXPECT_EQ("Converting mol.hin" + std::string(terminalLineEnd) + "melvar: error 8 (insufficient memory)" +
                  std::string(terminalLineEnd),
              testing_support::readBytes(dir.file("report.txt")));
}

// A file or the null device is no terminal (on Windows, _isatty would call
// the null device one), so it gets no colour sequences.
TEST(Console, FilesAndTheNullDeviceAreNoTerminals) {
    TempDir dir;
    for (const std::string& path : {dir.file("report.txt"), std::string(nullDevice)}) {
        SCOPED_TRACE(path);
        const StandardOutputTo output(path);
        EXPECT_FALSE(common::platform::standardOutputIsTerminal());
    }
}

}  // namespace
