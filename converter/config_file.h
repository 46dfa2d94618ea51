#pragma once
// hin.cfg: the user's standing choices of deck style and deck head lines.

#include <string>
#include <string_view>

#include "converter/converter_run.h"

namespace converter {

/// The configuration file's fixed name, looked up in the current directory only.
inline constexpr std::string_view configurationFileName = "hin.cfg";

/// Reads `path` into `run.settings`. Answers false, changing nothing, when the
/// file cannot be opened; true once it has been read to its end. Stops the run
/// with TooManyHeaderLines when a GAMESS section would take an 11th line.
bool readConfiguration(ConverterRun& run, const std::string& path = std::string(configurationFileName));

/// Prints the notice, then writes the default configuration to `path`.
void createDefaultConfiguration(const std::string& path = std::string(configurationFileName));

}  // namespace converter
