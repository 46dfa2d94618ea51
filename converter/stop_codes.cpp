#include "converter/stop_codes.h"

#include <string_view>

#include "common/console.h"
#include "common/file_cause.h"
#include "common/stop_table.h"

namespace converter {

namespace {

constexpr common::StopRow<StopCode> stopRows[] = {
    {StopCode::NotHin, 1, "This file not HIN"},
    {StopCode::Usage, 0,
     "Usage : Melvar FileName.hin [-K|/K]\n"
     "\n"
     "    K : A|a - Ampac Style Output\n"
     "        G|g - Gamess Style Output\n"
     "        I|i - Info about me (a little words)"},
    {StopCode::ReadingError, 1, "Reading Error"},
    {StopCode::WritingError, 1, "Writing Error"},
    {StopCode::NoMolecule, 1, "No molecule in {}"},
    {StopCode::DestroyedFile, 1, "Destroyed file"},
    {StopCode::Ok, 0, "oK!"},
    {StopCode::TooManyHeaderLines, 1, "Too many Gamess lines in hin.cfg"},
    {StopCode::About, 0,
     "melvar 1.0.0, written by the trovik and melvar developers (tm-dev)\n"
     "The trovik and melvar project (TaM), free software for chemists\n"
     "Made by its contributors, wherever in the world they are\n"
     "\n"
     "Field of work: preparing and tidying up quantum-chemistry calculations\n"
     "Contact: see the project's README for where to send questions and reports"},
    {StopCode::Version, 0, "melvar 1.0.0"},
    {StopCode::UnknownSetting, 1, "hin.cfg line {}: unknown setting {}"},
    {StopCode::HinIsADevice, 1, "{} is a device, not a file"},
    {StopCode::ConfigurationNotText, 1, "hin.cfg is not a text file (save it as ANSI or UTF-8)"},
    {StopCode::UnknownOption, 2, "melvar: unknown option {} (melvar --help lists them)"},
    // The usage line, then one line per option.
    {StopCode::Help, 0,
     "Usage : Melvar FileName.hin ... [-K|/K]\n"
     "\n"
     "  -a, /a         AMPAC deck (.dat): any option with an A\n"
     "  -g, /g         GAMESS deck (.inp): any option with a G, which wins over an A\n"
     "  -i, /i         about melvar: any option with an I; nothing is converted\n"
     "  -h, --help     this list of options\n"
     "  -V, --version  the version"},
    {StopCode::UnknownHeading, 1, "hin.cfg line {}: unknown heading {}"},
    {StopCode::UnclosedGamessGroup, 1, "hin.cfg line {}: the GAMESS group {} has no $END"},
};
static_assert(common::codesAreUnique(stopRows));

}  // namespace

void stopWithMessage(const Stop& stop) {
    const common::StopRow<StopCode>* row = common::rowOf(stopRows, stop.code);
    const std::vector<std::string_view> words(stop.words.begin(), stop.words.end());
    if (row != nullptr) common::writeMessage(row->lines, words);
    if (!stop.cause.empty()) common::reportCause(programName, stop.causeFile, stop.cause);
    throw common::PlannedStop{row != nullptr ? row->exitStatus : 1};
}

}  // namespace converter
