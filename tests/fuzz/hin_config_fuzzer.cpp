// melvar's reading of any bytes as hin.cfg.
//
// Promises checked on every input, beyond the sanitizers' own:
// - reading ends after the whole file, with "Too many Gamess lines", with
//   an unknown setting of [General] or an unknown heading (its line number
//   counted from 1, its text a line as read), or with a GAMESS group
//   without its $END (the line it opens on, its name); never with an I/O
//   error;
// - the settings it leaves are usable: 1 to 10,000 GAMESS head lines, every
//   kept line at most 80 characters and free of line ends and Ctrl-Z.

#include <cstdint>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/dos_text.h"
#include "common/io_error.h"
#include "converter/config_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void requireKeptLine(std::string_view line) {
    fuzzing::require(line.size() <= converter::maxConfiguredLine, "a kept line is longer than 80 characters");
    fuzzing::require(line.find_first_of("\r\n\x1A") == std::string_view::npos, "a kept line holds a line end");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int file = fuzzing::memoryFileWith(std::string_view(reinterpret_cast<const char*>(data), size));
    converter::ConverterSettings settings;
    converter::ConfigurationReading reading = converter::ConfigurationReading::Missing;
    converter::ConfigurationLine unknown;
    try {
        reading = converter::readConfiguration(settings, "/proc/self/fd/" + std::to_string(file), &unknown);
        fuzzing::require(reading != converter::ConfigurationReading::Missing, "an open configuration file was not read");
    } catch (const common::IoError& failure) {
        fuzzing::reportFinding(failure.diagnostic("melvar"));
    }
    ::close(file);
    if (reading == converter::ConfigurationReading::UnknownSetting ||
        reading == converter::ConfigurationReading::UnknownHeading ||
        reading == converter::ConfigurationReading::UnclosedGamessGroup) {
        fuzzing::require(unknown.number >= 1, "a refused line without its line number");
        requireKeptLine(unknown.text);
    }
    if (reading == converter::ConfigurationReading::UnclosedGamessGroup) {
        fuzzing::require(unknown.text.starts_with("$") && unknown.text.size() > 1, "an open group without its name");
    }
    if (reading != converter::ConfigurationReading::Read) return 0;
    const std::size_t cards = settings.gamessHeaderLines.size();
    fuzzing::require(cards >= 1 && cards <= converter::gamessHeaderSlots, "the GAMESS head has no line or too many");
    for (const std::string& card : settings.gamessHeaderLines) requireKeptLine(card);
    requireKeptLine(settings.ampacKeywordLine);
    return 0;
}
