#include "refiner/stop_codes.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

#include "common/console.h"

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

/// Colours only make sense on a terminal, and NO_COLOR asks for none.
bool useColour() { return ::isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr; }

std::string_view messageOf(StopCode code) {
    switch (code) {
    case StopCode::Usage: break;
    case StopCode::LogNotFound: return "Gamess file not found";
    case StopCode::TmpNotCreated: return "Can't create <tmpfile>";
    case StopCode::DeckNotCreated: return "Can't create <inpfile>";
    case StopCode::NoStepHeader: return "Unexpected error";
    }
    return {};
}

void showUsageBanner() {
    common::Console& out = common::console();
    const bool colour = useColour();
    if (colour) out.write(brightGreen);
    for (std::string_view line : usageBanner) out.writeLine(line);
    if (colour) out.write(defaultForeground);
    out.write(" ");
}

}  // namespace

void stopWithMessage(StopCode code) {
    if (code == StopCode::Usage) showUsageBanner();
    else common::console().writeLine(messageOf(code));
    throw common::PlannedStop{};
}

}  // namespace refiner
