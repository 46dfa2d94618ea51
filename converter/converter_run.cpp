#include "converter/converter_run.h"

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
    {StopCode::NoMolecule, ""},
    {StopCode::DestroyedFile, "Destroyed file"},
    {StopCode::Ok, "oK!"},
    {StopCode::TooManyHeaderLines, "Too many Gamess lines in hin.cfg"},
};

}  // namespace

std::string_view stopMessage(StopCode code) {
    for (const StopMessage& message : stopMessages) {
        if (message.code == code) return message.lines;
    }
    return {};
}

void stopWithMessage(ConverterRun& run, StopCode code) {
    run.hinFile.close();
    run.outputDeck.close();
    std::string_view lines = stopMessage(code);
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        common::console().writeLine(lines.substr(0, end));
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    throw ConverterStop{{}, code};
}

}  // namespace converter
