#pragma once
// hin.cfg: the user's standing choices of deck style and deck head lines.

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/settings.h"

namespace converter {

/// The configuration file's fixed name, looked up in the current directory only.
inline constexpr std::string_view configurationFileName = "hin.cfg";

/// How a reading of hin.cfg ended.
enum class ConfigurationReading {
    Missing,              ///< the file cannot be opened (platform::lastError() set); nothing has changed
    Read,                 ///< read to its end
    TooManyGamessLines,   ///< a GAMESS section would take more cards than there are slots; the run is to stop
    UnknownSetting,       ///< a line of [General] is none of its settings; the run is to stop
    UnknownHeading,       ///< a line in brackets is none of hin.cfg's headings; the run is to stop
    UnclosedGamessGroup,  ///< the GAMESS section ends inside a group; the run is to stop
    NotText,              ///< the file holds NUL bytes and is no UTF-16 text; nothing was read
};

/// A line of hin.cfg that stopped the reading: its number (from 1) and its
/// text as read; for a GAMESS group without its $END, the line the group
/// opens on and the group's name ("$CONTRL").
struct ConfigurationLine {
    std::uint64_t number = 0;
    std::string text;
};

/// Reads `path` into `settings`: its bytes as they stand, or its UTF-16
/// (little or big endian, behind its byte-order mark, as Windows editors
/// save "Unicode" text) as UTF-8; the file itself is left as it is. Any
/// other file that holds a NUL byte is no text (NotText). The [General]
/// section (from a line "[General]" up to the next heading or "Append to"
/// line) holds style
/// lines, comments and empty lines only: any other line of it ends the
/// reading with UnknownSetting. A line in brackets that is no heading of
/// hin.cfg ends it with UnknownHeading, a GAMESS section that ends inside a
/// group with UnclosedGamessGroup. The line that ends the reading goes to
/// `unknown` when given. Lines beginning with ';' or '#' are comments,
/// outside the GAMESS section, whose cards are all kept as written.
ConfigurationReading readConfiguration(ConverterSettings& settings,
                                       const std::string& path = std::string(configurationFileName),
                                       ConfigurationLine* unknown = nullptr);

/// Prints the notice, then writes the default configuration to `path`. The
/// file is written beside its name and takes the name whole, only where no
/// file has it: one that another melvar made meanwhile stays as it is.
void createDefaultConfiguration(const std::string& path = std::string(configurationFileName));

}  // namespace converter
