#include "converter/config_file.h"

#include <optional>

#include "common/console.h"
#include "common/file_ops.h"
#include "common/io_error.h"
#include "converter/deck_writers.h"

namespace converter {

namespace {

// Key phrases, found anywhere in a line once its letters are capitals, so a
// heading such as "[Append to Ampac]" matches whatever its brackets and case.
constexpr std::string_view styleKey = "TRANSFORM DEFAULT TO";
constexpr std::string_view gamessStyleWord = "GAMESS";
constexpr std::string_view gamessSectionKey = "APPEND TO GAMESS";
constexpr std::string_view ampacSectionKey = "APPEND TO AMPAC";
// A GAMESS head line is a card such as " $BASIS  GBASIS=PM3 $END"; the first
// line without a "$" closes the section and still belongs to it.
constexpr char gamessCardMark = '$';

constexpr std::string_view defaultConfiguration[] = {
    "[General]",
    "Transform Default To Gamess",
    "",
    "[Append to Ampac]",
    "PM3 BONDS XYZ",
    "",
    "[Append to Gamess]",
    " $CONTRL SCFTYP=RHF RUNTYP=OPTIMIZE EXETYP=EXE COORD=CART $END",
    " $STATPT NSTEP=500 NPRT=-2 $END",
    " $BASIS  GBASIS=PM3 $END",
};

bool holds(std::string_view line, std::string_view phrase) { return line.find(phrase) != std::string_view::npos; }

/// The next line as written, cut to its first 80 characters; the rest of the
/// line and its line end are passed over.
std::string readConfiguredLine(common::TextReader& file) {
    std::string line(file.readUpTo(maxConfiguredLine));
    file.skipLine();
    return line;
}

/// Stores the lines after an "Append to Gamess" line, up to and including the
/// first without a "$" (or the end of the file), and answers the last one;
/// nothing when the section has more lines than there are slots.
std::optional<std::string> readGamessSection(ConverterSettings& settings, common::TextReader& file) {
    std::size_t stored = 0;
    for (;;) {
        std::string line = readConfiguredLine(file);
        // Dropping cards would give a deck without some of the user's cards.
        if (stored == gamessHeaderSlots) return std::nullopt;
        settings.gamessHeaderLines[stored++] = line;
        if (line.find(gamessCardMark) == std::string::npos || file.atEnd()) {
            settings.gamessHeaderCount = static_cast<std::uint8_t>(stored);
            return line;
        }
    }
}

}  // namespace

ConfigurationReading readConfiguration(ConverterSettings& settings, const std::string& path) {
    common::TextReader file;
    if (!file.tryOpen(path)) return ConfigurationReading::Missing;
    // The end-of-file test comes last, so an empty file is one empty line.
    do {
        std::string line = common::upperCased(readConfiguredLine(file));
        if (holds(line, styleKey)) {
            // Only the named style is turned on: two style lines naming
            // different styles leave both on.
            settings.styles.turnOn(holds(line, gamessStyleWord) ? gamessDeck : ampacDeck);
        }
        // The line that closes a GAMESS section is tested for the AMPAC key
        // below as written, not in capitals.
        if (holds(line, gamessSectionKey)) {
            std::optional<std::string> closingLine = readGamessSection(settings, file);
            if (!closingLine) return ConfigurationReading::TooManyGamessLines;
            line = std::move(*closingLine);
        }
        if (holds(line, ampacSectionKey)) settings.ampacKeywordLine = readConfiguredLine(file);
    } while (!file.atEnd());
    file.close();
    return ConfigurationReading::Read;
}

void createDefaultConfiguration(const std::string& path) {
    common::console().writeLine("hin.cfg does not exist: creating it with the default settings");
    // Written whole beside its name first, so that no melvar started at the
    // same moment ever reads half a file, and made durable before it counts.
    std::string newName;
    const common::platform::FileHandle fd = common::tryCreateFileBeside(path, ".melvar-", newName);
    if (fd == common::platform::noFile) {
        throw common::IoError::fromSystemError(common::platform::lastError(), common::IoOperation::Creating, path);
    }
    common::TextWriter file;
    file.adopt(fd, path);
    try {
        for (std::string_view line : defaultConfiguration) file.writeLine(line);
        file.sync();
        file.close();
        // Where another melvar has made hin.cfg meanwhile, that one stays
        // and is read: both hold the same defaults, or the user's own lines.
        if (!common::renameUnlessTaken(newName, path)) common::tryEraseFile(newName);
        common::syncDirectoryOf(path);
    } catch (...) {
        file.discard();
        common::tryEraseFile(newName);
        throw;
    }
}

}  // namespace converter
