#include "converter/command_line.h"

#include <algorithm>
#include <cerrno>

#include "common/io_error.h"
#include "converter/config_file.h"

namespace converter {

namespace {

constexpr std::string_view bannerLines[] = {
    "melvar 1.0.0 - HyperChem .hin to AMPAC/GAMESS input deck converter",
    "Written by the trovik and melvar developers",
    "",
};

constexpr std::string_view aboutLines[] = {
    "melvar 1.0.0, written by the trovik and melvar developers (tm-dev)",
    "The trovik and melvar project (TaM), free software for chemists",
    "Made by its contributors, wherever in the world they are",
    "",
    "Field of work: preparing and tidying up quantum-chemistry calculations",
    "Contact: see the project's README for where to send questions and reports",
};

constexpr std::size_t maxNamePart = 8;
constexpr std::size_t maxExtension = 4;  // the '.' and three letters
constexpr std::string_view hinExtensions[] = {".hin", ".HIN"};
constexpr std::string_view ampacDeckExtension = ".dat";
constexpr std::string_view gamessDeckExtension = ".inp";

void printLines(std::span<const std::string_view> lines) {
    for (std::string_view line : lines) common::console().writeLine(line);
}

/// Reads hin.cfg, writing the default file first when there is none.
void configureRun(ConverterRun& run) {
    if (readConfiguration(run)) return;
    // Only a missing file is replaced by the defaults: one that failed to
    // open for another reason holds the user's settings.
    if (errno != ENOENT) {
        throw common::IoError::fromErrno(errno, common::IoOperation::Opening, std::string(configurationFileName));
    }
    createDefaultConfiguration();
    // Should even the new file be unreadable, the defaults stand.
    readConfiguration(run);
}

/// Takes one file-name argument: stops with NotHin unless its extension is
/// exactly ".hin" or ".HIN"; otherwise it becomes the file to convert.
void takeFileName(ConverterRun& run, std::string_view argument) {
    const FileNameParts parts = splitFileName(argument);
    if (std::find(std::begin(hinExtensions), std::end(hinExtensions), parts.extension) == std::end(hinExtensions)) {
        stopWithMessage(run, StopCode::NotHin);
    }
    run.hinFileName = argument;
    run.hinBaseName = parts.namePart;
}

/// Opens the HIN file and creates the empty deck in the current directory.
void openRunFiles(ConverterRun& run) {
    if (run.hinFileName.empty() || !run.hinFile.tryOpen(run.hinFileName)) stopWithMessage(run, StopCode::ReadingError);
    // Only the AMPAC flag names the deck: with both styles, or neither, the
    // deck is ".dat" resp. ".inp" all the same.
    std::string deckName = run.hinBaseName;
    deckName += run.settings.ampacStyle ? ampacDeckExtension : gamessDeckExtension;
    if (!run.outputDeck.tryCreate(deckName)) stopWithMessage(run, StopCode::WritingError);
}

}  // namespace

FileNameParts splitFileName(std::string_view argument) {
    FileNameParts parts;
    const std::size_t lastSeparator = argument.find_last_of("\\:/");
    const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    parts.directory = argument.substr(0, nameStart);
    const std::string_view fileName = argument.substr(nameStart);
    const std::size_t dot = fileName.find('.');
    parts.namePart = fileName.substr(0, std::min(dot, maxNamePart));
    if (dot != std::string_view::npos) parts.extension = fileName.substr(dot, maxExtension);
    return parts;
}

bool isOption(std::string_view argument) {
    return !argument.empty() && (argument.front() == '/' || argument.front() == '-');
}

void parseOption(ConverterSettings& settings, std::string_view argument) {
    const std::string letters = common::upperCased(argument);
    if (letters.find('A') != std::string::npos) {
        settings.ampacStyle = true;
        settings.gamessStyle = false;
    }
    // Tested after A, so that "-GAMESS" (which holds an A) selects GAMESS.
    if (letters.find('G') != std::string::npos) {
        settings.gamessStyle = true;
        settings.ampacStyle = false;
    }
    if (letters.find('I') != std::string::npos) {
        showAboutText();
        throw common::PlannedStop{};
    }
}

void showAboutText() { printLines(aboutLines); }

void prepareRun(ConverterRun& run, std::span<const std::string_view> arguments) {
    printLines(bannerLines);
    if (arguments.empty() || arguments.front().empty()) stopWithMessage(run, StopCode::Usage);
    configureRun(run);
    // Options act after hin.cfg and in order, so a later one wins; every
    // file name is checked, and the last one is converted.
    for (std::string_view argument : arguments) {
        if (isOption(argument))
            parseOption(run.settings, argument);
        else
            takeFileName(run, argument);
    }
    openRunFiles(run);
}

}  // namespace converter
