#include "common/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using common::IoCode;
using common::IoOperation;

TEST(IoError, MapsSystemCausesOntoDosNumbers) {
    struct Case {
        int errnoValue;
        IoOperation operation;
        IoCode want;
    };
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
        SCOPED_TRACE(c.errnoValue);
        EXPECT_EQ(c.want, common::ioCodeFor(c.errnoValue, c.operation));
    }
}

TEST(IoError, DiagnosticNamesCodeOperationFileAndCause) {
    const auto error = common::IoError::fromErrno(EXDEV, IoOperation::Renaming, "tmpfile to /mnt/mol.log");
    EXPECT_EQ(17, static_cast<int>(error.code()));
    EXPECT_EQ("trovik: I/O error 17 (not same device) renaming tmpfile to /mnt/mol.log: Invalid cross-device link",
              error.diagnostic("trovik"));
    const common::IoError number(IoCode::InvalidNumericFormat, IoOperation::Reading, "mol.hin", "\"1,5\" is not a number");
    EXPECT_EQ("melvar: I/O error 106 (invalid numeric format) reading mol.hin: \"1,5\" is not a number",
              number.diagnostic("melvar"));
}

}  // namespace
