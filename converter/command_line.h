#pragma once
// The start of a melvar run: banner, settings, hin.cfg, the command line,
// and the two files the conversion works on.

#include <optional>
#include <span>
#include <string_view>

#include "converter/converter_run.h"

namespace converter {

/// A file-name argument taken apart: directory, name, extension.
struct FileNameParts {
    std::string_view directory;  ///< up to and including the last '/', '\' or ':'
    std::string_view namePart;   ///< from there up to the first '.', whole
    std::string_view extension;  ///< from that '.' on, at most 4 characters
};

/// Splits a file-name argument. A '/' splits like '\' and ':', so that
/// "dir/mol.hin" gives the deck "mol.inp" in the current directory.
FileNameParts splitFileName(std::string_view argument);

/// True for an argument that is an option: its first character is '-', or
/// it is a '/' and the argument holds neither a second '/' nor a '.', which
/// no option does and every absolute file name does ("/home/me/mol.hin").
bool isOption(std::string_view argument);

/// Applies one option: the letters A, G and I, in either case, select AMPAC
/// style, GAMESS style (G wins over A) or the about text. Answers true when
/// the option asks for the about text, which ends the run.
[[nodiscard]] bool parseOption(ConverterSettings& settings, std::string_view argument);

/// Runs every step before the conversion: the conventional --help and
/// --version, banner, usage stop, hin.cfg (created first when missing), the
/// arguments in order, opening the HIN file and creating the new deck.
/// Answers the stop when the run ends there, nothing when the conversion is
/// to follow. `arguments` excludes the program name.
std::optional<StopCode> prepareRun(ConverterRun& run, std::span<const std::string_view> arguments);

}  // namespace converter
