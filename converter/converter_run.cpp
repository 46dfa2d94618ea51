#include "converter/converter_run.h"

#include <memory>
#include <optional>

#include "common/console.h"
#include "common/io_error.h"
#include "converter/command_line.h"
#include "converter/conversion.h"
#include "converter/new_files.h"
#include "converter/parallel_atoms.h"

namespace converter {

namespace {

struct StopMessage {
    StopCode code;
    std::string_view lines;
};

constexpr std::string_view programName = "melvar";

constexpr StopMessage stopMessages[] = {
    {StopCode::NotHin, "This file not HIN"},
    {StopCode::Usage,
     "Usage : Melvar FileName.hin [-K|/K]\n"
     "\n"
     "    K : A|a - Ampac Style Output\n"
     "        G|g - Gamess Style Output\n"
     "        I|i - Info about me (a little words)"},
    {StopCode::ReadingError, "Reading Error"},
    {StopCode::WritingError, "Writing Error"},
    {StopCode::NoMolecule, "No molecule in {}"},
    {StopCode::DestroyedFile, "Destroyed file"},
    {StopCode::Ok, "oK!"},
    {StopCode::TooManyHeaderLines, "Too many Gamess lines in hin.cfg"},
    {StopCode::About,
     "melvar 1.0.0, written by the trovik and melvar developers (tm-dev)\n"
     "The trovik and melvar project (TaM), free software for chemists\n"
     "Made by its contributors, wherever in the world they are\n"
     "\n"
     "Field of work: preparing and tidying up quantum-chemistry calculations\n"
     "Contact: see the project's README for where to send questions and reports"},
    {StopCode::Version, "melvar 1.0.0"},
    {StopCode::UnknownSetting, "hin.cfg line {}: unknown setting {}"},
    {StopCode::UnknownOption, "melvar: unknown option {} (melvar --help lists them)"},
};

constexpr std::string_view wordMark = "{}";

/// Prints the lines of `code`, each "{}" replaced by the next of `words`.
void printStopLines(StopCode code, const std::vector<std::string>& words) {
    std::string_view lines = stopMessage(code);
    std::size_t nextWord = 0;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        std::string line(lines.substr(0, end));
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        for (std::size_t mark = line.find(wordMark); mark != std::string::npos && nextWord < words.size();
             mark = line.find(wordMark, mark + words[nextWord++].size())) {
            line.replace(mark, wordMark.size(), words[nextWord]);
        }
        common::console().writeLine(line);
    }
}

/// Converts the HIN file `fileName` with `settings` in `run`, a fresh one,
/// as a run of its own would, and answers its exit status.
int convertFile(ConverterRun& run, const ConverterSettings& settings, const std::string& fileName) {
    run.settings = settings;
    run.parallel.threads = threadsForThisMachine();
    try {
        if (const std::optional<StopCode> stop = openRunFiles(run, fileName)) return stopWithMessage(run, *stop);
        return stopWithMessage(run, convertIntoDeck(run));
    } catch (const common::IoError& failure) {
        // The console is every file's: a failure there ends the whole run.
        if (failure.file() == common::standardOutputName) throw;
        common::reportFailure(programName, failure);
        return static_cast<int>(failure.code());
    }
}

}  // namespace

std::string_view stopMessage(StopCode code) {
    for (const StopMessage& message : stopMessages) {
        if (message.code == code) return message.lines;
    }
    return {};
}

int exitStatusOf(StopCode code) {
    switch (code) {
        case StopCode::Ok:
        case StopCode::Usage:
        case StopCode::About:
        case StopCode::Version:
            return 0;
        case StopCode::UnknownOption:
            return 2;
        default:
            return 1;
    }
}

int stopRun(const Stop& stop) {
    printStopLines(stop.code, stop.words);
    return exitStatusOf(stop.code);
}

int stopWithMessage(ConverterRun& run, StopCode code) {
    run.hinFile.close();
    if (code == StopCode::Ok && !run.chargeNote.empty()) common::console().writeLine(run.chargeNote);
    printStopLines(code, {run.hinFileName});
    return exitStatusOf(code);
}

int runConverter(std::span<const std::string_view> arguments) {
    // The first file's buffers (the HIN file's, the deck's) are made before
    // hin.cfg's: made after it, they would come from the heap, where the C
    // library puts what is allocated after a large block has been freed,
    // and the run would take a quarter of a megabyte more at its peak.
    auto run = std::make_unique<ConverterRun>();
    // Banner, options, hin.cfg and the file names; a stop on the way ends
    // the run before any file is converted.
    RunRequest request;
    if (const std::optional<Stop> stop = prepareRun(request, arguments)) return stopRun(*stop);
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

}  // namespace converter
