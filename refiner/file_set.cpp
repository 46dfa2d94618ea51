#include "refiner/file_set.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/file_ops.h"
#include "common/io_error.h"
#include "refiner/stop_codes.h"

namespace refiner {

namespace {

/// Moves an existing deck `baseName + extension` to its backup name, replacing
/// a backup of an earlier run. Answers whether there was such a deck.
bool backUpDeck(const RefinerRun& run, const char* extension, const char* backupExtension) {
    const std::string deck = companionName(run, extension);
    if (!common::canOpenForReading(deck)) {
        // Only a deck that is not there counts as none: one that merely
        // failed to open would be emptied by the new deck of its name.
        if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == ELOOP) return false;
        throw common::IoError::fromErrno(errno, common::IoOperation::Opening, deck);
    }
    const std::string backup = companionName(run, backupExtension);
    common::tryEraseFile(backup);  // it need not exist
    common::renameFile(deck, backup);
    return true;
}

/// True when `a` and `b` name the same file (device and inode).
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

std::string baseNameOf(const std::string& argument) {
    const std::size_t dot = argument.find('.');
    return dot == std::string::npos ? argument : argument.substr(0, dot);
}

void prepareFileSet(RefinerRun& run, int argc, char* argv[]) {
    run.hadInp = run.hadDat = run.hadHin = false;
    if (argc < 2 || argv[1][0] == '\0') stopWithMessage(StopCode::Usage);
    run.logName = argv[1];
    run.baseName = baseNameOf(run.logName);
    run.deckName = companionName(run, ".inp");

    if (backUpDeck(run, ".dat", ".da~")) {
        run.hadDat = true;
        run.deckName = companionName(run, ".dat");
    }
    if (backUpDeck(run, ".inp", ".in~")) {
        run.hadInp = true;
        run.deckName = companionName(run, ".inp");
    }
    run.hadHin = common::canOpenForReading(companionName(run, ".hin"));

    // Opening for writing too, so that a write-protected log is refused
    // before anything is written.
    if (!common::tryMeasureFile(run.logName, run.originalLogSize)) stopWithMessage(StopCode::LogNotFound);
    if (!run.logFile.tryOpen(run.logName)) stopWithMessage(StopCode::LogNotFound);

    // Emptying "tmpfile" when it is the log itself would destroy the log; and
    // it is never written through a link, which would empty another file.
    if (sameFile(run.logName, run.tmpName) ||
        !run.tmpFile.tryCreate(run.tmpName, common::CreateMode::TruncateNoFollow)) {
        stopWithMessage(StopCode::TmpNotCreated);
    }
    if (!run.deckFile.tryCreate(run.deckName)) stopWithMessage(StopCode::DeckNotCreated);
}

}  // namespace refiner
