#include "converter/command_line.h"

#include <algorithm>

#include "common/console.h"
#include "common/file_cause.h"
#include "common/file_ops.h"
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
    const std::string lineNumber = std::to_string(unknown.number);
    switch (reading) {
    case ConfigurationReading::TooManyGamessLines: return Stop{StopCode::TooManyHeaderLines, {}};
    case ConfigurationReading::UnknownSetting: return Stop{StopCode::UnknownSetting, {lineNumber, unknown.text}};
    case ConfigurationReading::UnknownHeading: return Stop{StopCode::UnknownHeading, {lineNumber, unknown.text}};
    case ConfigurationReading::UnclosedGamessGroup:
        return Stop{StopCode::UnclosedGamessGroup, {lineNumber, unknown.text}};
    case ConfigurationReading::NotText: return Stop{StopCode::ConfigurationNotText, {}};
    case ConfigurationReading::Missing:
    case ConfigurationReading::Read: break;
    }
    return std::nullopt;
}

/// Why `argument` names no HIN file: its extension, or none.
std::string notHinCause(std::string_view argument) {
    if (argument.empty()) return "not a HIN file (an empty name)";
    const FileNameParts parts = splitFileName(argument);
    const std::string_view extension = argument.substr(parts.directory.size() + parts.namePart.size());
    if (extension.empty()) return "not a HIN file (no extension; .hin or .HIN names one)";
    return "not a HIN file (its extension is " + std::string(extension) + ", not .hin or .HIN)";
}

/// The words that are no options: the file names, a HIN file's or not.
std::vector<std::string> fileNamesOf(std::span<const std::string_view> arguments) {
    std::vector<std::string> names;
    for (std::string_view argument : arguments) {
        if (!isOption(argument)) names.emplace_back(argument);
    }
    return names;
}

}  // namespace

std::optional<Stop> openRunFiles(ConverterRun& run, const std::string& fileName) {
    run.hinFileName = fileName;
    run.hinBaseName = splitFileName(fileName).namePart;
    // An empty word stands for a name as any other, one that is no HIN file's.
    if (!isHinFileName(fileName)) {
        return Stop{StopCode::NotHin, {}, fileName.empty() ? "\"\"" : fileName, notHinCause(fileName)};
    }
    if (!run.hinFile.tryOpen(run.hinFileName)) {
        return Stop{StopCode::ReadingError, {}, fileName, common::describeOpenFailure(common::platform::lastError())};
    }
    // The first style in deck order names the deck: with AMPAC and GAMESS
    // both in force it is a ".dat" deck.
    const DeckStyle* namingStyle = run.settings.styles.first();
    run.deckName = run.hinBaseName;
    run.deckName += namingStyle != nullptr ? namingStyle->extension : noStyleDeckExtension;
    if (!createDeck(run)) {
        const common::platform::SystemError reason = common::platform::lastError();
        return Stop{StopCode::WritingError, {}, run.deckName, common::describeWriteFailure(run.deckName, reason)};
    }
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
    // --version answers the version alone, for scripts; --help lists the
    // options. Neither reads or creates any file, and nor does a long
    // option melvar does not know: a script that counts on --overwrite or
    // --quiet is told so before anything happens.
    for (std::string_view argument : arguments) {
        if (isOneOf(argument, versionWords)) return Stop{StopCode::Version, {}};
        if (isOneOf(argument, helpWords)) {
            printLines(bannerLines);
            return Stop{StopCode::Help, {}};
        }
        if (argument.starts_with(longOptionMark)) return Stop{StopCode::UnknownOption, {std::string(argument)}};
    }
    printLines(bannerLines);
    request.hinFileNames = fileNamesOf(arguments);
    // An empty word alone is a call without arguments; among two names or
    // more it is one name of them, which is no HIN file's.
    if (arguments.empty() || (arguments.front().empty() && request.hinFileNames.size() < 2)) {
        return Stop{StopCode::Usage, {}};
    }
    // A Windows device by a HIN file's name ("aux.hin", "con.hin") would be
    // read until the device ends, if ever: refused before any file is made.
    for (std::string_view argument : arguments) {
        if (!isOption(argument) && isHinFileName(argument) && common::isDeviceName(std::string(argument))) {
            return Stop{StopCode::HinIsADevice, {std::string(argument)}};
        }
    }
    if (std::optional<Stop> stop = configureRun(request.settings)) return stop;
    // Options act after hin.cfg and in order, so a later one wins, and for
    // every file alike; each file name is looked at in its own turn.
    for (std::string_view argument : arguments) {
        if (isOption(argument) && parseOption(request.settings, argument)) return Stop{StopCode::About, {}};
    }
    if (request.hinFileNames.empty()) return Stop{StopCode::ReadingError, {}, "", "no HIN file named"};
    return std::nullopt;
}

}  // namespace converter
