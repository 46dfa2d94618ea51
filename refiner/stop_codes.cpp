#include "refiner/stop_codes.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/system_console.h"

namespace refiner {

namespace {

// Palette colour 10 of the PC text screen is bright green; colour 7 is the
// normal foreground, which on a terminal is its own default colour.
constexpr std::string_view brightGreen = "\x1b[92m";
constexpr std::string_view defaultForeground = "\x1b[39m";

constexpr std::string_view usageBanner[] = {
    "Trovik - the GAMESS optimisation log refiner",
    "  Rebuilds a restart deck from the final geometry, trims the log to its",
    "  last step and archives the results. From the trovik and melvar project,",
    "  by its developers; see the project's README for help and contact.",
    "",
    "Usage : Trovik GmsFile",
};

/// Colours only make sense on a terminal that takes them (a Windows console
/// once its virtual-terminal processing is on), and NO_COLOR asks for none:
/// then the console is not even asked.
bool useColour() { return std::getenv("NO_COLOR") == nullptr && common::platform::enableTerminalColours(); }

std::string messageOf(StopCode code, std::string_view subject, std::string_view other) {
    switch (code) {
    case StopCode::Usage: break;
    case StopCode::LogNotFound: return "Gamess file not found";
    case StopCode::TmpNotCreated: return "Can't create <" + std::string(subject) + ">";
    case StopCode::DeckNotCreated: return "Can't create <inpfile>";
    case StopCode::NoStepHeader: return "Unexpected error";
    case StopCode::BeingRefined: return std::string(subject) + " is being refined by another trovik";
    case StopCode::NoFinalGeometry: return "No final geometry found in " + std::string(subject) + " - left as it is";
    case StopCode::StillBeingWritten:
        return std::string(subject) + " is still being written by another program - left as it is";
    case StopCode::LogIsItsDeck:
        return std::string(subject) + " would be replaced by its own deck - rename it to " + std::string(other) + ".log";
    case StopCode::LogReadOnly: return std::string(subject) + " is read-only - left as it is";
    case StopCode::ZipLibraryMissing: return std::string(subject) + " is missing beside trovik.exe - nothing was archived";
    }
    return {};
}

}  // namespace

void showUsageBanner() {
    common::Console& out = common::console();
    const bool colour = useColour();
    if (colour) out.write(brightGreen);
    for (std::string_view line : usageBanner) out.writeLine(line);
    if (colour) out.write(defaultForeground);
    out.write(" ");
}

void showVersion() { common::console().writeLine("trovik " TROVIK_VERSION); }

void stopWithMessage(StopCode code, std::string_view subject, std::string_view other) {
    if (code == StopCode::Usage) {
        showUsageBanner();
        throw RefinerStop{{}, 0};
    }
    common::console().writeLine(messageOf(code, subject, other));
    throw RefinerStop{{}, 1};
}

}  // namespace refiner
