#pragma once
// hin.cfg: the user's standing choices of deck style and deck head lines.

#include <string>
#include <string_view>

#include "converter/converter_run.h"

namespace converter {

/// The configuration file's fixed name, looked up in the current directory only.
inline constexpr std::string_view configurationFileName = "hin.cfg";

/// How a reading of hin.cfg ended.
enum class ConfigurationReading {
    Missing,             ///< the file cannot be opened (platform::lastError() set); nothing has changed
    Read,                ///< read to its end
    TooManyGamessLines,  ///< a GAMESS section would take an 11th line; the run is to stop
};

/// Reads `path` into `settings`.
ConfigurationReading readConfiguration(ConverterSettings& settings,
                                       const std::string& path = std::string(configurationFileName));

/// Prints the notice, then writes the default configuration to `path`. The
/// file is written beside its name and takes the name whole, only where no
/// file has it: one that another melvar made meanwhile stays as it is.
void createDefaultConfiguration(const std::string& path = std::string(configurationFileName));

}  // namespace converter
