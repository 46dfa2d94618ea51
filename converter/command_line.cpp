#include "converter/command_line.h"

#include <algorithm>

#include "common/console.h"
#include "common/io_error.h"
#include "common/system_file.h"
#include "converter/config_file.h"
#include "converter/deck_file.h"
#include "converter/deck_writers.h"

namespace converter {

namespace {

constexpr std::string_view bannerLines[] = {
    "melvar 1.0.0 - HyperChem .hin to AMPAC/GAMESS input deck converter",
    "Written by the trovik and melvar developers",
    "",
};

// The words every command-line program takes: they are whole words, never
// read for option letters (the I in "--version" asks for no about text).
constexpr std::string_view helpWords[] = {"--help", "-h"};
constexpr std::string_view versionWords[] = {"--version", "-V"};

constexpr std::size_t maxExtension = 4;  // the '.' and three letters
constexpr std::string_view hinExtensions[] = {".hin", ".HIN"};
// With no style in force the deck is named as a GAMESS deck, and stays empty.
constexpr std::string_view noStyleDeckExtension = ".inp";

template <std::size_t N>
bool isOneOf(std::string_view word, const std::string_view (&words)[N]) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

void printLines(std::span<const std::string_view> lines) {
    for (std::string_view line : lines) common::console().writeLine(line);
}

/// Reads hin.cfg, writing the default file first when there is none.
/// Answers the stop when the file is refused.
std::optional<StopCode> configureRun(ConverterRun& run) {
    ConfigurationReading reading = readConfiguration(run.settings);
    if (reading == ConfigurationReading::Missing) {
        // Only a missing file is replaced by the defaults: one that failed
        // to open for another reason holds the user's settings.
        const common::platform::SystemError reason = common::platform::lastError();
        if (common::platform::classifyError(reason) != common::platform::FileFault::NoSuchFile) {
            throw common::IoError::fromSystemError(reason, common::IoOperation::Opening,
                                                   std::string(configurationFileName));
        }
        createDefaultConfiguration();
        // Should even the new file be unreadable, the defaults stand.
        reading = readConfiguration(run.settings);
    }
    if (reading == ConfigurationReading::TooManyGamessLines) return StopCode::TooManyHeaderLines;
    return std::nullopt;
}

/// Takes one file-name argument: stops with NotHin unless its extension is
/// exactly ".hin" or ".HIN"; otherwise it becomes the file to convert.
bool takeFileName(ConverterRun& run, std::string_view argument) {
    const FileNameParts parts = splitFileName(argument);
    if (!isOneOf(parts.extension, hinExtensions)) return false;
    run.hinFileName = argument;
    run.hinBaseName = parts.namePart;
    return true;
}

/// Opens the HIN file and creates the new deck beside its name in the
/// current directory.
std::optional<StopCode> openRunFiles(ConverterRun& run) {
    if (run.hinFileName.empty() || !run.hinFile.tryOpen(run.hinFileName)) return StopCode::ReadingError;
    // The first style in deck order names the deck: with AMPAC and GAMESS
    // both in force it is a ".dat" deck.
    const DeckStyle* namingStyle = run.settings.styles.first();
    run.deckName = run.hinBaseName;
    run.deckName += namingStyle != nullptr ? namingStyle->extension : noStyleDeckExtension;
    if (!createDeck(run)) return StopCode::WritingError;
    return std::nullopt;
}

}  // namespace

FileNameParts splitFileName(std::string_view argument) {
    FileNameParts parts;
    const std::size_t lastSeparator = argument.find_last_of("\\:/");
    const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    parts.directory = argument.substr(0, nameStart);
    const std::string_view fileName = argument.substr(nameStart);
    const std::size_t dot = fileName.find('.');
    parts.namePart = fileName.substr(0, dot);
    if (dot != std::string_view::npos) parts.extension = fileName.substr(dot, maxExtension);
    return parts;
}

bool isOption(std::string_view argument) {
    if (argument.empty()) return false;
    if (argument.front() == '-') return true;
    return argument.front() == '/' && argument.find_first_of("/.", 1) == std::string_view::npos;
}

bool parseOption(ConverterSettings& settings, std::string_view argument) {
    const std::string letters = common::upperCased(argument);
    if (letters.find('A') != std::string::npos) settings.styles.selectOnly(ampacDeck);
    // Tested after A, so that "-GAMESS" (which holds an A) selects GAMESS.
    if (letters.find('G') != std::string::npos) settings.styles.selectOnly(gamessDeck);
    return letters.find('I') != std::string::npos;
}

std::optional<StopCode> prepareRun(ConverterRun& run, std::span<const std::string_view> arguments) {
    // --version answers the version alone, for scripts; --help gives what a
    // run without arguments gives. Neither reads or creates any file.
    for (std::string_view argument : arguments) {
        if (isOneOf(argument, versionWords)) return StopCode::Version;
        if (isOneOf(argument, helpWords)) {
            printLines(bannerLines);
            return StopCode::Usage;
        }
    }
    printLines(bannerLines);
    if (arguments.empty() || arguments.front().empty()) return StopCode::Usage;
    if (const std::optional<StopCode> stop = configureRun(run)) return stop;
    // Options act after hin.cfg and in order, so a later one wins; every
    // file name is checked, and the last one is converted.
    for (std::string_view argument : arguments) {
        if (isOption(argument)) {
            if (parseOption(run.settings, argument)) return StopCode::About;
        } else if (!takeFileName(run, argument)) {
            return StopCode::NotHin;
        }
    }
    return openRunFiles(run);
}

}  // namespace converter
