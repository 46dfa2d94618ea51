// melvar's reading of any bytes as hin.cfg.
//
// Promises checked on every input, beyond the sanitizers' own:
// - reading ends after the whole file, with "Too many Gamess lines" or
//   with an unknown setting of [General] (its line number counted from 1,
//   its text a line as read); never with an I/O error;
// - the settings it leaves are usable: 1 to 10 GAMESS head lines, every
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
    if (reading == converter::ConfigurationReading::UnknownSetting) {
        fuzzing::require(unknown.number >= 1, "an unknown setting without its line number");
        requireKeptLine(unknown.text);
    }
    if (reading != converter::ConfigurationReading::Read) return 0;
    fuzzing::require(settings.gamessHeaderCount >= 1 && settings.gamessHeaderCount <= converter::gamessHeaderSlots,
                     "the GAMESS head has no line or too many");
    for (std::size_t i = 0; i < settings.gamessHeaderCount; ++i) requireKeptLine(settings.gamessHeaderLines[i]);
    requireKeptLine(settings.ampacKeywordLine);
    return 0;
}
