#include "refiner/archive.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "common/console.h"
#include "common/file_ops.h"
#include "common/fixed_point.h"
#include "refiner/archive_contents.h"
#include "refiner/stop_codes.h"
#include "refiner/run_files.h"
#include "refiner/system_process.h"

namespace refiner {

namespace {

constexpr const char* archiverVariable = "TROVIK_ARCHIVER";

// The lines of the report keep their established wording, "remaind"
// included: users read it, and their scripts may match it.
constexpr std::string_view refinedLine = " was refined -";
constexpr std::string_view preparedLine = " already was prepared";
constexpr std::string_view createdLine = ".zip was created -";
constexpr std::string_view percentEnd = " percent remaind";
constexpr std::string_view notStarted = "Could not execute COMMAND.COM";
constexpr std::string_view notArchived = " is not in ";
constexpr std::string_view keptEnd = " - kept";
constexpr std::string_view finished = "oK!";

/// The pieces of one report line, joined.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string line;
    for (std::string_view piece : pieces) line += piece;
    return line;
}

std::string asArchiverWord(const std::string& name) {
    if (!name.starts_with('-')) return name;
    std::string word = "./";
    word += name;
    return word;
}

/// Erases each file that the archive holds, in the order of the clean-up,
/// and names each one it keeps; answers whether it kept any.
bool eraseArchivedFiles(const RefinerRun& run, const std::string& zipName) {
    std::vector<std::string> erasable;
    if (run.files.hadDat) erasable.push_back(companionName(run, ".da~"));
    if (run.files.hadInp) erasable.push_back(companionName(run, ".in~"));
    erasable.push_back(run.files.logName);
    erasable.push_back(run.files.deckName);  // the companion .hin file stays
    if (run.files.hadPunch) erasable.push_back(companionName(run, ".dat"));

    std::vector<std::string> bareNames;
    for (const std::string& name : erasable) {
        bareNames.push_back(lastPathComponent(name));
        // What the entries of a file are named by where the name typed is
        // not the one its directory lists (another case, an 8.3 name).
        std::string listed = common::platform::listedName(name);
        if (listed != bareNames.back()) bareNames.push_back(std::move(listed));
    }
    const std::vector<ArchivedFile> contents = listArchive(zipName, bareNames);
    bool archiveDurable = false;
    bool keptAny = false;
    for (const std::string& name : erasable) {
        if (!archiveHolds(contents, name)) {
            common::console().writeLine(joined({name, notArchived, zipName, keptEnd}));
            keptAny = true;
            continue;
        }
        // A crash right after the erase must not take the originals and the
        // archive's content together.
        if (!archiveDurable) {
            common::syncFile(zipName);
            common::syncDirectoryOf(zipName);
            archiveDurable = true;
        }
        // Held by the archive, a file goes even with Windows' read-only mark,
        // as on POSIX: a backup of a read-only deck has it too.
        common::eraseFileEvenIfReadOnly(name);
    }
    return keptAny;
}

/// Renames the entries of an existing archive that the archiver would
/// replace; the result is durable before the archiver runs.
void keepArchiveHistory(const RefinerRun& run) {
    keepEarlierEntries(companionName(run, ".zip"), filesToAdd(run.files.directoryPart, archivedNames(run)),
                       newFilePrefix(run.files.stem + ".zip"));
}

}  // namespace

ArchiverChoice chooseArchiver() {
    const char* chosen = std::getenv(archiverVariable);
    if (chosen != nullptr && *chosen != '\0') return {ArchiverKind::Named, findProgram(chosen)};
    std::string found = findProgram(defaultArchiverName);  // Info-ZIP takes PKZIP's arguments
    if (!found.empty()) return {ArchiverKind::Found, std::move(found)};
    return {ArchiverKind::BuiltIn, {}};
}

std::vector<std::string> archivedNames(const RefinerRun& run) {
    std::vector<std::string> names{run.files.logFileName};
    const auto bare = [&](const char* extension) { return run.files.stem + extension; };
    if (run.files.hadDat) {
        names.insert(names.end(), {bare(".da~"), bare(".dat")});
    } else if (run.files.hadInp) {
        // The new deck is named twice, as it always has been.
        names.insert(names.end(), {bare(".in~"), bare(".inp")});
    } else if (run.files.hadHin) {
        names.push_back(bare(".hin"));
    }
    // Always named, also when the deck is the .dat one and no .inp exists:
    // the archiver passes over a name that matches no file.
    names.push_back(bare(".inp"));
    // A punch file is no deck: it goes into the archive under its own name.
    if (run.files.hadPunch) names.push_back(bare(".dat"));
    return names;
}

std::vector<std::string> archiveArguments(const RefinerRun& run) {
    std::vector<std::string> words{asArchiverWord(run.files.stem)};
    for (const std::string& name : archivedNames(run)) words.push_back(asArchiverWord(name));
    return words;
}

bool runArchiver(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory) {
    // A named archiver that is not there cannot be started.
    if (program.empty()) return false;
    common::console().flush();  // what it holds belongs to the report, not to the null device
    return startSilencedAndWait(program, arguments, directory);
}

bool archiveItself(const RefinerRun& run) {
    return writeArchive(companionName(run, ".zip"), run.files.directoryPart, archivedNames(run),
                        newFilePrefix(run.files.stem + ".zip"));
}

std::string remainingPercent(std::uint64_t size, std::uint64_t originalLogSize) {
    const double percent = 100.0 * static_cast<double>(size) / static_cast<double>(originalLogSize);
    return common::formatFixed(percent, 4, 0);
}

void archiveAndReport(RefinerRun& run) {
    common::Console& out = common::console();
    std::uint64_t refinedLogSize = 0;
    if (!common::tryMeasureFile(run.files.logName, refinedLogSize)) stopWithMessage(StopCode::LogNotFound);

    // Held since the run began, the archive is let go for the archiver,
    // which replaces it: Windows renames nothing over a file still open.
    run.heldArchive.letGo();
    const ArchiverChoice archiver = chooseArchiver();
    bool started;
    if (archiver.kind == ArchiverKind::BuiltIn) {
        started = archiveItself(run);  // the earlier entries kept in the same step
    } else {
        keepArchiveHistory(run);
        const std::string directory = run.files.directoryPart.empty() ? "." : run.files.directoryPart;
        started = runArchiver(archiver.program, archiveArguments(run), directory);
    }
    if (!started) out.writeLine(notStarted);

    if (run.alreadyPrepared) {
        out.writeLine(joined({run.files.logName, preparedLine}));
    } else {
        out.writeLine(joined(
            {run.files.logName, refinedLine, remainingPercent(refinedLogSize, run.files.originalLogSize), percentEnd}));
    }

    const std::string zipName = companionName(run, ".zip");
    std::uint64_t zipSize = 0;
    if (common::tryMeasureFile(zipName, zipSize)) {
        out.writeLine(joined(
            {run.files.baseName, createdLine, remainingPercent(zipSize, run.files.originalLogSize), percentEnd}));
        // A file the archive does not verifiably hold is not safe yet.
        if (eraseArchivedFiles(run, zipName)) run.exitStatus = 1;
    } else {
        out.writeLine("");  // no archive: nothing is erased
        run.exitStatus = 1;
    }
    out.writeLine("");
    out.writeLine(finished);
}

}  // namespace refiner
