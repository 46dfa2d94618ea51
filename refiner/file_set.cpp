#include "refiner/file_set.h"

#include <chrono>
#include <thread>

#include "common/file_cause.h"
#include "common/file_ops.h"
#include "common/io_error.h"
#include "refiner/run_files.h"
#include "refiner/stop_codes.h"
#include "refiner/system_library.h"
#include "refiner/system_run_files.h"

namespace refiner {

namespace {

/// Answers whether an old deck `baseName + extension` is there. Only a deck
/// that is not there counts as none: one that merely failed to open would be
/// replaced by the new deck of its name.
bool oldDeckExists(const RefinerRun& run, const char* extension) {
    const std::string deck = companionName(run, extension);
    if (common::canOpenForReading(deck)) return true;
    using common::platform::FileFault;
    const common::platform::SystemError error = common::platform::lastError();
    switch (common::platform::classifyError(error)) {
    case FileFault::NoSuchFile:
    case FileFault::NotADirectory:
    case FileFault::IsADirectory:
    case FileFault::LinkRefused: return false;
    default: throw common::IoError::fromSystemError(error, common::IoOperation::Opening, deck);
    }
}

/// Ends the run with "Gamess file not found" for a log that `error` kept
/// from being opened for reading and writing (trovik puts the trimmed log
/// in its place), saying why: not there, a directory, unreadable, read-only.
[[noreturn]] void stopLogNotFound(const RefinerRun& run, common::platform::SystemError error) {
    const std::string cause = common::canOpenForReading(run.files.logName)
                                  ? common::describeWriteFailure(run.files.logName, error)
                                  : common::describeOpenFailure(common::platform::lastError());
    stopWithCause(StopCode::LogNotFound, run.files.logName, cause);
}

/// Takes the lock of the base name, or ends the run: another trovik at work
/// on it, no log, or a directory in which no lock file can be made.
void lockBaseName(RefinerRun& run) {
    const std::string lockName = lockFileName(run.files.directoryPart, run.files.stem);
    common::platform::FileHandle lock = common::platform::noFile;
    switch (lockExclusively(lockName, lock)) {
    case LockOutcome::Locked:
        run.lock.fileName = lockName;
        run.lock.file = lock;
        return;
    case LockOutcome::HeldElsewhere: stopWithMessage(StopCode::BeingRefined, run.files.logName);
    case LockOutcome::Failed: {
        // A log that is not there (or write-protected: it is opened for
        // writing too) is what the user wants to hear of first.
        std::uint64_t size = 0;
        const common::platform::SystemError lockError = common::platform::lastError();
        const common::platform::FileFault fault = common::platform::classifyError(lockError);
        if (fault == common::platform::FileFault::NoSuchFile || fault == common::platform::FileFault::NotADirectory) {
            stopLogNotFound(run, lockError);
        }
        if (!common::tryMeasureFile(run.files.logName, size)) stopLogNotFound(run, common::platform::lastError());
        stopWithCause(StopCode::TmpNotCreated, lockName, common::describeWriteFailure(lockName, lockError), lockName);
    }
    }
}

/// True when another program holds the log open, and goes on holding it: a
/// job writes its log for hours, while a program that has it open for a
/// moment (a virus scanner, a process being started that inherited the
/// handle until it runs its program) is gone again within a few
/// milliseconds. Only a refused log is asked again.
bool stillBeingWritten(const std::string& log) {
    constexpr int tries = 5;
    constexpr auto pause = std::chrono::milliseconds(20);
    for (int attempt = 1;; ++attempt) {
        if (!heldOpenElsewhere(log)) return false;
        if (attempt == tries) return true;
        std::this_thread::sleep_for(pause);
    }
}

/// True when `path` is a punch file that GAMESS-US wrote beside its log
/// (named like an AMPAC deck): it holds orbitals or the geometries of the
/// search, which a deck never does.
///  $VEC
/// DATA FROM NSERCH=   3
bool isPunchFile(const std::string& path) {
    common::TextReader file;
    if (!file.tryOpen(path)) return false;
    while (!file.atEnd()) {
        const std::string_view line = file.readUpTo(common::TextReader::maxLineRead);
        if (line.starts_with(" $VEC") || line.find("DATA FROM NSERCH") != std::string_view::npos) return true;
        file.skipLine();
    }
    return false;
}

/// Ends the run before anything changes when the archive that is there
/// could not be replaced at its end: Windows' read-only mark, or another
/// program that holds it past a moment's wait (the log would be trimmed for
/// an archive that cannot take it). Where an open file keeps out programs
/// that would take it for themselves, it is then held open until the
/// archive is written.
void checkArchiveCanBeReplaced(RefinerRun& run) {
    const std::string zipName = companionName(run, ".zip");
    if (common::platform::hasReadOnlyMark(zipName)) stopWithMessage(StopCode::ArchiveReadOnly, zipName);
    bool taken = false;
    if (!common::canBeReplaced(zipName, taken)) {
        if (common::platform::isHeldForAMoment(common::platform::lastError(), zipName)) {
            stopWithMessage(StopCode::ArchiveInUse, zipName);
        }
        return;
    }
    if (taken && common::platform::openFilesKeepOutExclusiveOpens) {
        run.heldArchive.file = common::platform::openForReading(zipName);
    }
}

}  // namespace

LogNameParts splitLogName(const std::string& argument) {
    LogNameParts parts;
    // '/' ends a directory part; on Windows '\' does too, and so does a
    // drive's ':' ("C:mol.log").
    const std::size_t slash = argument.find_last_of(common::platform::directorySeparators);
    parts.directoryPart = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
    parts.logFileName = argument.substr(parts.directoryPart.size());
    parts.stem = parts.logFileName.substr(0, parts.logFileName.find('.'));
    return parts;
}

void prepareFileSet(RefinerRun& run, const std::string& argument) {
    run.files.hadInp = run.files.hadDat = run.files.hadHin = run.files.hadPunch = false;
    if (argument.empty()) stopWithMessage(StopCode::Usage);
    run.files.logName = argument;
    LogNameParts parts = splitLogName(argument);
    run.files.directoryPart = std::move(parts.directoryPart);
    run.files.logFileName = std::move(parts.logFileName);
    run.files.stem = std::move(parts.stem);
    run.files.baseName = run.files.directoryPart + run.files.stem;
    // The deck is written under the base name with .inp or .dat: a log of
    // that name would be backed up and replaced by its own deck.
    if (run.files.logFileName == run.files.stem + ".inp" || run.files.logFileName == run.files.stem + ".dat") {
        stopWithMessage(StopCode::LogIsItsDeck, run.files.logName, run.files.baseName);
    }

    // A Windows device name ("aux.log", "nul") would be read until the
    // device ends, if ever: refused before the lock file is made.
    if (common::isDeviceName(run.files.logName)) stopWithMessage(StopCode::LogIsADevice, run.files.logName);

    // The log is looked at only under the lock: a run that held it before may
    // have replaced or archived it. A lock file that such a run left when it
    // was killed is taken over, and removed at the end.
    lockBaseName(run);
    // A job that still writes its log would go on writing into a file that
    // trovik replaces and erases: every line after it would be lost. Asked
    // first: on Windows such a job keeps trovik's own opens of the log out.
    if (stillBeingWritten(run.files.logName)) stopWithMessage(StopCode::StillBeingWritten, run.files.logName);
    // Windows' read-only mark refuses the trimmed log its place: the user
    // set it to keep the log as it is.
    if (common::platform::hasReadOnlyMark(run.files.logName)) stopWithMessage(StopCode::LogReadOnly, run.files.logName);
    // Opened for writing too, so that a write-protected log is refused.
    if (!common::tryMeasureFile(run.files.logName, run.files.originalLogSize)) {
        stopLogNotFound(run, common::platform::lastError());
    }
    if (!run.files.logFile.tryOpen(run.files.logName)) stopLogNotFound(run, common::platform::lastError());

    run.files.hadDat = oldDeckExists(run, ".dat");
    if (run.files.hadDat && isPunchFile(companionName(run, ".dat"))) {
        run.files.hadDat = false;
        run.files.hadPunch = true;
    }
    run.files.hadInp = oldDeckExists(run, ".inp");
    run.files.hadHin = common::canOpenForReading(companionName(run, ".hin"));
    run.files.deckName = companionName(run, run.files.hadDat && !run.files.hadInp ? ".dat" : ".inp");
    // Whatever else holds the deck's name (a directory, a link that leads
    // nowhere) is no old deck, and the new deck must not take its place.
    if (!run.files.hadDat && !run.files.hadInp && nameIsTaken(run.files.deckName)) {
        const bool directory = !common::canOpenForReading(run.files.deckName) &&
                               common::platform::classifyError(common::platform::lastError()) ==
                                   common::platform::FileFault::IsADirectory;
        stopWithCause(StopCode::DeckNotCreated, run.files.deckName,
                      directory ? "is a directory" : "the name is taken by something that is no deck");
    }
    // Without libzip nothing could be archived or checked: the log is not
    // trimmed for an archive that cannot be.
    switch (checkZipLibrary()) {
    case ZipLibraryState::Usable: break;
    case ZipLibraryState::Missing: stopWithMessage(StopCode::ZipLibraryMissing, zipLibraryName);
    case ZipLibraryState::Unloadable: stopWithMessage(StopCode::ZipLibraryUnloadable, zipLibraryName);
    }
    checkArchiveCanBeReplaced(run);
}

}  // namespace refiner
