#include "refiner/trim_log.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/file_cause.h"
#include "common/file_ops.h"
#include "common/io_error.h"
#include "refiner/gamess_cards.h"
#include "refiner/initial_zmatrix.h"
#include "refiner/job_cards.h"
#include "refiner/log_markers.h"
#include "refiner/restart_deck.h"
#include "refiner/step_search.h"
#include "refiner/stop_codes.h"

namespace refiner {

namespace {

/// Reads one line of the log (its first 200 characters) into `kept` and
/// moves to the next; skipping may refill the read buffer, so the line is
/// kept apart until it has been written.
std::string_view readLogLine(RefinerRun& run, std::string& kept) {
    kept.assign(run.files.logFile.readUpTo(markers::maxLine));
    run.files.logFile.skipLine();
    return kept;
}

/// A line of the kept step for the trimmed log; none is written for a log
/// that stays as it is.
void keepLine(RefinerRun& run, std::string_view line) {
    if (run.out.trimmedLog.isOpen()) run.out.trimmedLog.writeLine(line);
}

/// Whether `line` is the banner over an SCF calculation's settings.
bool isScfBanner(std::string_view line) {
    const std::size_t last = line.find_last_not_of(' ');
    return last != std::string_view::npos && line.substr(0, last + 1).ends_with(markers::scfBannerEnd);
}

bool isBlank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

/// The first word after `label` in `line`, "" where the line lacks it.
std::string wordAfter(std::string_view line, std::string_view label) {
    const std::size_t at = line.find(label);
    if (at == std::string_view::npos) return {};
    const std::vector<std::string_view> words = cards::wordsOfCard(line.substr(at + label.size()));
    return words.empty() ? std::string() : std::string(words.front());
}

/// The number at the end of a head line such as
///  NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =   60
std::uint32_t countAfterEquals(std::string_view line) {
    double value = 0;
    const std::string word = wordAfter(line, "=");
    return readRealNumber(word, value) && value >= 0 ? static_cast<std::uint32_t>(value) : 0;
}

/// What a line of the head says of the run's basis and electrons:
///  NUMBER OF CARTESIAN GAUSSIAN BASIS FUNCTIONS =   60
///  NUMBER OF OCCUPIED ORBITALS (ALPHA)          =   35
void noteRunFacts(KeptStepFacts& facts, std::string_view line) {
    if (line.starts_with(markers::basisFunctionsLine)) facts.basisFunctions = countAfterEquals(line);
    if (line.starts_with(markers::alphaOrbitalsLine)) facts.alphaElectrons = countAfterEquals(line);
    if (line.starts_with(markers::betaOrbitalsLine)) facts.betaElectrons = countAfterEquals(line);
}

/// A line of a head as it is copied: whether it is an SCF banner, and, for
/// the punch file beside the log, what it says of the run.
void noteHeadLine(RefinerRun& run, std::string_view line, bool& scfBanner) {
    scfBanner = scfBanner || isScfBanner(line);
    if (run.files.hadPunch) noteRunFacts(run.kept.facts, line);
}

/// Copies the log's head, up to its first step; answers whether it shows an
/// SCF banner.
bool copyHead(RefinerRun& run) {
    bool scfBanner = false;
    std::string kept;
    for (std::uint64_t lineNumber = 1; lineNumber < run.firstStepLine; ++lineNumber) {
        const std::string_view line = readLogLine(run, kept);
        noteHeadLine(run, line, scfBanner);
        run.out.trimmedLog.writeLine(line);
    }
    return scfBanner;
}

/// The head of the job whose step is kept, when it is not the log's first
/// job: from its echo to its first step. Answers whether it shows an SCF
/// banner.
bool copyLaterJobHead(RefinerRun& run) {
    if (run.laterJobHeadTo <= run.laterJobHeadFrom) return false;
    run.files.logFile.seek(run.laterJobHeadFrom);
    bool scfBanner = false;
    std::string kept;
    while (!run.files.logFile.atEnd() && run.files.logFile.position() < run.laterJobHeadTo) {
        const std::string_view line = readLogLine(run, kept);
        noteHeadLine(run, line, scfBanner);
        run.out.trimmedLog.writeLine(line);
    }
    return scfBanner;
}

/// The SCF banner that a step shows before its first iteration table.
struct ScfBanner {
    bool found = false;
    std::string line;
    std::uint64_t next = 0;  ///< where the line after it starts
};

/// Reads the step whose header starts at `step` up to its first SCF banner;
/// none is found when its first iteration table, the next step, byte
/// `limit` or the log's end comes first.
ScfBanner findScfBanner(RefinerRun& run, std::uint64_t step, std::uint64_t limit) {
    ScfBanner banner;
    run.files.logFile.seek(step);
    run.files.logFile.skipLine();
    while (!run.files.logFile.atEnd() && run.files.logFile.position() < limit) {
        const std::string_view line = run.files.logFile.readUpTo(markers::maxLine);
        if (isScfBanner(line)) {
            banner.found = true;
            banner.line.assign(line);
            run.files.logFile.skipLine();
            banner.next = run.files.logFile.position();
            break;
        }
        if (line.starts_with(markers::scfIterationTable) || isStepHeaderLine(line)) break;
        run.files.logFile.skipLine();
    }
    return banner;
}

/// GAMESS of the 1990s, PC GAMESS and Firefly print the SCF banner, with
/// the convergence threshold under it, in the first step alone; a later
/// step's iteration table follows no banner, and readers of the log (cclib)
/// cannot take that table without one before it. When neither the head
/// nor the kept step shows a banner ahead of the kept step's table, the
/// trimmed log keeps the first step's banner and table after the head: the
/// log's own lines, from the banner to the table's last line, whose blank
/// line is the one written before the FINAL STEP banner.
void copyFirstStepScf(RefinerRun& run, bool headShowsBanner) {
    if (headShowsBanner || run.kept.place.offset <= run.jobFirstStepOffset) return;
    // The first step is read first, where the reader stands already: when
    // it shows no banner, as in a log that prints none, the kept step is not
    // read an extra time.
    const ScfBanner first = findScfBanner(run, run.jobFirstStepOffset, run.kept.place.offset);
    if (!first.found || findScfBanner(run, run.kept.place.offset, common::TextReader::noLimit).found) return;
    run.out.trimmedLog.writeLine(first.line);
    run.files.logFile.seek(first.next);
    bool inTable = false;
    while (!run.files.logFile.atEnd() && run.files.logFile.position() < run.kept.place.offset) {
        const std::string_view line = run.files.logFile.readUpTo(markers::maxLine);
        if ((inTable && isBlank(line)) || isStepHeaderLine(line)) break;
        inTable = inTable || line.starts_with(markers::scfIterationTable);
        run.out.trimmedLog.writeLine(line);
        run.files.logFile.skipLine();
    }
}

/// The z-matrix block: every line up to the first empty one goes to the
/// trimmed log, the non-empty ones to the deck too.
void takeZmatrix(RefinerRun& run) {
    std::string kept;
    std::string_view line;
    do {
        line = readLogLine(run, kept);
        keepLine(run, line);
        if (!line.empty()) addGeometryLine(run, line);
    } while (!line.empty());
}

/// A line of a step's Cartesian block: the atom's name, then numbers only
/// (its charge and its three coordinates):
///  O           8.0  -0.0930136471   0.0000403644  -0.0481057357
/// Any other line ends the block, such as the log's own text that an FMO
/// run prints right after the atoms:
///  STEP CPU TIME =     0.00 TOTAL CPU TIME =       49.1 (    0.8 MIN)
bool isAtomLine(std::string_view line) {
    const std::vector<std::string_view> words = cards::wordsOfCard(line);
    double value = 0;
    return words.size() >= 2 && words.size() <= 5 && !readRealNumber(words[0], value) &&
           std::all_of(words.begin() + 1, words.end(), [&](std::string_view word) {
               return readRealNumber(word, value);
           });
}

/// A line of the fragments' block: a fragment's FRAGNAME= line or a point.
bool isFragmentLine(std::string_view line) {
    return line.starts_with(markers::fragmentName) || cards::parseNamedPoint(line).has_value();
}

/// What a line of the kept step says of it:
///  BEGINNING GEOMETRY SEARCH POINT NSERCH=   6 ...
///  FINAL R-B3LYP ENERGY IS     -382.0506677654 AFTER   8 ITERATIONS
///  NSERCH:   6  E=     -382.0506677654  GRAD. MAX=  0.0000391  R.M.S.=  0.0000132
void noteStepFacts(KeptStepFacts& facts, std::string_view line) {
    if (facts.nserch < 0 && isStepHeaderLine(line)) {
        const std::string number = wordAfter(line, "NSERCH=");
        double value = 0;
        if (readRealNumber(number, value)) facts.nserch = static_cast<int>(value);
    } else if (facts.scfEnergy.empty() && line.starts_with(markers::finalEnergy) &&
               line.find(markers::energyIs) != std::string_view::npos) {
        facts.scfEnergy = wordAfter(line, markers::energyIs);
    } else if (facts.searchEnergy.empty() && line.starts_with(markers::searchEnergyLine)) {
        facts.searchEnergy = wordAfter(line, "E=");
    }
}

/// For the punch file beside the log: the run's basis and electrons from
/// the head of the job whose step is kept (the last that the lines before
/// its first step print), read here only where the head is not copied
/// (noteHeadLine sees it then), and the first Cartesian block of the job's
/// first step, by which its punch file is known.
void readRunFacts(RefinerRun& run) {
    KeptStepFacts& facts = run.kept.facts;
    std::string kept;
    if (run.alreadyPrepared) {
        run.files.logFile.seek(0);
        while (!run.files.logFile.atEnd() && run.files.logFile.position() < run.jobFirstStepOffset) {
            noteRunFacts(facts, readLogLine(run, kept));
        }
    }
    run.files.logFile.seek(run.jobFirstStepOffset);
    bool headerRead = false;
    while (!run.files.logFile.atEnd()) {
        const std::string_view line = readLogLine(run, kept);
        if (headerRead && isStepHeaderLine(line)) return;
        headerRead = true;
        if (!line.starts_with(markers::uniqueAtomsBlock) && !line.starts_with(markers::allAtomsBlock)) continue;
        run.files.logFile.skipLine();
        run.files.logFile.skipLine();
        while (!run.files.logFile.atEnd()) {
            kept.assign(run.files.logFile.readUpTo(markers::maxLine));
            run.files.logFile.skipLine();
            if (!isAtomLine(kept)) return;
            facts.firstStepAtoms.push_back(kept);
        }
        return;
    }
}

/// What the trimmed log keeps of the column heading and the rule under a
/// Cartesian marker line: the block the deck's geometry is first looked for
/// in has them replaced by two empty lines; another block keeps them.
enum class Heading { Dropped, Kept };

/// The two lines under a block's marker line, the column heading and the rule.
void takeHeading(RefinerRun& run, Heading heading) {
    std::string kept;
    for (int i = 0; i < 2; ++i) {
        if (heading == Heading::Kept) {
            keepLine(run, readLogLine(run, kept));
        } else {
            run.files.logFile.skipLine();
            keepLine(run, "");
        }
    }
}

/// The line at the reader's position when it is one of the block's own,
/// `isOwnLine` of it: it is then read, kept in the trimmed log and answered.
/// The first line that is not (an empty line, the next block's marker, or
/// the log's own text, which an FMO run prints right after the atoms) is
/// left for the caller to read.
bool takeOwnLine(RefinerRun& run, bool (*isOwnLine)(std::string_view), std::string& kept) {
    if (run.files.logFile.atEnd()) return false;
    const std::uint64_t start = run.files.logFile.position();
    kept.assign(run.files.logFile.readUpTo(markers::maxLine));
    if (!isOwnLine(kept)) {
        run.files.logFile.seek(start);
        return false;
    }
    run.files.logFile.skipLine();
    keepLine(run, kept);
    return true;
}

/// A Cartesian block after its marker line: its atom lines go to the
/// trimmed log and to the deck.
void takeCartesian(RefinerRun& run, Heading heading) {
    takeHeading(run, heading);
    std::string kept;
    while (takeOwnLine(run, isAtomLine, kept)) addGeometryLine(run, kept);
    // A log that ends inside the block ends it as a read at its end does,
    // with an empty line.
    if (run.files.logFile.atEnd()) keepLine(run, "");
}

/// The points of the effective fragments after their marker line: one
/// FRAGNAME= line for each fragment, then its points, for $EFRAG.
void takeFragments(RefinerRun& run) {
    takeHeading(run, Heading::Kept);
    std::string kept;
    std::vector<std::vector<FragmentPoint>> fragments;
    while (takeOwnLine(run, isFragmentLine, kept)) {
        if (kept.starts_with(markers::fragmentName)) {
            fragments.emplace_back();
            continue;
        }
        const std::optional<FragmentPoint> point = cards::parseNamedPoint(kept);
        if (!point || fragments.empty()) return;
        fragments.back().push_back(*point);
    }
    // Complete only where the line after the points is in the log.
    if (run.files.logFile.atEnd() || !run.kept.place.geometryComplete) return;
    run.kept.fragmentPoints = std::move(fragments);
    run.kept.fragmentsTaken = true;
}

/// The block of all atoms of a Z-matrix run whose steps print no Z-matrix:
/// copied to the trimmed log as it stands, and its coordinates turned into
/// the run's Z-matrix for the deck.
void takeZmatrixFromAtoms(RefinerRun& run, const InitialZmatrix& initial) {
    std::string kept;
    // The column heading and the rule under the marker line.
    for (int i = 0; i < 2; ++i) keepLine(run, readLogLine(run, kept));
    std::vector<Point> atoms;
    bool readable = true;
    std::string_view line;
    do {
        line = readLogLine(run, kept);
        keepLine(run, line);
        if (line.empty() || line.starts_with(markers::coordinatesWord)) break;
        const std::optional<Point> atom = parseCartesianLine(line);
        if (atom && atoms.size() < initial.rows.size()) {
            atoms.push_back(*atom);
        } else {
            readable = false;
        }
    } while (true);
    if (!readable) return;
    std::optional<std::vector<ZmatrixValues>> values = computeZmatrix(initial.rows, atoms);
    if (!values) return;
    for (std::size_t i = 0; i < values->size(); ++i) {
        const ZmatrixRow& row = initial.rows[i];
        ZmatrixValues& value = (*values)[i];
        // The step prints Angstrom; UNITS=BOHR reads bond lengths in bohr.
        if (run.job.input.bohrUnits) value.bond /= bohrInAngstrom;
        addGeometryLine(run, run.job.mopacZmatrix ? mopacZmatrixLine(row, value, i + 1)
                                            : gamessZmatrixLine(row, value, i + 1, initial.layout));
    }
}

/// The kept step to the end of the log: into the trimmed log, and its first
/// geometry block (and its fragments' points) into the deck. For a log that
/// stays as it is, the reading stops after them.
void copyKeptStep(RefinerRun& run) {
    const GeometrySource from = run.kept.geometryFrom;
    // The trimmed log drops the heading of the first Cartesian block of the
    // step, whichever block the deck takes.
    const std::string_view cartesianMarker =
        run.kept.place.hasUniqueAtoms ? markers::uniqueAtomsBlock : markers::allAtomsBlock;
    InitialZmatrix initial;
    if (from == GeometrySource::ZmatrixFromAtoms) {
        initial = readInitialZmatrix(run, jobCards(run));
        run.files.logFile.seek(run.kept.place.offset);  // the cards are read through the log's own reader
    }
    const bool fragmentsWanted = run.job.input.fragments && !run.job.input.internalFragments;
    bool geometryTaken = from == GeometrySource::FragmentsOnly;
    bool fragmentsSeen = false;
    // What the step's energies are, for its groups in the punch file: read
    // up to the next step's header.
    bool stepGoesOn = run.files.hadPunch || run.best;
    bool headerRead = false;
    std::string kept;
    do {
        const std::string_view line = readLogLine(run, kept);
        keepLine(run, line);
        if (stepGoesOn) {
            if (headerRead && isStepHeaderLine(line)) {
                stepGoesOn = false;
            } else {
                noteStepFacts(run.kept.facts, line);
            }
            headerRead = true;
        }
        if (fragmentsWanted && !fragmentsSeen && line.starts_with(markers::fragmentBlock)) {
            fragmentsSeen = true;
            takeFragments(run);
            continue;
        }
        if (geometryTaken) continue;
        switch (from) {
        case GeometrySource::ZmatrixBlock:
            if (!line.starts_with(markers::zmatrixBlock)) continue;
            takeZmatrix(run);
            break;
        case GeometrySource::ZmatrixFromAtoms:
            if (!line.starts_with(markers::allAtomsBlock)) continue;
            takeZmatrixFromAtoms(run, initial);
            break;
        case GeometrySource::CartesianBlock:
            if (!line.starts_with(cartesianMarker)) continue;
            takeCartesian(run, Heading::Dropped);
            break;
        case GeometrySource::FragmentsOnly: break;
        }
        geometryTaken = true;
    } while (!run.files.logFile.atEnd() &&
             (run.out.trimmedLog.isOpen() || !geometryTaken || (fragmentsWanted && !fragmentsSeen) || stepGoesOn));
}

/// Closes a new file after making its content durable: it is renamed over
/// a name that the user relies on only afterwards.
void finish(common::TextWriter& file) {
    file.sync();
    file.close();
}

void renameInto(PendingFile& file, const std::string& name) {
    common::renameFile(file.name, name);
    file.pending = false;
}

/// Whether the old deck `baseName + extension` is to become its backup. Not
/// when it holds the very bytes of the new deck while a backup is there: then
/// it is the deck of an earlier run on this same log that never got as far
/// as the archive (it was killed, or the archiver left the files), and the
/// backup beside it is the user's own deck, which the rename would destroy.
bool needsBackup(const RefinerRun& run, const char* extension, const char* backupExtension) {
    const std::string oldDeck = companionName(run, extension);
    return !(common::canOpenForReading(companionName(run, backupExtension)) &&
             common::haveSameContent(oldDeck, run.out.newDeckName.name));
}

}  // namespace

void trimLog(RefinerRun& run) {
    eraseLeftovers(run.files.directoryPart, run.files.logFileName, run.files.stem);
    // The trimmed log takes over the log's name, and with it its permissions.
    if (!run.alreadyPrepared &&
        !tryCreateBeside(run.files.logName, run.files.logFileName, run.out.trimmedLogName, run.out.trimmedLog)) {
        const std::string pattern = newFilePattern(run.files.directoryPart, run.files.logFileName);
        stopWithCause(StopCode::TmpNotCreated, pattern, common::describeOpenFailure(common::platform::lastError()),
                      pattern);
    }
    const std::string deckFileName = run.files.deckName.substr(run.files.directoryPart.size());
    if (!tryCreateBeside(run.files.deckName, deckFileName, run.out.newDeckName, run.out.deckFile)) {
        const common::platform::SystemError reason = common::platform::lastError();
        stopWithCause(StopCode::DeckNotCreated, run.files.deckName,
                      common::describeWriteFailure(run.files.deckName, reason));
    }

    if (!run.alreadyPrepared) {
        run.files.logFile.seek(0);
        const bool logHeadShowsBanner = copyHead(run);
        const bool jobHeadShowsBanner = copyLaterJobHead(run);
        copyFirstStepScf(run, logHeadShowsBanner || jobHeadShowsBanner);
        run.out.trimmedLog.writeLine("");
        run.out.trimmedLog.writeLine(markers::finalStepBanner);
        run.out.trimmedLog.writeLine("");
    }
    if (run.files.hadPunch) readRunFacts(run);
    // Every step before the kept one is dropped: the first pass knows where
    // it starts, so those lines need not be read again.
    run.files.logFile.seek(run.kept.place.offset);
    copyKeptStep(run);
    // The deck is written once the kept step is read: groups before $DATA
    // ($EFRAG, $FMOXYZ) take their points from it.
    writeDeck(run);

    // A log that grew (or shrank) while it was read is being written by a
    // program that trovik could not see, on another machine say.
    std::uint64_t size = 0;
    if (run.files.logFile.tryMeasure(size) && size != run.files.originalLogSize) {
        stopWithMessage(StopCode::StillBeingWritten, run.files.logName);
    }
    run.files.logFile.close();
    // Closed before it is renamed to its backup, which Windows refuses for an open file.
    if (run.runInput) run.runInput->close();
    if (run.out.trimmedLog.isOpen()) finish(run.out.trimmedLog);
    finish(run.out.deckFile);
}

void putInPlace(RefinerRun& run) {
    // A deck without a geometry restarts nothing: the log keeps every step,
    // and the new files go with the stop.
    if (run.kept.geometryLinesWritten == 0 &&
        !(run.kept.geometryFrom == GeometrySource::FragmentsOnly && run.kept.fragmentsTaken)) {
        run.out.newDeckName.discard();
        run.out.trimmedLogName.discard();
        stopWithMessage(StopCode::NoFinalGeometry, run.files.logName);
    }
    // A backup is trovik's own: one that Windows marks read-only (made from
    // a read-only deck) is replaced all the same, as on POSIX.
    if (run.files.hadDat && needsBackup(run, ".dat", ".da~")) {
        common::renameOverReadOnly(companionName(run, ".dat"), companionName(run, ".da~"));
    }
    if (run.earlierDeckKept) {
        // The deck stays; it goes into the archive under its own name.
        run.out.newDeckName.discard();
        run.files.hadInp = false;
        common::console().writeLine(companionName(run, ".inp") + " is the deck of an earlier run on " +
                                    run.files.logName + " - kept");
    } else {
        if (run.files.hadInp && needsBackup(run, ".inp", ".in~")) {
            common::renameOverReadOnly(companionName(run, ".inp"), companionName(run, ".in~"));
        }
        renameInto(run.out.newDeckName, run.files.deckName);
    }
    // The deck's name is durable before the log's changes: a trimmed log
    // always has its deck.
    common::syncDirectoryOf(run.files.deckName);
    if (!run.alreadyPrepared) {
        // Freeing the replaced log's data (for a large log, as long as
        // reading it) is left to another thread, while the run goes on.
        run.replacedLog.hold(run.files.logName);
        renameInto(run.out.trimmedLogName, run.files.logName);
        run.replacedLog.releaseInBackground();
        common::syncDirectoryOf(run.files.logName);
    }
    reportDeck(run);
}

}  // namespace refiner
