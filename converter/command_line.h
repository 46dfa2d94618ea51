#pragma once
// The start of a melvar run: banner, settings, hin.cfg, the command line,
// and the two files the conversion works on.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter_run.h"
#include "converter/stop_codes.h"

namespace converter {

/// A file-name argument taken apart: directory, name, extension.
struct FileNameParts {
    std::string_view directory;  ///< up to and including the last '/', '\' or ':'
    std::string_view namePart;   ///< from there up to the last '.', whole
    std::string_view extension;  ///< from that '.' on, at most 4 characters
};

/// Splits a file-name argument. A '/' splits like '\' and ':', so that
/// "dir/mol.hin" gives the deck "mol.inp" in the current directory; the
/// last '.' begins the extension, so that "w.opt.hin" gives "w.opt.inp".
FileNameParts splitFileName(std::string_view argument);

/// True for the name of a HIN file: its extension is ".hin" or ".HIN".
bool isHinFileName(std::string_view argument);

/// True for an argument that is an option: its first character is '-', or
/// it is a '/' and the argument holds neither a second '/' nor a '.', which
/// no option does and every absolute file name does ("/home/me/mol.hin").
bool isOption(std::string_view argument);

/// Applies one option: the letters A, G and I, in either case, select AMPAC
/// style, GAMESS style (G wins over A) or the about text. Answers true when
/// the option asks for the about text, which ends the run.
[[nodiscard]] bool parseOption(ConverterSettings& settings, std::string_view argument);

/// What the command line and hin.cfg ask of a run: the settings that every
/// file is converted with, and the file names, in the order given.
struct RunRequest {
    ConverterSettings settings;
    std::vector<std::string> hinFileNames;  ///< every argument that is no option, a HIN file's or not
};

/// Runs every step before the conversions: the conventional --help and
/// --version (any other word beginning with "--" is refused), banner, usage
/// stop, hin.cfg (created first when missing), the options in order, and
/// the file names. Answers the stop when the call ends there, nothing when
/// the files are to be converted. `arguments` excludes the program name.
std::optional<Stop> prepareRun(RunRequest& request, std::span<const std::string_view> arguments);

/// Opens the HIN file `fileName` of `run` and creates the new deck beside
/// its name in the current directory; answers the stop, with its cause,
/// when the name is no HIN file's or either file fails.
std::optional<Stop> openRunFiles(ConverterRun& run, const std::string& fileName);

}  // namespace converter
