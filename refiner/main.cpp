// trovik: tidies up after a GAMESS geometry optimisation.

#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/system_arguments.h"
#include "common/system_console.h"
#include "refiner/archive.h"
#include "refiner/file_set.h"
#include "refiner/refiner_run.h"
#include "refiner/step_scan.h"
#include "refiner/stop_codes.h"
#include "refiner/trim_log.h"

namespace {

/// One log, from its name to "oK!": the exit status that a run on it alone
/// gives. A planned stop on the way ends it with its own status; a failure
/// that trovik does not handle, with the failure's.
int refineLog(const std::string& argument, bool best) {
    return common::runProgram("trovik", [&] {
        refiner::RefinerRun run;
        run.best = best;
        refiner::prepareFileSet(run, argument);  // names, lock, log, old decks
        refiner::scanSteps(run);                 // first pass: cards and steps; nothing written
        refiner::trimLog(run);                   // second pass: new deck and trimmed log beside the old
        refiner::putInPlace(run);                // old decks to their backups, the new files in place
        refiner::archiveAndReport(run);          // archive, report, clean-up
        return run.exitStatus;
    });
}

/// What the command line asks for: a help or version text, an error, or
/// the logs to refine.
struct CommandLine {
    enum class Ask { Logs, Help, Version, BadOption } ask = Ask::Logs;
    std::string badOption;
    bool best = false;  ///< --best: restart from the step GAMESS advises
    std::vector<std::string> logs;
};

/// The first "-h"/"--help" or "-V"/"--version" anywhere decides; "--best"
/// holds for every log; any other word that begins with '-' is an error;
/// after "--" every word is a log.
CommandLine readCommandLine(int argc, char* argv[]) {
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (optionsEnded || !word.starts_with('-')) {
            line.logs.emplace_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--best") {
            line.best = true;
        } else if (word == "-h" || word == "--help") {
            line.ask = CommandLine::Ask::Help;
            return line;
        } else if (word == "-V" || word == "--version") {
            line.ask = CommandLine::Ask::Version;
            return line;
        } else if (line.badOption.empty()) {
            line.badOption = word;
        }
    }
    if (!line.badOption.empty()) line.ask = CommandLine::Ask::BadOption;
    return line;
}

}  // namespace

/// Each argument is a log, refined in turn exactly as a run of its own would
/// refine it; the exit status is the first that is not 0.
int main(int argc, char* argv[]) {
    common::platform::takeArgumentsAsGiven(argc, argv);
    common::platform::keepConsoleWindowOfADoubleClick("trovik", "water.log");
    const CommandLine line = readCommandLine(argc, argv);
    switch (line.ask) {
    case CommandLine::Ask::Help:
        return common::runProgram("trovik", [] { refiner::stopWithMessage(refiner::StopCode::Help); });
    case CommandLine::Ask::Version:
        return common::runProgram("trovik", [] { refiner::stopWithMessage(refiner::StopCode::Version); });
    case CommandLine::Ask::BadOption:
        return common::runProgram("trovik", [&] {
            refiner::stopWithMessage(refiner::StopCode::UnknownOption, line.badOption);
        });
    case CommandLine::Ask::Logs: break;
    }
    if (line.logs.empty()) return refineLog("", false);  // nothing to do: the usage banner
    int status = 0;
    for (const std::string& log : line.logs) {
        const int result = refineLog(log, line.best);
        if (status == 0) status = result;
    }
    return status;
}
