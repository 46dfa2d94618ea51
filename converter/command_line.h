#pragma once
// The start of a melvar run: banner, settings, hin.cfg, the command line,
// and the two files the conversion works on.

#include <span>
#include <string_view>

#include "converter/converter_run.h"

namespace converter {

/// A file-name argument taken apart as a DOS name: directory, name, extension.
struct FileNameParts {
    std::string_view directory;  ///< up to and including the last '/', '\' or ':'
    std::string_view namePart;   ///< up to the first '.', at most 8 characters
    std::string_view extension;  ///< from that '.' on, at most 4 characters
};

/// Splits a file-name argument. A '/' splits like '\' and ':', so that
/// "dir/mol.hin" gives the deck "mol.inp" in the current directory.
FileNameParts splitFileName(std::string_view argument);

/// True for an argument that is an option: its first character is '/' or '-'.
bool isOption(std::string_view argument);

/// Applies one option: the letters A, G and I, in either case, select AMPAC
/// style, GAMESS style (G wins over A) or the about text, which ends the run.
void parseOption(ConverterSettings& settings, std::string_view argument);

/// Prints the six lines about the program.
void showAboutText();

/// Runs every step before the conversion: banner, usage stop, hin.cfg
/// (created first when missing), the arguments in order, opening the HIN
/// file and creating the empty deck. `arguments` excludes the program name.
void prepareRun(ConverterRun& run, std::span<const std::string_view> arguments);

}  // namespace converter
