#include "refiner/trim_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"
#include "common/file_ops.h"
#include "common/io_error.h"
#include "refiner/log_markers.h"

namespace refiner {

namespace {

/// Reads one line of the log (its first 200 characters) into `kept` and
/// moves to the next; skipping may refill the read buffer, so the line is
/// kept apart until it has been written.
std::string_view readLogLine(RefinerRun& run, std::string& kept) {
    kept.assign(run.logFile.readUpTo(markers::maxLine));
    run.logFile.skipLine();
    return kept;
}

void copyHead(RefinerRun& run) {
    std::string kept;
    for (std::uint64_t lineNumber = 1; lineNumber < run.firstStepLine; ++lineNumber) {
        run.tmpFile.writeLine(readLogLine(run, kept));
    }
}

void writeDeckLine(RefinerRun& run, std::string_view line) {
    run.deckFile.writeLine(line);
    ++run.geometryLinesWritten;
}

/// The z-matrix block: every line up to the first empty one goes to the
/// trimmed log, the non-empty ones to the deck too.
void takeZmatrix(RefinerRun& run) {
    std::string kept;
    std::string_view line;
    do {
        line = readLogLine(run, kept);
        run.tmpFile.writeLine(line);
        if (!line.empty()) writeDeckLine(run, line);
    } while (!line.empty());
}

/// The Cartesian block: the column heading and the rule under the marker
/// line are dropped, two empty lines standing in their place; the atom lines
/// up to an empty line or the next " COORDINATES" line go to the deck.
void takeCartesian(RefinerRun& run) {
    run.logFile.skipLine();
    run.logFile.skipLine();
    run.tmpFile.writeLine("");
    run.tmpFile.writeLine("");
    std::string kept;
    std::string_view line;
    do {
        line = readLogLine(run, kept);
        run.tmpFile.writeLine(line);
        if (!line.empty() && !line.starts_with(markers::coordinatesWord)) writeDeckLine(run, line);
    } while (!line.empty() && !line.starts_with(markers::coordinatesWord));
}

void copyLastStep(RefinerRun& run) {
    const std::string_view cartesianMarker =
        run.lastStepHasUniqueAtoms ? markers::uniqueAtomsBlock : markers::allAtomsBlock;
    bool geometryTaken = false;
    std::string kept;
    do {
        const std::string_view line = readLogLine(run, kept);
        run.tmpFile.writeLine(line);
        if (geometryTaken) continue;
        if (run.zmatrixMode && line.starts_with(markers::zmatrixBlock)) {
            takeZmatrix(run);
            geometryTaken = true;
        } else if (!run.zmatrixMode && line.starts_with(cartesianMarker)) {
            geometryTaken = true;
            takeCartesian(run);
        }
    } while (!run.logFile.atEnd());
}

/// Copies `from` into a new file in the directory of `target` and answers its
/// name; the copy is durable before it is used.
std::string copyBesideTarget(const std::string& from, const std::string& target) {
    std::string name = common::directoryOf(target) + "/.trovik-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw common::IoError::fromErrno(errno, common::IoOperation::Creating, name);
    // mkstemp makes the file private; the log keeps the permissions it had.
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0) ::fchmod(fd, targetInfo.st_mode & 07777);
    common::TextWriter copy;
    copy.adopt(fd, name);
    try {
        common::TextReader source;
        source.open(from);
        for (;;) {
            // Whole blocks, bytes unchanged: this is a copy, not a text read.
            char block[64 * 1024];
            const ssize_t got = ::read(source.descriptor(), block, sizeof block);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw common::IoError::fromErrno(errno, common::IoOperation::Reading, from);
            }
            if (got == 0) break;
            copy.write(std::string_view(block, static_cast<std::size_t>(got)));
        }
        source.close();
        copy.sync();
        copy.close();
    } catch (...) {
        copy.discard();
        common::tryEraseFile(name);
        throw;
    }
    return name;
}

}  // namespace

void replaceFileSafely(const std::string& replacement, const std::string& target) {
    if (std::rename(replacement.c_str(), target.c_str()) == 0) {
        common::syncDirectoryOf(target);
        return;
    }
    if (errno != EXDEV) {
        throw common::IoError::fromErrno(errno, common::IoOperation::Renaming, replacement + " to " + target);
    }
    // Different file systems: a rename cannot move the file, so a copy is made
    // on the target's own file system first and renamed over it there.
    const std::string copy = copyBesideTarget(replacement, target);
    if (std::rename(copy.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        common::tryEraseFile(copy);
        throw common::IoError::fromErrno(saved, common::IoOperation::Renaming, copy + " to " + target);
    }
    common::syncDirectoryOf(target);
    common::eraseFile(replacement);
}

void trimLog(RefinerRun& run) {
    run.logFile.seek(0);
    copyHead(run);
    // Every step before the last is dropped: the first pass knows where the
    // last one starts, so its lines need not be read again.
    run.logFile.seek(run.lastStepOffset);
    run.tmpFile.writeLine("");
    run.tmpFile.writeLine(markers::finalStepBanner);
    run.tmpFile.writeLine("");
    copyLastStep(run);
    run.deckFile.writeLine(" $END");

    run.logFile.close();
    if (!run.alreadyPrepared) run.tmpFile.sync();
    run.tmpFile.close();
    run.deckFile.close();

    if (run.alreadyPrepared) common::eraseFile(run.tmpName);
    else replaceFileSafely(run.tmpName, run.logName);

    if (run.geometryLinesWritten == 0) {
        common::console().writeLine("No final geometry found in " + run.logName + " - the deck has none");
    }
}

}  // namespace refiner
