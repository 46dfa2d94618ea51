// trovik: tidies up after a GAMESS geometry optimisation.

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/system_arguments.h"
#include "refiner/archive.h"
#include "refiner/file_set.h"
#include "refiner/refiner_run.h"
#include "refiner/step_scan.h"
#include "refiner/stop_codes.h"
#include "refiner/trim_log.h"

namespace {

/// One log, from its name to "oK!": the exit status that a run on it alone gives.
int refineLog(const std::string& argument) {
    int status = 0;
    // A failure that trovik does not handle gives its own exit status.
    const int failure = common::runProgram("trovik", [&] {
        try {
            refiner::RefinerRun run;
            refiner::prepareFileSet(run, argument);  // names, lock, log, old decks
            refiner::scanSteps(run);                 // first pass: cards and steps; nothing written
            refiner::trimLog(run);                   // second pass: new deck and trimmed log beside the old
            refiner::putInPlace(run);                // old decks to their backups, the new files in place
            refiner::archiveAndReport(run);          // archive, report, clean-up
            status = run.exitStatus;
        } catch (const refiner::RefinerStop& stop) {
            status = stop.exitStatus;
        }
    });
    return failure != 0 ? failure : status;
}

}  // namespace

/// Each argument is a log, refined in turn exactly as a run of its own would
/// refine it; the exit status is the first that is not 0. "-h" or "--help"
/// prints the usage banner, "-V" or "--version" the version, and after "--"
/// every argument is a log.
int main(int argc, char* argv[]) {
    common::platform::takeArgumentsAsGiven(argc, argv);
    int status = 0;
    bool optionsEnded = false;
    bool done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        int result;
        if (!optionsEnded && (word == "-h" || word == "--help")) {
            result = common::runProgram("trovik", refiner::showUsageBanner);
        } else if (!optionsEnded && (word == "-V" || word == "--version")) {
            result = common::runProgram("trovik", refiner::showVersion);
        } else {
            result = refineLog(argv[i]);
        }
        if (status == 0) status = result;
        done = true;
    }
    return done ? status : refineLog("");  // nothing to do: the usage banner
}
