/*
 * Judges what a run left on disk and what it said by comparing both with undisturbed runs of the
 * same case. setUpCase lays out the files, cleanExpectation runs the program twice to learn the
 * right results, and brokenFileInvariants and brokenOutcomeRules return one text per violated
 * rule, so an empty vector means that all hold. Both read files through fileContent and archives
 * through readableEntries, where a damaged entry counts as absent and so shows up as a loss. They
 * look at the disk when called, so they belong after the run and before its directory goes away.
 */
#include "tests/faults/trovik_invariants.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace faults {

namespace {

std::string lastComponent(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Several entries can share a name, so one with the right content is enough, whatever the others
// hold.
bool zipHolds(const std::multimap<std::string, std::string>& entries, const std::string& name,
              const std::string& content) {
    const auto [first, last] = entries.equal_range(name);
    return std::any_of(first, last, [&](const auto& entry) { return entry.second == content; });
}

// A missing file never matches, not even when `content` is empty, so absence and an empty file
// stay distinct.
bool holds(const std::optional<std::string>& file, const std::string& content) { return file && *file == content; }

/// True for `name` itself and for its numbered backups "<name>.~N~".
bool isNameOrNumberedBackup(const std::string& entry, const std::string& name) {
    if (entry == name) return true;
    const std::string lead = name + ".~";
    // The length test demands at least one character between the lead and the last '~'. For
    // "mol.in~" the lead "mol.in~.~" has 9 characters: "mol.in~.~1~" has 11 and leaves "1", while
    // "mol.in~.~~" has 10 and is refused. Without the test an empty number would pass, since
    // all_of is true for an empty range.
    if (!entry.starts_with(lead) || !entry.ends_with('~') || entry.size() < lead.size() + 2) return false;
    const std::string number = entry.substr(lead.size(), entry.size() - lead.size() - 1);
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string TrovikLayout::companionArgument(const std::string& extension) const {
    // The base name ends at the first '.' of the log's own name.
    const std::size_t ownName = logArgument.rfind('/') + 1;  // 0 without a directory part
    // The search starts behind the directory part, so a dot in a directory name does no harm:
    // "run.1/mol.a.log" with ".zip" gives "run.1/mol.zip". A log name without a dot is kept whole.
    return logArgument.substr(0, logArgument.find('.', ownName)) + extension;
}

// The two directories may be one and the same, so each name is taken once; a name present in both
// is therefore also listed once. A directory that cannot be opened adds nothing, and sorting makes
// the result independent of directory order.
std::vector<std::string> hiddenFilesIn(const TrovikLayout& layout) {
    std::vector<std::string> hidden;
    for (const std::filesystem::path& directory : {layout.workDirectory, layout.logDirectory}) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
            const std::string name = entry.path().filename();
            if (name.starts_with('.') && std::find(hidden.begin(), hidden.end(), name) == hidden.end()) {
                hidden.push_back(name);
            }
        }
    }
    std::sort(hidden.begin(), hidden.end());
    return hidden;
}

std::string TrovikLayout::stem() const { return lastComponent(companionArgument("")); }

// Writes the log and its companions first, then the earlier archive under the log's stem. A case
// without earlier entries gets no archive file at all, and any libzip failure throws, so that no
// test goes on with half a case.
void setUpCase(const TrovikCase& c, const TrovikLayout& layout) {
    std::filesystem::create_directories(layout.workDirectory);
    std::filesystem::create_directories(layout.logDirectory);
    writeFile(layout.beside(c.logFileName), c.logContent);
    for (const auto& [name, content] : c.companions) writeFile(layout.beside(name), content);
    if (c.earlierArchive.empty()) return;
    int error = 0;
    zip_t* archive = zip_open(layout.beside(layout.stem() + ".zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot make the earlier archive");
    for (const auto& [name, content] : c.earlierArchive) {
        // The last argument 0 leaves the buffer with the case. libzip reads it only in zip_close,
        // which writes the archive, so `c` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW) < 0) {
            throw std::runtime_error("cannot fill the earlier archive");
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write the earlier archive");
}

// Fills in what follows from the case alone; the trimmed log, the new deck and the erased names
// need real runs and come from cleanExpectation. The companion names are fixed, so a case has to
// use the stem "mol".
TrovikExpectation expectedNames(const TrovikCase& c) {
    TrovikExpectation expected;
    expected.originalLog = c.logContent;
    expected.earlierEntries = c.earlierArchive;
    const auto has = [&](const char* name) {
        return std::any_of(c.companions.begin(), c.companions.end(), [&](const auto& f) { return f.first == name; });
    };
    // With both old decks the new one is the .inp deck.
    expected.deckFileName = has("mol.dat") && !has("mol.inp") ? "mol.dat" : "mol.inp";
    // Each old deck becomes a triple of name, backup name and content, which brokenFileInvariants
    // reads by position.
    for (const auto& [name, content] : c.companions) {
        if (name == "mol.inp") expected.oldDecks.push_back({name, "mol.in~", content});
        if (name == "mol.dat") expected.oldDecks.push_back({name, "mol.da~", content});
    }
    return expected;
}

// The first run archives nothing, so its results stay on disk to be read; the second may erase
// what it has packed. Each run gets its own fresh copy of the case, so the second does not start
// from the first one's output.
TrovikExpectation cleanExpectation(const TrovikCase& c, const std::string& trovik,
                                   const std::filesystem::path& scratch) {
    TrovikExpectation expected = expectedNames(c);
    std::vector<std::string> left[2];
    const char* archivers[] = {"true", ""};  // none, then the real zip
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path work = scratch / ("clean-" + std::to_string(i));
        setUpCase(c, {work, work, c.logFileName});
        FaultRun run;
        run.directory = work;
        run.scratch = scratch / ("clean-scratch-" + std::to_string(i));
        run.argv = {trovik, c.logFileName};
        run.environment = {std::string("TROVIK_ARCHIVER=") + archivers[i]};
        runProgram(run);
        if (i == 0) {
            expected.trimmedLog = contentOf(work / c.logFileName);
            expected.deck = contentOf(work / expected.deckFileName);
        }
        for (const char* name : {"mol.log", "mol.inp", "mol.dat", "mol.in~", "mol.da~"}) {
            if (std::filesystem::exists(work / name)) left[i].push_back(name);
        }
    }
    // What the first run left and the second did not is what archiving erases. If the first left
    // mol.log, mol.inp and mol.in~ and the second only mol.inp, mol.log and mol.in~ would be
    // recorded.
    for (const std::string& name : left[0]) {
        if (std::find(left[1].begin(), left[1].end(), name) == left[1].end()) expected.erasedByCleanRun.push_back(name);
    }
    return expected;
}

// stat follows symbolic links, so a link to a regular file counts as that file, while a link loop,
// a directory and a missing name all give nullopt.
std::optional<std::string> fileContent(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return contentOf(path);
}

// Entries are keyed by their last path component, so the directory a file was packed from does not
// matter. A missing, unopenable or inconsistent archive gives an empty map, which the callers
// treat as holding no copy.
std::multimap<std::string, std::string> readableEntries(const std::filesystem::path& zip) {
    std::multimap<std::string, std::string> entries;
    if (!fileContent(zip)) return entries;
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t info;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &info) != 0) continue;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr) continue;
        std::string content;
        char block[16384];
        zip_int64_t got;
        while ((got = zip_fread(file, block, sizeof block)) > 0) content.append(block, static_cast<std::size_t>(got));
        zip_fclose(file);
        // A negative `got` is a read or checksum error, and a size other than the recorded one
        // means a truncated entry. Neither counts as a copy. The name belongs to the archive, so
        // it is copied before zip_discard.
        if (got == 0 && content.size() == info.size) entries.emplace(lastComponent(info.name), content);
    }
    zip_discard(archive);
    return entries;
}

