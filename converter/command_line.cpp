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
// Every other word that begins so is a long option melvar does not have.
constexpr std::string_view longOptionMark = "--";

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
std::optional<Stop> configureRun(ConverterSettings& settings) {
    ConfigurationLine unknown;
    ConfigurationReading reading = readConfiguration(settings, std::string(configurationFileName), &unknown);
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
        reading = readConfiguration(settings, std::string(configurationFileName), &unknown);
    }
    if (reading == ConfigurationReading::TooManyGamessLines) return Stop{StopCode::TooManyHeaderLines, {}};
    if (reading == ConfigurationReading::UnknownSetting) {
        return Stop{StopCode::UnknownSetting, {std::to_string(unknown.number), unknown.text}};
    }
    return std::nullopt;
}

}  // namespace

std::optional<StopCode> openRunFiles(ConverterRun& run, const std::string& fileName) {
    run.hinFileName = fileName;
    run.hinBaseName = splitFileName(fileName).namePart;
    if (!run.hinFile.tryOpen(run.hinFileName)) return StopCode::ReadingError;
    // The first style in deck order names the deck: with AMPAC and GAMESS
    // both in force it is a ".dat" deck.
    const DeckStyle* namingStyle = run.settings.styles.first();
    run.deckName = run.hinBaseName;
    run.deckName += namingStyle != nullptr ? namingStyle->extension : noStyleDeckExtension;
    if (!createDeck(run)) return StopCode::WritingError;
    return std::nullopt;
}

FileNameParts splitFileName(std::string_view argument) {
    FileNameParts parts;
    const std::size_t lastSeparator = argument.find_last_of("\\:/");
    const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    parts.directory = argument.substr(0, nameStart);
    const std::string_view fileName = argument.substr(nameStart);
    const std::size_t dot = fileName.rfind('.');
    parts.namePart = fileName.substr(0, dot);
    if (dot != std::string_view::npos) parts.extension = fileName.substr(dot, maxExtension);
    return parts;
}

bool isHinFileName(std::string_view argument) { return isOneOf(splitFileName(argument).extension, hinExtensions); }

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

std::optional<Stop> prepareRun(RunRequest& request, std::span<const std::string_view> arguments) {
    // --version answers the version alone, for scripts; --help gives what a
    // run without arguments gives. Neither reads or creates any file, and
    // nor does a long option melvar does not know: a script that counts on
    // --overwrite or --quiet is told so before anything happens.
    for (std::string_view argument : arguments) {
        if (isOneOf(argument, versionWords)) return Stop{StopCode::Version, {}};
        if (isOneOf(argument, helpWords)) {
            printLines(bannerLines);
            return Stop{StopCode::Usage, {}};
        }
        if (argument.starts_with(longOptionMark)) return Stop{StopCode::UnknownOption, {std::string(argument)}};
    }
    printLines(bannerLines);
    if (arguments.empty() || arguments.front().empty()) return Stop{StopCode::Usage, {}};
    if (std::optional<Stop> stop = configureRun(request.settings)) return stop;
    // Options act after hin.cfg and in order, so a later one wins, and for
    // every file alike; every file name is checked before any is converted.
    for (std::string_view argument : arguments) {
        if (isOption(argument)) {
            if (parseOption(request.settings, argument)) return Stop{StopCode::About, {}};
        } else if (!isHinFileName(argument)) {
            return Stop{StopCode::NotHin, {}};
        } else {
            request.hinFileNames.emplace_back(argument);
        }
    }
    if (request.hinFileNames.empty()) return Stop{StopCode::ReadingError, {}};
    return std::nullopt;
}

}  // namespace converter
