#include "refiner/stop_codes.h"

#include <cstdlib>
#include <string_view>

#include "common/console.h"
#include "common/file_cause.h"
#include "common/stop_table.h"
#include "common/system_console.h"

namespace refiner {

namespace {

// "{}" in the lines: the subject, then the other name.
constexpr common::StopRow<StopCode> stopRows[] = {
    {StopCode::Usage, 0,
     "Trovik - the GAMESS optimisation log refiner\n"
     "  Rebuilds a restart deck from the final geometry, trims the log to its\n"
     "  last step and archives the results. From the trovik and melvar project,\n"
     "  by its developers; see the project's README for help and contact.\n"
     "\n"
     "Usage : Trovik GmsFile"},
    {StopCode::LogNotFound, 1, "Gamess file not found"},
    {StopCode::TmpNotCreated, 1, "Can't create <{}>"},
    {StopCode::DeckNotCreated, 1, "Can't create <inpfile>"},
    {StopCode::NoStepHeader, 1, "Unexpected error"},
    {StopCode::BeingRefined, 1, "{} is being refined by another trovik"},
    {StopCode::NoFinalGeometry, 1, "No final geometry found in {} - left as it is"},
    {StopCode::LogReadOnly, 1, "{} is read-only - left as it is"},
    {StopCode::ZipLibraryMissing, 1, "{} is missing beside trovik.exe - nothing was archived"},
    {StopCode::LogIsItsDeck, 1, "{} would be replaced by its own deck - rename it to {}.log"},
    {StopCode::StillBeingWritten, 1, "{} is still being written by another program - left as it is"},
    {StopCode::LogIsADevice, 1, "{} is a device, not a file"},
    {StopCode::ArchiveInUse, 1, "{} is in use by another program - left as it is"},
    {StopCode::ArchiveReadOnly, 1, "{} is read-only - left as it is"},
    {StopCode::ZipLibraryUnloadable, 1, "{} beside trovik.exe cannot be loaded"},
    {StopCode::Version, 0, "trovik " TROVIK_VERSION},
    {StopCode::UnknownOption, 2, "trovik: unknown option {} (trovik --help lists them)"},
    // What --help adds to the usage banner: one line per option.
    {StopCode::Help, 0,
     "  -h, --help     this list of options\n"
     "  -V, --version  the version\n"
     "  --best         restart from the step of lowest energy (SADPOINT: of smallest RMS gradient)\n"
     "  --             every word after it is a log, one beginning with - too"},
};

static_assert(common::codesAreUnique(stopRows));

/// The row of `code`; every code has one.
const common::StopRow<StopCode>& stopRowOf(StopCode code) {
    const common::StopRow<StopCode>* row = common::rowOf(stopRows, code);
    return row != nullptr ? *row : stopRows[0];
}

// Palette colour 10 of the PC text screen is bright green; colour 7 is the
// normal foreground, which on a terminal is its own default colour.
constexpr std::string_view brightGreen = "\x1b[92m";
constexpr std::string_view defaultForeground = "\x1b[39m";

/// Colours only make sense on a terminal that takes them (a Windows console
/// once its virtual-terminal processing is on), and NO_COLOR asks for none:
/// then the console is not even asked.
bool useColour() { return std::getenv("NO_COLOR") == nullptr && common::platform::enableTerminalColours(); }

/// The usage banner, bright green where the console takes colours, and
/// with `withOptions` the options after it.
void showUsageBanner(bool withOptions) {
    common::Console& out = common::console();
    const bool colour = useColour();
    if (colour) out.write(brightGreen);
    common::writeMessage(stopRowOf(StopCode::Usage).lines);
    if (withOptions) {
        out.writeLine("");
        common::writeMessage(stopRowOf(StopCode::Help).lines);
    }
    if (colour) out.write(defaultForeground);
    if (!withOptions) out.write(" ");
}

}  // namespace

void stopWithMessage(StopCode code, std::string_view subject, std::string_view other) {
    const common::StopRow<StopCode>& message = stopRowOf(code);
    if (code == StopCode::Usage || code == StopCode::Help) {
        showUsageBanner(code == StopCode::Help);
    } else {
        const std::string_view words[] = {subject, other};
        common::writeMessage(message.lines, words);
    }
    throw common::PlannedStop{message.exitStatus};
}

void stopWithCause(StopCode code, std::string_view file, std::string_view cause, std::string_view subject) {
    const common::StopRow<StopCode>& message = stopRowOf(code);
    const std::string_view words[] = {subject};
    common::writeMessage(message.lines, words);
    common::reportCause(programName, file, cause);
    throw common::PlannedStop{message.exitStatus};
}

}  // namespace refiner