// These rules do not depend on the exit status or the output, so they also suit a run that stopped
// half way. `deckCreated` is for callers who know that the new deck was made; otherwise its
// absence is no violation by itself.
std::vector<std::string> brokenFileInvariants(const TrovikLayout& layout, const TrovikExpectation& expected,
                                              bool deckCreated) {
    std::vector<std::string> broken;
    const auto zip = readableEntries(layout.beside(layout.stem() + ".zip"));
    const std::string logFileName = lastComponent(layout.logArgument);

    const std::optional<std::string> log = fileContent(layout.beside(logFileName));
    const bool logTrimmedOnDisk = holds(log, expected.trimmedLog);
    if (log && !logTrimmedOnDisk && *log != expected.originalLog) {
        broken.push_back(logFileName + " holds neither the original nor the trimmed log (" +
                         std::to_string(log->size()) + " bytes)");
    }
    const bool logTrimmedInZip = zipHolds(zip, logFileName, expected.trimmedLog);
    if (!log && !logTrimmedInZip && !zipHolds(zip, logFileName, expected.originalLog)) {
        broken.push_back(logFileName + " is gone and the archive holds no copy of it");
    }

    for (const std::vector<std::string>& old : expected.oldDecks) {
        const std::string &name = old[0], &backup = old[1], &content = old[2];
        // A later run may have moved the archive's copy aside to a numbered
        // backup entry: it is still there.
        const bool inZip = std::any_of(zip.begin(), zip.end(), [&](const auto& entry) {
            return entry.second == content && isNameOrNumberedBackup(entry.first, backup);
        });
        // Contents are compared, not just names: once the new deck stands under mol.inp, that name
        // no longer proves that the old one survives, and mol.in~ or the archive must hold it.
        if (!holds(fileContent(layout.beside(name)), content) && !holds(fileContent(layout.beside(backup)), content) &&
            !inZip) {
            broken.push_back("the old deck " + name + " is lost: not under " + name + ", not under " + backup +
                             ", not in the archive");
        }
    }

    const std::optional<std::string> deck = fileContent(layout.beside(expected.deckFileName));
    const bool deckInZip = zipHolds(zip, expected.deckFileName, expected.deck);
    // Only existence is asked here; whether the deck is complete is checked below, once the log
    // has been replaced.
    if (deckCreated && !deck && !deckInZip) {
        broken.push_back("the new deck " + expected.deckFileName + " is gone and the archive holds no copy of it");
    }
    for (const auto& [name, content] : expected.earlierEntries) {
        const bool kept = std::any_of(zip.begin(), zip.end(), [&](const auto& entry) {
            return entry.second == content && isNameOrNumberedBackup(entry.first, name);
        });
        if (!kept) broken.push_back("the earlier archive's " + name + " is lost");
    }
    // The deck is complete before the log is replaced: a trimmed log always
    // has its deck.
    const bool logReplaced = expected.trimmedLog != expected.originalLog && (logTrimmedOnDisk || logTrimmedInZip);
    // Where trimming changes nothing, an untouched log equals the trimmed one; `logReplaced` is
    // then false, so that such a log does not demand a deck.
    if (logReplaced && !holds(deck, expected.deck) && !deckInZip) {
        broken.push_back("the log is trimmed but the deck " + expected.deckFileName + " is not complete");
    }
    return broken;
}

