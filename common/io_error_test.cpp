/*
 * Checks how a system failure and the operation it struck become one DOS-style I/O code, and how
 * an error reads as a single diagnostic line. The errno table is compiled on every platform; its
 * counterpart for Windows's own error numbers is compiled only there and expects codes from the
 * same set. The diagnostic tests then pin the wording, from program name to cause.
 */
#include "common/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using common::IoCode;
using common::IoOperation;

TEST(IoError, MapsSystemCausesOntoDosNumbers) {
    struct Case {
        int errnoValue;
        IoOperation operation;
        IoCode want;
    };
    // The operation matters as well as the cause: EIO gives DiskReadError while reading but
    // DiskWriteError while writing or syncing. ENOSPC on closing counts as a write failure too.
    const Case cases[] = {
        {ENOENT, IoOperation::Opening, IoCode::FileNotFound},
        {ENOTDIR, IoOperation::Opening, IoCode::PathNotFound},
        {ELOOP, IoOperation::Opening, IoCode::PathNotFound},
        {EMFILE, IoOperation::Creating, IoCode::TooManyOpenFiles},
        {EACCES, IoOperation::Renaming, IoCode::AccessDenied},
        {EROFS, IoOperation::Writing, IoCode::AccessDenied},
        {EXDEV, IoOperation::Renaming, IoCode::NotSameDevice},
        {EBADF, IoOperation::Reading, IoCode::FileNotOpen},
        {ENOSPC, IoOperation::Closing, IoCode::DiskWriteError},
        {EIO, IoOperation::Reading, IoCode::DiskReadError},
        {EIO, IoOperation::Writing, IoCode::DiskWriteError},
        {EIO, IoOperation::Syncing, IoCode::DiskWriteError},
    };
    for (const Case& c : cases) {
        // A failure shows the errno value but not the operation, so the three EIO rows carry the
        // same trace.
        SCOPED_TRACE(c.errnoValue);
        EXPECT_EQ(c.want, common::ioCodeFor(c.errnoValue, c.operation));
    }
}

#ifdef _WIN32
TEST(IoError, MapsWindowsErrorsOntoTheSameDosNumbers) {
    struct Case {
        DWORD error;
        IoOperation operation;
        IoCode want;
    };
    // ERROR_CRC splits by operation as EIO does above: DiskReadError for Reading, DiskWriteError
    // for Syncing.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, IoOperation::Opening, IoCode::FileNotFound},
        {ERROR_PATH_NOT_FOUND, IoOperation::Opening, IoCode::PathNotFound},
        {ERROR_INVALID_NAME, IoOperation::Creating, IoCode::PathNotFound},
        {ERROR_TOO_MANY_OPEN_FILES, IoOperation::Creating, IoCode::TooManyOpenFiles},
        {ERROR_ACCESS_DENIED, IoOperation::Renaming, IoCode::AccessDenied},
        {ERROR_SHARING_VIOLATION, IoOperation::Erasing, IoCode::AccessDenied},
        {ERROR_WRITE_PROTECT, IoOperation::Writing, IoCode::AccessDenied},
        {ERROR_NOT_SAME_DEVICE, IoOperation::Renaming, IoCode::NotSameDevice},
        {ERROR_INVALID_HANDLE, IoOperation::Reading, IoCode::FileNotOpen},
        {ERROR_DISK_FULL, IoOperation::Closing, IoCode::DiskWriteError},
        {ERROR_HANDLE_DISK_FULL, IoOperation::Writing, IoCode::DiskWriteError},
        {ERROR_CRC, IoOperation::Reading, IoCode::DiskReadError},
        {ERROR_CRC, IoOperation::Syncing, IoCode::DiskWriteError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(c.want, common::ioCodeForSystemError(static_cast<int>(c.error), c.operation));
    }
}

TEST(IoError, WindowsDiagnosticEndsWithTheSystemsWordingAsOneLine) {
    const auto error =
        common::IoError::fromSystemError(ERROR_NOT_SAME_DEVICE, IoOperation::Renaming, "tmpfile to D:\\mol.log");
    // Only this fixed head is compared exactly, because the text after it comes from Windows and
    // varies with the system's language.
    const std::string head = "trovik: I/O error 17 (not same device) renaming tmpfile to D:\\mol.log: ";
    const std::string line = error.diagnostic("trovik");
    // Strictly greater, so that at least one character of the system's wording follows the head.
    ASSERT_GT(line.size(), head.size());
    EXPECT_EQ(head, line.substr(0, head.size()));
    // Windows message texts usually end in a full stop and CR LF; neither may reach the
    // diagnostic.
    EXPECT_EQ(std::string::npos, line.find_first_of("\r\n"));
    EXPECT_NE('.', line.back());
}
#endif

TEST(IoError, DiagnosticNamesCodeOperationFileAndCause) {
#ifndef _WIN32  // the C library's wording
    const auto error = common::IoError::fromErrno(EXDEV, IoOperation::Renaming, "tmpfile to /mnt/mol.log");
    EXPECT_EQ(17, static_cast<int>(error.code()));
    EXPECT_EQ("trovik: I/O error 17 (not same device) renaming tmpfile to /mnt/mol.log: Invalid cross-device link",
              error.diagnostic("trovik"));
#endif
    // The cause is passed as text here, with no system error number, so this part runs on every
    // platform.
    const common::IoError number(IoCode::InvalidNumericFormat, IoOperation::Reading, "mol.hin", "\"1,5\" is not a number");
    EXPECT_EQ("melvar: I/O error 106 (invalid numeric format) reading mol.hin: \"1,5\" is not a number",
              number.diagnostic("melvar"));
}

}  // namespace
