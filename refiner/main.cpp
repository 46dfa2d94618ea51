// trovik: tidies up after a GAMESS geometry optimisation.

#include "common/console.h"
#include "refiner/archive.h"
#include "refiner/file_set.h"
#include "refiner/refiner_run.h"
#include "refiner/step_scan.h"
#include "refiner/trim_log.h"

int main(int argc, char* argv[]) {
    return common::runProgram("trovik", [&] {
        refiner::RefinerRun run;
        refiner::prepareFileSet(run, argc, argv);  // names, backups, opens
        refiner::scanSteps(run);                   // first pass: deck head, step positions
        refiner::trimLog(run);                     // second pass: trimmed log, final geometry
        refiner::archiveAndReport(run);            // archive, report, clean-up
    });
}
