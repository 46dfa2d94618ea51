#include "converter/config_file.h"

#include <cerrno>

#include "common/io_error.h"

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
/// first without a "$" (or the end of the file), and answers the last one.
std::string readGamessSection(ConverterRun& run, common::TextReader& file) {
    std::size_t stored = 0;
    for (;;) {
        std::string line = readConfiguredLine(file);
        // Dropping cards would give a deck without some of the user's cards.
        if (stored == gamessHeaderSlots) stopWithMessage(run, StopCode::TooManyHeaderLines);
        run.settings.gamessHeaderLines[stored++] = line;
        if (line.find(gamessCardMark) == std::string::npos || file.atEnd()) {
            run.settings.gamessHeaderCount = static_cast<std::uint8_t>(stored);
            return line;
        }
    }
}

}  // namespace

bool readConfiguration(ConverterRun& run, const std::string& path) {
    common::TextReader file;
    if (!file.tryOpen(path)) return false;
    ConverterSettings& settings = run.settings;
    // The end-of-file test comes last, so an empty file is one empty line.
    do {
        std::string line = common::upperCased(readConfiguredLine(file));
        if (holds(line, styleKey)) {
            // Only the named style is turned on: two style lines naming
            // different styles leave both on.
            if (holds(line, gamessStyleWord))
                settings.gamessStyle = true;
            else
                settings.ampacStyle = true;
        }
        // The line that closes a GAMESS section is tested for the AMPAC key
        // below as written, not in capitals.
        if (holds(line, gamessSectionKey)) line = readGamessSection(run, file);
        if (holds(line, ampacSectionKey)) settings.ampacKeywordLine = readConfiguredLine(file);
    } while (!file.atEnd());
    file.close();
    return true;
}

void createDefaultConfiguration(const std::string& path) {
    common::console().writeLine("hin.cfg does not exist: creating it with the default settings");
    common::TextWriter file;
    if (!file.tryCreate(path)) throw common::IoError::fromErrno(errno, common::IoOperation::Creating, path);
    for (std::string_view line : defaultConfiguration) file.writeLine(line);
    file.close();
}

}  // namespace converter
