#include "converter/converter_run.h"

#include <optional>

#include "common/console.h"
#include "converter/command_line.h"
#include "converter/conversion.h"
#include "converter/parallel_atoms.h"

namespace converter {

namespace {

struct StopMessage {
    StopCode code;
    std::string_view lines;
};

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
    {StopCode::NoMolecule, "No molecule in "},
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
};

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
        default:
            return 1;
    }
}

int stopWithMessage(ConverterRun& run, StopCode code) {
    run.hinFile.close();
    std::string_view lines = stopMessage(code);
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        if (code == StopCode::NoMolecule) {
            common::console().writeLine(std::string(line) + run.hinFileName);
        } else {
            common::console().writeLine(line);
        }
    }
    return exitStatusOf(code);
}

int runConverter(std::span<const std::string_view> arguments) {
    ConverterRun run;
    // Banner, hin.cfg, the arguments, the HIN file and the new deck; a stop
    // on the way ends the run before anything is converted.
    if (const std::optional<StopCode> stop = prepareRun(run, arguments)) return stopWithMessage(run, *stop);
    run.parallel.threads = threadsForThisMachine();
    return stopWithMessage(run, convertIntoDeck(run));
}

}  // namespace converter