// Sorts the run into hung, killed, I/O error, planned stop or done, and each but the last returns
// early because the later rules presuppose a finished job.
std::vector<std::string> brokenOutcomeRules(const TrovikLayout& layout, const TrovikExpectation& expected,
                                            const RunOutcome& outcome) {
    std::vector<std::string> broken;
    if (outcome.timedOut) return {"the run hung (killed after its time limit)"};
    if (outcome.signal != 0) return {"the run died by signal " + std::to_string(outcome.signal)};
    const bool saidOk = outcome.output.ends_with("oK!\n");
    if (outcome.exitStatus > 1) {
        const std::regex diagnostic("(^|\n)trovik: I/O error " + std::to_string(outcome.exitStatus) +
                                    " \\([a-z ]+\\) [a-z]+ [^\n]+\n$");
        // Both streams are searched because standard output may itself be what failed. Status 101
        // is satisfied by "trovik: I/O error 101 (disk write error) writing standard output: No
        // space left on device"; another number in the text would not match.
        if (!std::regex_search(outcome.output, diagnostic) && !std::regex_search(outcome.errors, diagnostic)) {
            broken.push_back("exit status " + std::to_string(outcome.exitStatus) +
                             " without its diagnostic as the last line; stdout: " + outcome.output +
                             " stderr: " + outcome.errors);
        }
        if (outcome.output.find("oK!") != std::string::npos) broken.push_back("\"oK!\" and an I/O error");
        return broken;
    }
    if (!saidOk) {
        static const std::regex planned(
            "(^|\n)(Gamess file not found|Can't create [^\n]+|Unexpected error|[^\n]+ is being refined by another "
            "trovik|No final geometry found in [^\n]+ - left as it is|[^\n]+ is still being written by another "
            "program - left as it is)\n$");
        if (!std::regex_search(outcome.output, planned)) {
            broken.push_back("no \"oK!\" and no planned message: " + outcome.output);
        } else if (outcome.exitStatus != 1) {
            // Statuses above 1 have returned already, so this catches a stop that reports success
            // with 0.
            broken.push_back("a planned stop with exit status " + std::to_string(outcome.exitStatus));
        }
        return broken;
    }
    // Done, but with a file the archive does not verifiably hold, or no
    // archive at all: exit status 1, so that a batch does not take it for done.
    const bool filesKept = outcome.output.find(" - kept\n") != std::string::npos ||
                           outcome.output.find(".zip was created -") == std::string::npos;
    // Status 0 needs both the ".zip was created -" line and no " - kept" line; if either condition
    // fails, 1 is expected.
    if (outcome.exitStatus != (filesKept ? 1 : 0)) {
        broken.push_back("\"oK!\" with exit status " + std::to_string(outcome.exitStatus) +
                         (filesKept ? ", files kept" : ""));
    }
    // "oK!": the job is done, and whatever a clean run erases but this one
    // kept is accounted for in the report.
    const auto zip = readableEntries(layout.beside(layout.stem() + ".zip"));
    const std::string logFileName = lastComponent(layout.logArgument);
    // The trimmed log may be on disk or already in the archive; either place will do, and the same
    // goes for the deck below.
    if (!holds(fileContent(layout.beside(logFileName)), expected.trimmedLog) &&
        !zipHolds(zip, logFileName, expected.trimmedLog)) {
        broken.push_back("\"oK!\" but the log is not the trimmed log");
    }
    if (!holds(fileContent(layout.beside(expected.deckFileName)), expected.deck) &&
        !zipHolds(zip, expected.deckFileName, expected.deck)) {
        broken.push_back("\"oK!\" but the deck is not complete");
    }
    const bool noArchive = outcome.output.find(".zip was created -") == std::string::npos;
    const bool notStarted = outcome.output.find("Could not execute COMMAND.COM\n") != std::string::npos;
    // For "run/mol.log" this leaves "run/", so a kept backup is looked for as "run/mol.in~ is not
    // in ".
    const std::string directoryPart = layout.logArgument.substr(0, layout.logArgument.size() - logFileName.size());
    for (const std::string& name : expected.erasedByCleanRun) {
        // A file that is gone needs no explanation, and a report of no archive or of an archiver
        // that did not start accounts for all files left, so none has to be named.
        if (!fileContent(layout.beside(name)) || noArchive || notStarted) continue;
        if (outcome.output.find(directoryPart + name + " is not in ") == std::string::npos) {
            broken.push_back("\"oK!\" with " + name + " left on disk and not named as kept");
        }
    }
    return broken;
}

}  // namespace faults
