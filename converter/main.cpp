// melvar: turns the molecules of a HyperChem .hin file into an AMPAC or
// GAMESS input deck.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file_cause.h"
#include "common/system_arguments.h"
#include "common/system_console.h"
#include "converter/command_line.h"
#include "converter/conversion.h"
#include "converter/converter_run.h"
#include "converter/new_files.h"
#include "converter/parallel_atoms.h"
#include "converter/stop_codes.h"

namespace {

using namespace converter;

/// What standard error says of a stop that the conversion itself came to.
std::string causeOf(ConverterRun& run, StopCode code) {
    switch (code) {
    case StopCode::NoMolecule: {
        const std::string content = common::describeUnreadableContent(run.hinFileName);
        return content.empty() ? "no line begins with \"mol 1\"" : content;
    }
    case StopCode::DestroyedFile: return "the file ends inside an atom list";
    default: return "";
    }
}

/// Closes the HIN file and ends the file's run with the code's lines;
/// after "oK!", what is said of the molecule's charge comes first.
/// The deck has been put in place or abandoned before, so that a deck which
/// cannot be written out is reported as the failure it is, never as "oK!".
[[noreturn]] void endFile(ConverterRun& run, StopCode code) {
    run.hinFile.close();
    if (code == StopCode::Ok && !run.chargeNote.empty()) common::console().writeLine(run.chargeNote);
    stopWithMessage({code, {run.hinFileName}, run.hinFileName, causeOf(run, code)});
}

/// Converts the HIN file `fileName` with `settings` in `run`, a fresh one,
/// exactly as a run of its own would, and answers its exit status: it ends
/// as each log of a trovik call does, through common::runProgram, with its
/// own message, or its own diagnostic and exit status after a failure that
/// melvar does not handle.
int convertFile(ConverterRun& run, const ConverterSettings& settings, const std::string& fileName) {
    return common::runProgram(programName, [&] {
        run.settings = settings;
        run.parallel.threads = threadsForThisMachine();
        if (const std::optional<Stop> stop = openRunFiles(run, fileName)) stopWithMessage(*stop);
        endFile(run, convertIntoDeck(run));
    });
}

/// The whole run of melvar on its arguments (without the program name):
/// each name given is converted in turn, as a run of its own would convert
/// it, whatever became of the names before it. Answers the first exit
/// status that is not 0, or 0.
int runConverter(std::span<const std::string_view> arguments) {
    // The first file's buffers (the HIN file's, the deck's) are made before
    // hin.cfg's: made after it, they would come from the heap, where the C
    // library puts what is allocated after a large block has been freed,
    // and the run would take a quarter of a megabyte more at its peak.
    auto run = std::make_unique<ConverterRun>();
    // Banner, options, hin.cfg and the file names; a stop on the way ends
    // the call before any file is converted.
    RunRequest request;
    if (const std::optional<Stop> stop = prepareRun(request, arguments)) stopWithMessage(*stop);
    // The new files of runs that died, in the directory every deck goes to.
    eraseLeftoverNewFiles();
    int status = 0;
    for (const std::string& fileName : request.hinFileNames) {
        if (!run) run = std::make_unique<ConverterRun>();
        const int fileStatus = convertFile(*run, request.settings, fileName);
        run.reset();
        if (status == 0) status = fileStatus;
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    common::platform::takeArgumentsAsGiven(argc, argv);
    common::platform::keepConsoleWindowOfADoubleClick(programName, "water.hin");
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A failure that melvar does not handle gives its own exit status.
    return common::runProgram(programName, [&] { return runConverter(arguments); });
}
